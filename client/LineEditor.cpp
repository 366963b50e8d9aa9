#include "LineEditor.h"

#include <algorithm>

namespace {
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kReturn = 13;
constexpr std::uint8_t kCtrlU = 21;
constexpr std::uint8_t kCtrlW = 23;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kDelete = 127;

// Where the escape sequence at `at` ends: a CSI or SS3 sequence at its final byte, any
// other ESC (Alt and a key) after the byte that follows.
std::size_t SequenceEnd(const ByteString& typed, std::size_t at) {
  std::size_t end = at + 1;
  if (end < typed.size() && (typed[end] == '[' || typed[end] == 'O')) {
    ++end;
    while (end < typed.size() && !(typed[end] >= 0x40 && typed[end] <= 0x7E)) ++end;
  }
  return std::min(end + 1, typed.size());
}

bool Is(const ByteString& typed, std::size_t from, std::size_t to, std::string_view text) {
  return to - from == text.size() &&
         std::equal(text.begin(), text.end(), typed.begin() + static_cast<std::ptrdiff_t>(from));
}

void Repeat(ByteString& out, std::uint8_t b, int count) {
  for (int i = 0; i < count; ++i) out.push_back(b);
}

void NewLine(ByteString& out) {
  out.push_back(kReturn);
  out.push_back(kLineFeed);
}

// Skips the LF or NUL that makes CR one Enter.
std::size_t AfterEnter(const ByteString& typed, std::size_t i) {
  if (typed[i] == kReturn && i + 1 < typed.size() &&
      (typed[i + 1] == kLineFeed || typed[i + 1] == 0)) {
    return i + 2;
  }
  return i + 1;
}
}  // namespace

ByteString EchoOfTyped(const ByteString& typed) {
  ByteString echo;
  for (std::size_t i = 0; i < typed.size();) {
    const std::uint8_t b = typed[i];
    if (b == kEscape) {
      i = SequenceEnd(typed, i);
    } else if (b == kReturn || b == kLineFeed) {
      NewLine(echo);
      i = AfterEnter(typed, i);
    } else if (b == kBackspace || b == kDelete) {
      echo.insert(echo.end(), {kBackspace, ' ', kBackspace});
      ++i;
    } else {
      if (b >= 32 || b == kTab) echo.push_back(b);
      ++i;
    }
  }
  return echo;
}

LineEditor::Result LineEditor::Take(const ByteString& typed, charset::Kind kind) {
  Result out;
  for (std::size_t i = 0; i < typed.size();) {
    const std::uint8_t b = typed[i];
    if (b == kEscape) {
      const std::size_t end = SequenceEnd(typed, i);
      if (Is(typed, i, end, "\x1b[D") || Is(typed, i, end, "\x1bOD")) {
        if (cursor_ > 0) Repeat(out.echo, kBackspace, chars_[--cursor_].width);
      } else if (Is(typed, i, end, "\x1b[C") || Is(typed, i, end, "\x1bOC")) {
        if (cursor_ < chars_.size()) {
          const Char& ch = chars_[cursor_++];
          if (ch.bytes == ByteString{kTab}) {
            out.echo.push_back(' ');
          } else {
            out.echo.insert(out.echo.end(), ch.bytes.begin(), ch.bytes.end());
          }
        }
      } else {
        out.send.insert(out.send.end(), typed.begin() + static_cast<std::ptrdiff_t>(i),
                        typed.begin() + static_cast<std::ptrdiff_t>(end));
      }
      i = end;
      continue;
    }
    if (b == kReturn || b == kLineFeed) {
      EndLine(out);
      i = AfterEnter(typed, i);
      continue;
    }
    ++i;
    if (b == kBackspace || b == kDelete) {
      if (cursor_ > 0) EraseBefore(cursor_ - 1, out.echo);
    } else if (b == kCtrlU) {
      EraseBefore(0, out.echo);
    } else if (b == kCtrlW) {
      // The word before the cursor, and the blanks after it.
      std::size_t from = cursor_;
      const auto blank = [this](std::size_t at) {
        return chars_[at].bytes == ByteString{' '} || chars_[at].bytes == ByteString{kTab};
      };
      while (from > 0 && blank(from - 1)) --from;
      while (from > 0 && !blank(from - 1)) --from;
      EraseBefore(from, out.echo);
    } else if (b == kTab) {
      // Shown as one blank, so that erasing it takes back what was shown.
      Insert({{kTab}, 1}, out.echo);
    } else if (b < 32) {
      out.send.push_back(b);
    } else {
      Char ch{{b}, 1};
      if (kind == charset::Kind::Utf8 && b >= 0xC0) {
        // The rest of the character: typed text is well formed, but a short one is cut.
        const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        char32_t code = b & (b >= 0xF0 ? 0x07u : b >= 0xE0 ? 0x0Fu : 0x1Fu);
        while (ch.bytes.size() < length && i < typed.size() && (typed[i] & 0xC0) == 0x80) {
          code = (code << 6) | (typed[i] & 0x3Fu);
          ch.bytes.push_back(typed[i++]);
        }
        if (ch.bytes.size() == length) ch.width = charset::CellWidth(code);
      }
      Insert(std::move(ch), out.echo);
    }
  }
  return out;
}

ByteString LineEditor::TakeLine() {
  ByteString line;
  for (const Char& ch : chars_) line.insert(line.end(), ch.bytes.begin(), ch.bytes.end());
  chars_.clear();
  cursor_ = 0;
  return line;
}

int LineEditor::EchoTail(ByteString& echo) const {
  int cells = 0;
  for (std::size_t i = cursor_; i < chars_.size(); ++i) {
    const Char& ch = chars_[i];
    if (ch.bytes == ByteString{kTab}) {
      echo.push_back(' ');
    } else {
      echo.insert(echo.end(), ch.bytes.begin(), ch.bytes.end());
    }
    cells += ch.width;
  }
  return cells;
}

void LineEditor::Insert(Char ch, ByteString& echo) {
  if (ch.bytes == ByteString{kTab}) {
    echo.push_back(' ');
  } else {
    echo.insert(echo.end(), ch.bytes.begin(), ch.bytes.end());
  }
  chars_.insert(chars_.begin() + static_cast<std::ptrdiff_t>(cursor_), std::move(ch));
  ++cursor_;
  // What stood after the cursor moves right: drawn again, and the cursor put back.
  Repeat(echo, kBackspace, EchoTail(echo));
}

void LineEditor::EraseBefore(std::size_t from, ByteString& echo) {
  if (from >= cursor_) return;
  int cells = 0;
  for (std::size_t i = from; i < cursor_; ++i) cells += chars_[i].width;
  chars_.erase(chars_.begin() + static_cast<std::ptrdiff_t>(from),
               chars_.begin() + static_cast<std::ptrdiff_t>(cursor_));
  cursor_ = from;
  // Back over what goes, the rest moved left, blanks where it ended, back again.
  Repeat(echo, kBackspace, cells);
  const int tail = EchoTail(echo);
  Repeat(echo, ' ', cells);
  Repeat(echo, kBackspace, tail + cells);
}

void LineEditor::EndLine(Result& out) {
  EchoTail(out.echo);  // the cursor to the line's end, where the host's echo leaves it
  NewLine(out.echo);
  const ByteString line = TakeLine();
  out.send.insert(out.send.end(), line.begin(), line.end());
  NewLine(out.send);
}
