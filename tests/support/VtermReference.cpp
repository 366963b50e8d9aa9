#include "VtermReference.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "Charset.h"

namespace {
constexpr std::array<Color, 16> kXtermSixteen = {{
    {0x00, 0x00, 0x00}, {0xcd, 0x00, 0x00}, {0x00, 0xcd, 0x00}, {0xcd, 0xcd, 0x00},
    {0x00, 0x00, 0xee}, {0xcd, 0x00, 0xcd}, {0x00, 0xcd, 0xcd}, {0xe5, 0xe5, 0xe5},
    {0x7f, 0x7f, 0x7f}, {0xff, 0x00, 0x00}, {0x00, 0xff, 0x00}, {0xff, 0xff, 0x00},
    {0x5c, 0x5c, 0xff}, {0xff, 0x00, 0xff}, {0x00, 0xff, 0xff}, {0xff, 0xff, 0xff},
}};

// libvterm marks the right half of a wide character with this in its first slot.
constexpr std::uint32_t kWideRightHalf = static_cast<std::uint32_t>(-1);

// A cell's stored colour as xterm shows it.
Color ShownColor(const VTermColor& color, Color fallback) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color)) return fallback;
  if (VTERM_COLOR_IS_RGB(&color)) return {color.rgb.red, color.rgb.green, color.rgb.blue};
  return XtermPaletteColor(color.indexed.idx);
}
}  // namespace

Color XtermPaletteColor(int index) {
  index = std::clamp(index, 0, 255);
  if (index < 16) return kXtermSixteen[static_cast<std::size_t>(index)];
  if (index < 232) {
    constexpr std::array<std::uint8_t, 6> kLevels = {0, 95, 135, 175, 215, 255};
    const int cube = index - 16;
    return {kLevels[static_cast<std::size_t>(cube / 36)],
            kLevels[static_cast<std::size_t>(cube / 6 % 6)],
            kLevels[static_cast<std::size_t>(cube % 6)]};
  }
  const auto gray = static_cast<std::uint8_t>(8 + 10 * (index - 232));
  return {gray, gray, gray};
}

// What libvterm 0.1.4 must never see, and what the guard does instead:
// - a control sequence with more than 16 parameters: libvterm writes past its array
//   of 16. The guard keeps the first 16 (xterm keeps 30).
// - REP (CSI b): libvterm loops for ever when the last character it printed was only
//   combining marks, or when nothing was printed yet, and stops at the row's end.
//   The guard prints the character again itself, as xterm does: only right after a
//   printed character, its base without marks, wrapping as printing does.
// - U+0080 to U+009F in UTF-8 text: libvterm prints them with width -1, moving the
//   cursor left, to column -1 and beyond the row. xterm shows nothing; the guard drops
//   them.
// - an OSC or DCS string split between writes: libvterm forgets the part before the
//   split, and when the split falls inside its terminator ESC \, copies from before
//   the second write's bytes. The guard holds a string until its end and passes it
//   whole (its first 4096 bytes), after the controls inside it, which act at once.
// - ill-formed UTF-8: libvterm's decoder keeps a half character across controls and
//   across writes, so what it shows depends on where the stream was split. The guard
//   decodes as xterm does (a control ends a half character as U+FFFD) and hands
//   libvterm whole characters only.
// - parameters past 2^31: libvterm's arithmetic overflows. The guard saturates them at
//   65535, as xterm does (its REP stops there).
// It follows libvterm's own parser state by state, so that it knows which bytes are
// parameters, text or strings exactly where libvterm does.
class VtermReference::Input {
 public:
  Input(int columns, int rows) : columns_(columns), rows_(rows) {}
  void SetSize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
  }

  // Appends to `out` what libvterm is to see for `c`.
  void Take(std::uint8_t c, std::string& out) {
    if (c == 0x00 || c == 0x7f) return;  // nothing, in text, sequences and strings
    if (c == 0x18 || c == 0x1a) {  // CAN, SUB: back to text, whatever was under way
      EndHalfCharacter(out);
      Enter(State::Normal);
      out.push_back(static_cast<char>(c));
      lastPrinted_ = 0;
      return;
    }
    if (c == 0x1b) {
      EndHalfCharacter(out);
      // Held until the next byte shows what it starts, or whether it ends a string.
      Enter(state_ == State::String ? State::EscInString : State::Escape);
      return;
    }
    if (c < 0x20 && !(c == 0x07 && state_ == State::String)) {
      // Other C0 controls act at once and leave any sequence going, which makes it
      // the same to libvterm whether they come before a held ESC or after it. BEL
      // after a string's ESC only rings, which nothing here shows; libvterm would
      // take it as the string's end if it came before that ESC.
      if (c == 0x07 && state_ == State::EscInString) return;
      EndHalfCharacter(out);
      out.push_back(static_cast<char>(c));
      lastPrinted_ = 0;
      return;
    }
    switch (state_) {
      case State::EscInString:
        if (c == '\\') {
          out += string_;
          out += "\x1b\\";
          Enter(State::Normal);
          return;
        }
        Enter(State::Escape);
        [[fallthrough]];
      case State::Escape: TakeEscape(c, out); return;
      case State::CsiLeader:
        if (c >= 0x3c && c <= 0x3f) {
          if (leader_.size() < 15) leader_.push_back(static_cast<char>(c));
          return;
        }
        state_ = State::CsiArgs;
        [[fallthrough]];
      case State::CsiArgs:
        if (TakeArgByte(c)) return;
        state_ = State::CsiIntermediate;
        [[fallthrough]];
      case State::CsiIntermediate:
        if (c >= 0x20 && c <= 0x2f) {
          if (intermediates_.size() < 15) intermediates_.push_back(static_cast<char>(c));
          return;
        }
        if (c >= 0x40 && c <= 0x7e) EndCsi(static_cast<char>(c), out);
        Enter(State::Normal);
        return;
      case State::String:
        if (c == 0x07) {
          out += string_;
          out.push_back('\a');
          Enter(State::Normal);
        } else if (string_.size() < kMaxString) {
          string_.push_back(static_cast<char>(c));
        }
        return;
      case State::Normal: TakeText(c, out); return;
    }
  }

 private:
  enum class State : std::uint8_t {
    Normal, Escape, CsiLeader, CsiArgs, CsiIntermediate, String, EscInString
  };
  struct Arg {
    long long value = -1;  // -1: left out
    bool more = false;     // followed by ':'
  };
  static constexpr long long kArgLimit = 65535;  // where xterm saturates them too
  static constexpr std::size_t kMaxArgs = 16;
  static constexpr std::size_t kMaxString = 4096;  // of an OSC or DCS string; the rest is lost

  // Whatever was held for the sequence under way is dropped, as libvterm drops it.
  void Enter(State state) {
    if (state != State::EscInString) string_.clear();
    state_ = state;
    escIntermediates_.clear();
    leader_.clear();
    intermediates_.clear();
    args_.assign(1, Arg{});
    dropping_ = false;
  }

  void TakeEscape(std::uint8_t c, std::string& out) {
    if (c == '[') {
      Enter(State::CsiLeader);
      return;
    }
    if (c >= 0x20 && c <= 0x2f) {
      if (escIntermediates_.size() < 15) escIntermediates_.push_back(static_cast<char>(c));
      return;
    }
    // libvterm ignores anything else but a final byte and stays in the escape.
    if (c >= 0x7f) return;
    lastPrinted_ = 0;
    std::string sequence = "\x1b" + escIntermediates_ + static_cast<char>(c);
    if (c == 'P' || c == ']') {
      Enter(State::String);
      string_ = std::move(sequence);
      return;
    }
    out += sequence;
    Enter(State::Normal);
  }

  // True while `c` belongs to the parameters.
  bool TakeArgByte(std::uint8_t c) {
    Arg& arg = args_.back();
    if (c >= '0' && c <= '9') {
      if (!dropping_) arg.value = std::min(std::max(arg.value, 0LL) * 10 + (c - '0'), kArgLimit);
      return true;
    }
    if (c == ':' || c == ';') {
      if (args_.size() == kMaxArgs) dropping_ = true;
      if (!dropping_) {
        arg.more = c == ':';
        args_.push_back(Arg{});
      }
      return true;
    }
    return false;
  }

  void EndCsi(char final, std::string& out) {
    const bool repeat = final == 'b' && leader_.empty() && intermediates_.empty();
    if (repeat) {
      Repeat(args_.front().value, out);
    } else {
      out += "\x1b[";
      out += leader_;
      for (std::size_t i = 0; i < args_.size(); ++i) {
        if (args_[i].value >= 0) out += std::to_string(args_[i].value);
        if (i + 1 < args_.size()) out.push_back(args_[i].more ? ':' : ';');
      }
      out += intermediates_;
      out.push_back(final);
      lastPrinted_ = 0;
    }
  }

  void Repeat(long long count, std::string& out) {
    if (lastPrinted_ == 0) return;
    count = std::max(count, 1LL);
    // Once the screen is full of it, each row's worth more only scrolls the same rows
    // again: the count shrinks to that without changing what shows.
    const long long perRow = std::max(1, columns_ / std::max(1, charset::CellWidth(lastPrinted_)));
    const long long full = perRow * (rows_ + 2);
    if (count > full) count = full + (count - full) % perRow;
    std::string bytes;
    charset::AppendUtf8(lastPrinted_, bytes);
    for (long long i = 0; i < count; ++i) out += bytes;
  }

  // As xterm decodes: the first byte says how many follow; a byte that does not
  // follow ends the character as U+FFFD and counts on its own; a finished character
  // that is overlong, a surrogate or past U+10FFFF shows as one U+FFFD.
  void TakeText(std::uint8_t c, std::string& out) {
    if (need_ > 0 && c >= 0x80 && c <= 0xbf) {
      code_ = code_ << 6 | (c & 0x3f);
      if (--need_ == 0) {
        const bool overlong = code_ < kShortest[static_cast<std::size_t>(length_)];
        const bool invalid = (code_ >= 0xd800 && code_ <= 0xdfff) || code_ > 0x10ffff;
        Print(overlong || invalid ? charset::Replacement : code_, out);
      }
      return;
    }
    EndHalfCharacter(out);
    if (c < 0x80) {
      Print(c, out);
    } else if (c < 0xc0 || c >= 0xfe) {
      Print(charset::Replacement, out);
    } else {
      length_ = c < 0xe0 ? 2 : c < 0xf0 ? 3 : c < 0xf8 ? 4 : c < 0xfc ? 5 : 6;
      need_ = length_ - 1;
      code_ = c & (0x7f >> length_);
    }
  }

  void EndHalfCharacter(std::string& out) {
    if (need_ == 0) return;
    need_ = 0;
    Print(charset::Replacement, out);
  }

  void Print(char32_t ch, std::string& out) {
    if (ch >= 0x80 && ch < 0xa0) return;
    charset::AppendUtf8(ch, out);
    if (charset::CellWidth(ch) > 0) lastPrinted_ = ch;
  }

  int columns_;
  int rows_;
  State state_ = State::Normal;
  std::string escIntermediates_;
  std::string leader_;
  std::string intermediates_;
  std::vector<Arg> args_{Arg{}};
  std::string string_;  // an OSC or DCS string under way, from its ESC
  bool dropping_ = false;
  // The smallest character each length of UTF-8 sequence may carry.
  static constexpr std::array<char32_t, 7> kShortest = {0, 0, 0x80, 0x800, 0x10000,
                                                        0x200000, 0x4000000};
  // The UTF-8 character under way: its length, its bits so far, the bytes it needs.
  int length_ = 0;
  char32_t code_ = 0;
  int need_ = 0;
  // The character REP repeats; 0 once anything but a character came after it.
  char32_t lastPrinted_ = 0;
};

struct VtermReference::Term {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;

  Term(int columns, int rows, bool bright) {
    vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    state = vterm_obtain_state(vt);
    screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_state_set_bold_highbright(state, bright ? 1 : 0);
  }
  ~Term() { vterm_free(vt); }
  Term(const Term&) = delete;
  Term& operator=(const Term&) = delete;

  VTermScreenCell CellAt(int col, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
    return cell;
  }
};

struct VtermHooks {
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto& self = *static_cast<VtermReference*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE: self.cursorVisible_ = value->boolean != 0; break;
      case VTERM_PROP_ALTSCREEN: self.altScreen_ = value->boolean != 0; break;
      case VTERM_PROP_REVERSE: self.screenReversed_ = value->boolean != 0; break;
      default: break;
    }
    return 1;
  }
  static void Output(const char* bytes, std::size_t n, void* user) {
    static_cast<VtermReference*>(user)->replies_.append(bytes, n);
  }
  static void Discard(const char*, std::size_t, void*) {}
  static constexpr VTermScreenCallbacks kScreenCallbacks = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = SetTermProp,
      .bell = nullptr,
      .resize = nullptr,
      .sb_pushline = nullptr,
      .sb_popline = nullptr,
  };
};

VtermReference::VtermReference(int columns, int rows)
    : columns_(std::max(columns, kMinColumns)),
      rows_(std::max(rows, 1)),
      plain_(std::make_unique<Term>(columns_, rows_, false)),
      bright_(std::make_unique<Term>(columns_, rows_, true)),
      input_(std::make_unique<Input>(columns_, rows_)) {
  vterm_output_set_callback(plain_->vt, VtermHooks::Output, this);
  vterm_output_set_callback(bright_->vt, VtermHooks::Discard, nullptr);
  vterm_screen_set_callbacks(plain_->screen, &VtermHooks::kScreenCallbacks, this);
  vterm_screen_reset(plain_->screen, 1);
  vterm_screen_reset(bright_->screen, 1);
}

VtermReference::~VtermReference() = default;

void VtermReference::Feed(const std::uint8_t* bytes, std::size_t n) {
  std::string safe;
  safe.reserve(n);
  for (std::size_t i = 0; i < n; ++i) input_->Take(bytes[i], safe);
  for (Term* term : {plain_.get(), bright_.get()}) {
    vterm_input_write(term->vt, safe.data(), safe.size());
    vterm_screen_flush_damage(term->screen);
  }
}

ShownCell VtermReference::Cell(int col, int row) const {
  ShownCell shown{U" ", kXtermDefaultFore, kXtermDefaultBack};
  if (col < 0 || col >= columns_ || row < 0 || row >= rows_) return shown;
  const VTermScreenCell cell = plain_->CellAt(col, row);
  if (cell.chars[0] == kWideRightHalf) {
    shown.Text.clear();
  } else if (cell.chars[0] != 0) {
    shown.Text.clear();
    for (std::uint32_t ch : cell.chars) {
      if (ch == 0) break;
      shown.Text.push_back(static_cast<char32_t>(ch));
    }
  }
  shown.Width = cell.width == 2 ? 2 : 1;
  shown.Bold = cell.attrs.bold;
  shown.Italic = cell.attrs.italic;
  shown.Underline = cell.attrs.underline != VTERM_UNDERLINE_OFF;
  shown.Strike = cell.attrs.strike;

  // xterm's reverse screen swaps the default colours; libvterm instead flips every
  // cell's reverse flag, which it has already done here.
  const bool reverse = (cell.attrs.reverse != 0) != screenReversed_;
  const Color defaultFore = screenReversed_ ? kXtermDefaultBack : kXtermDefaultFore;
  const Color defaultBack = screenReversed_ ? kXtermDefaultFore : kXtermDefaultBack;
  const VTermColor fore = shown.Bold ? bright_->CellAt(col, row).fg : cell.fg;
  shown.Fore = ShownColor(fore, defaultFore);
  shown.Back = ShownColor(cell.bg, defaultBack);
  if (reverse) std::swap(shown.Fore, shown.Back);
  return shown;
}

int VtermReference::CursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(plain_->state, &pos);
  return pos.col;
}

int VtermReference::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(plain_->state, &pos);
  return pos.row;
}

void VtermReference::Resize(int columns, int rows) {
  columns_ = std::max(columns, kMinColumns);
  rows_ = std::max(rows, 1);
  input_->SetSize(columns_, rows_);
  for (Term* term : {plain_.get(), bright_.get()}) {
    vterm_set_size(term->vt, rows_, columns_);
    vterm_screen_flush_damage(term->screen);
  }
}

std::string VtermReference::Replies() { return std::exchange(replies_, {}); }

std::string VtermReference::RowText(int row) const {
  std::string text;
  for (int col = 0; col < columns_; ++col) {
    for (char32_t ch : Cell(col, row).Text) charset::AppendUtf8(ch, text);
  }
  return text;
}
