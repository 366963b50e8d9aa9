#include "Terminal.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "ByteSpan.h"
#include "Cp1252.h"

namespace xterm {

namespace {

// DEC Special Graphics, for the bytes 0x5F to 0x7E it changes: the line drawing of
// every box a curses program draws, among others.
constexpr std::array<char32_t, 32> kDecGraphics = {
    U'\u00A0', U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0',
    U'\u00B1', U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C',
    U'\u23BA', U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534',
    U'\u252C', U'\u2502', U'\u2264', U'\u2265', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7',
};

// A colour's bytes as they lie in a cell, and back.
std::uint32_t ColorBits(Color c) {
  return std::uint32_t{c.Red} | std::uint32_t{c.Green} << 8 | std::uint32_t{c.Blue} << 16;
}
Color BitsColor(std::uint64_t bits) {
  return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
          static_cast<std::uint8_t>(bits >> 16)};
}
// Where the colours and the flags lie in a cell's bits.
constexpr int kFlagsShift = 8;
constexpr int kTextShift = 8 * offsetof(Cell, Text);
constexpr int kBackShift = 8 * offsetof(Cell, Back);
static_assert(kTextShift == 16 && kBackShift == 40);

// Faint text: its colour at two thirds, rounded, as xterm shows it (cd0000 as 890000).
Color Dimmed(Color fore) {
  const auto dim = [](std::uint8_t v) { return static_cast<std::uint8_t>((2 * v + 1) / 3); };
  return {dim(fore.Red), dim(fore.Green), dim(fore.Blue)};
}

}  // namespace

Palette Palette::Xterm() {
  Palette p;
  constexpr std::array<Color, 16> kSystem = {{
      {0, 0, 0},       {205, 0, 0},     {0, 205, 0},     {205, 205, 0},
      {0, 0, 238},     {205, 0, 205},   {0, 205, 205},   {229, 229, 229},
      {127, 127, 127}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
      {92, 92, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
  }};
  for (int i = 0; i < 16; ++i) p.Indexed[static_cast<std::size_t>(i)] = kSystem[static_cast<std::size_t>(i)];
  constexpr std::array<std::uint8_t, 6> kLevels = {0, 95, 135, 175, 215, 255};
  for (int i = 0; i < 216; ++i) {
    p.Indexed[static_cast<std::size_t>(16 + i)] = {kLevels[static_cast<std::size_t>(i / 36)],
                                                   kLevels[static_cast<std::size_t>(i / 6 % 6)],
                                                   kLevels[static_cast<std::size_t>(i % 6)]};
  }
  for (int i = 0; i < 24; ++i) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * i);
    p.Indexed[static_cast<std::size_t>(232 + i)] = {grey, grey, grey};
  }
  return p;
}

Terminal::Terminal(CellSurface& grid, DataSender& replies, TerminalHost& host)
    : grid_(grid), replies_(replies), host_(host), parser_(*this) {
  SetPaletteBits();
  // The grid is left as it is until the emulation is used (Reset).
  ResetState();
}

Cell Terminal::DefaultBlank() const {
  return Cell{' ', 0, false, palette_.Foreground, palette_.Background};
}

void Terminal::SetPalette(const Palette& palette) {
  palette_ = palette;
  SetPaletteBits();
  UpdatePen();
}

void Terminal::SetPaletteBits() {
  for (std::size_t i = 0; i < palette_.Indexed.size(); ++i) paletteBits_[i] = ColorBits(palette_.Indexed[i]);
  paletteBits_[kDefaultFore] = ColorBits(palette_.Foreground);
  paletteBits_[kDefaultBack] = ColorBits(palette_.Background);
}

void Terminal::Reset() {
  if (grid_.OnAlternateScreen()) grid_.UseAlternateScreen(false, DefaultBlank());
  ResetState();
  for (int r = 0; r < Rows(); ++r) grid_.BlankCells(r, 0, Columns(), blank_);
  host_.ModesChanged();
}

void Terminal::ResetState() {
  parser_.Reset();
  attrs_ = Attributes{};
  modes_ = Modes{};
  autoWrap_ = true;
  origin_ = false;
  insert_ = false;
  newLine_ = false;
  g_ = {};
  gl_ = 0;
  singleShift_ = -1;
  last_ = 0;
  saved_ = {};
  top_ = 0;
  bottom_ = Rows() - 1;
  ResetTabStops();
  UpdatePen();
  col_ = row_ = 0;
  pendingWrap_ = false;
}

void Terminal::ResetTabStops() {
  tabs_.reset();
  for (int c = 8; c < CellSurface::MaxColumns; c += 8) tabs_.set(static_cast<std::size_t>(c));
}

inline std::uint64_t Terminal::Resolve(const PenColor& color, bool isFore) const {
  if (color.kind == PenColor::Direct) [[unlikely]] return ColorBits(color.rgb);
  // Bold shows SGR 30 to 37 bright, as xterm does by default; a colour chosen by number
  // (38;5) stays as chosen.
  const std::size_t bright = isFore && color.kind == PenColor::Ansi && (attrs_.flags & AttrBold) ? 8 : 0;
  const std::size_t slot = color.kind == PenColor::Default ? (isFore ? kDefaultFore : kDefaultBack)
                                                           : color.index + bright;
  return paletteBits_[slot];
}

// Called after every SGR: the cells' bits are put together whole, not a byte at a time.
void Terminal::UpdatePen() {
  const std::uint64_t background = Resolve(attrs_.back, false);
  std::uint64_t fore = Resolve(attrs_.fore, true);
  std::uint64_t back = background;
  const std::uint8_t flags = attrs_.flags;
  if (flags & (AttrDim | AttrInverse | AttrHidden)) [[unlikely]] {
    if (flags & AttrDim) fore = ColorBits(Dimmed(BitsColor(fore)));
    if (flags & AttrInverse) std::swap(fore, back);
    if (flags & AttrHidden) fore = back;
  }
  StoreCell(&pen_, std::uint64_t{static_cast<std::uint8_t>(flags & kPenFlags)} << kFlagsShift |
                       fore << kTextShift | back << kBackShift);
  // Erasing takes the background in force, not the rest of the attributes (xterm's
  // back colour erase).
  StoreCell(&blank_, std::uint64_t{' '} | std::uint64_t{paletteBits_[kDefaultFore]} << kTextShift |
                         background << kBackShift);
}

// Printing

void Terminal::PrintTranslated(const std::uint8_t* run, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) PrintCell(Translate(run[i]));
}

void Terminal::PrintRunAnyhow(const std::uint8_t* run, std::size_t n) {
  if (observer_) observer_->PrintedBytes(run, n);
  const int columns = Columns();
  while (n > 0) {
    if (pendingWrap_) {
      if (autoWrap_) {
        WrapLine();
      } else if (col_ == columns - 1) {
        // Without autowrap, each further character replaces the one in the last
        // column, and the wrap stays pending for when autowrap comes back (xterm).
        BlankCutHalves(row_, col_, col_ + 1);
        grid_.PutBytes(col_, row_, run + n - 1, 1, pen_);
        return;
      } else {
        pendingWrap_ = false;
      }
    }
    const int room = columns - col_;
    const int k = static_cast<int>(std::min<std::size_t>(n, static_cast<std::size_t>(room)));
    BlankCutHalves(row_, col_, col_ + k);
    grid_.PutBytes(col_, row_, run, k, pen_);
    run += k;
    n -= static_cast<std::size_t>(k);
    col_ += k;
    if (col_ >= columns) {
      col_ = columns - 1;
      pendingWrap_ = true;
    }
  }
}

std::size_t Terminal::PrintLines(const std::uint8_t* text, std::size_t n) {
  // Each line is printed as PrintRun prints a run that fits with room to spare (no
  // wrap pending after it, and no wide character in the row it scrolled in), and its
  // CR LF scrolls.
  std::array<std::uint8_t, 2048> lengths;
  std::size_t end = 0;
  const std::size_t longest = static_cast<std::size_t>(std::min(Columns() - 1, 255));
  const std::size_t lines = bytespan::SpanFinder(0x20, 0x7F - 0x20)
                                .Lines(text, n, longest, lengths.data(), lengths.size(), end);
  grid_.PrintLinesScrolling(text, lengths.data(), lines, 2, pen_, blank_);
  return end;
}

void Terminal::PrintChar(char32_t ch) { PrintCell(ch); }

// The plain case of PrintCell, and of PrintRun for ASCII between, with the cursor's
// column in a register and the row marked and written through once: characters of
// width 1 or 2 that fit the row, in the ASCII set, with no insert mode, single shift,
// pending wrap or observer. The first other character, byte or control ends the run,
// for the parser's usual way; so does printing into the last column.
namespace {
// A character of a run of UTF-8 text (Terminal::PrintUtf8): its bytes and its cells,
// none for one that ends the run.
struct RunCharacter {
  char32_t Ch;
  int Width;
  const std::uint8_t* After;
};
[[gnu::always_inline]] inline RunCharacter TakeRunCharacter(const std::uint8_t* q, const std::uint8_t* end, int room) {
  const std::uint8_t b = *q;
  if (b < 0x80) return {b, detail::IsPrintableAscii(b) ? 1 : 0, q + 1};
  char32_t ch;
  const std::size_t length = charset::WholeUtf8Character(q, static_cast<std::size_t>(end - q), ch);
  // Cut short or ill-formed, a C1 control, a mark, or a wide character that does not
  // fit.
  if (length == 0 || ch < 0xA0) return {ch, 0, q};
  const int width = charset::CellWidth(ch);
  return {ch, width <= room ? width : 0, q + length};
}
}  // namespace

std::size_t Terminal::PrintUtf8(const std::uint8_t* text, std::size_t n) {
  const int columns = Columns();
  const int row = row_;
  if (observer_ || insert_ || pendingWrap_ || singleShift_ >= 0 ||
      g_[static_cast<std::size_t>(gl_)] != Set::Ascii) {
    return 0;
  }
  const std::uint8_t* q = text;
  const std::uint8_t* const end = text + n;
  int col = col_;
  if (q == end) return 0;
  RunCharacter next = TakeRunCharacter(q, end, columns - col);
  // Only a row printed into is marked changed.
  CellSurface::RowPrinter cells;
  if (next.Width == 0 || !grid_.StartPrinting(row, columns, pen_, cells)) return 0;
  char32_t last;
  for (;;) {
    const int to = col + next.Width;
    // Either end may cut a wide character in half; a cell that is neither half, the
    // usual one, is one test.
    const std::uint8_t flags = next.Width == 2 ? cells.Flags(col) | cells.Flags(col + 1) : cells.Flags(col);
    if ((flags & (CellWideLeft | CellWideRight)) != 0) [[unlikely]] {
      if ((col > 0 && (cells.Flags(col) & CellWideRight)) ||
          (to < columns && (cells.Flags(to - 1) & CellWideLeft))) {
        BlankCutHalves(row, col, to);
        // Blanking to the row's end leaves cells to its fill: written through again.
        grid_.StartPrinting(row, columns, pen_, cells);
      }
    }
    last = next.Ch;
    if (last <= 0xFF) {
      cells.Byte(col, static_cast<std::uint8_t>(last));
    } else {
      cells.PutCharacter(col, last, next.Width == 2);
    }
    q = next.After;
    if (to == columns) {
      col_ = columns - 1;
      pendingWrap_ = true;
      last_ = last;
      return static_cast<std::size_t>(q - text);
    }
    col = to;
    if (q == end) break;
    next = TakeRunCharacter(q, end, columns - col);
    if (next.Width == 0) break;
  }
  col_ = col;
  last_ = last;
  return static_cast<std::size_t>(q - text);
}

char32_t Terminal::Translate(std::uint8_t b) const {
  const int g = singleShift_ >= 0 ? singleShift_ : gl_;
  switch (g_[static_cast<std::size_t>(g)]) {
    case Set::DecGraphics:
      if (b >= 0x5F && b <= 0x7E) return kDecGraphics[static_cast<std::size_t>(b - 0x5F)];
      break;
    case Set::British:
      if (b == '#') return U'\u00A3';
      break;
    case Set::Latin1:
      return static_cast<char32_t>(b + 0x80);
    case Set::Ascii:
      break;
  }
  return b;
}

void Terminal::PrintCell(char32_t ch) {
  if (observer_) {
    if (ch < 0x80) {
      const auto b = static_cast<std::uint8_t>(ch);
      observer_->PrintedBytes(&b, 1);
    } else {
      observer_->Printed(ch);
    }
  }
  singleShift_ = -1;
  const int width = ch < 0x300 ? 1 : charset::CellWidth(ch);
  if (width == 0) {
    AddMark(ch);
    return;
  }
  const int columns = Columns();
  last_ = ch;
  if (pendingWrap_ && autoWrap_) WrapLine();
  if (width == 2 && col_ == columns - 1) {
    // A wide character never straddles two lines: the last cell stays as it is and
    // the character starts the next line; without autowrap it is not shown at all,
    // as in xterm. Nor is it on a screen of one column.
    if (!autoWrap_ || columns < 2) return;
    WrapLine();
  }
  if (insert_) InsertCharacters(width);
  const int cells = std::min(width, columns - col_);
  BlankCutHalves(row_, col_, col_ + cells);
  if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
    // A byte holds it, read as Windows-1252 (which is Latin-1 from 0xA0 on): only
    // other characters take a cluster.
    const auto b = static_cast<std::uint8_t>(ch);
    grid_.PutBytes(col_, row_, &b, 1, pen_);
  } else {
    grid_.PutCluster(col_, row_, Cluster{ch, {}}, cells, pen_);
  }
  col_ += cells;
  pendingWrap_ = col_ >= columns;
  if (pendingWrap_) col_ = columns - 1;
}

void Terminal::Repeat(int count) {
  const char32_t ch = last_;
  if (ch == 0) return;
  if (ch < 0x80 && !insert_) {
    // Plain text: every repeat is drawn, a row at a time, so the history gets each
    // line it would get from the characters themselves.
    std::array<std::uint8_t, 256> run;
    run.fill(static_cast<std::uint8_t>(ch));
    while (count > 0) {
      const int k = std::min(count, static_cast<int>(run.size()));
      PrintRun(run.data(), static_cast<std::size_t>(k));
      count -= k;
    }
  } else {
    // Past a few screenfuls every further row's worth only scrolls the same row in
    // again: the count shrinks to what leaves the screen and the cursor as they
    // would be, so that a host cannot make each few bytes cost a screen's redraw.
    const int width = charset::CellWidth(ch) == 2 ? 2 : 1;
    const int perRow = std::max(1, Columns() / width);
    const int full = perRow * (Rows() + 2);
    if (count > full) count = full + (count - full) % perRow;
    for (int i = 0; i < count; ++i) PrintCell(ch);
  }
  last_ = 0;
}

void Terminal::AddMark(char32_t mark) {
  // The mark joins the character before the cursor, or the one under it while a wrap
  // is pending; with nothing there it is dropped.
  int col = pendingWrap_ ? col_ : col_ - 1;
  if (col < 0) return;
  const Cell cell = grid_.At(col, row_);
  if ((cell.Flags & CellWideRight) && col > 0) --col;
  const Cell base = grid_.At(col, row_);
  Cluster cluster;
  int width = 1;
  if (base.Flags & CellCluster) {
    cluster = grid_.ScreenRow(row_).ClusterAt(col);
    if (base.Flags & CellWideLeft) width = 2;
  } else {
    cluster.Ch = cp1252::ToUnicode(base.Glyph);
  }
  const auto free = std::find(cluster.Marks.begin(), cluster.Marks.end(), char32_t{0});
  if (free == cluster.Marks.end()) return;  // a cell holds a few marks; more are dropped
  *free = mark;
  Cell pen = base;
  pen.Glyph = 0;
  pen.Flags = static_cast<std::uint8_t>(pen.Flags & FontFlags);
  grid_.PutCluster(col, row_, cluster, width, pen);
}

void Terminal::BlankWideAt(int row, int col) {
  const Cell cell = grid_.At(col, row);
  if (cell.Flags & CellWideRight) {
    grid_.BlankCells(row, std::max(0, col - 1), col + 1, blank_);
  } else if (cell.Flags & CellWideLeft) {
    grid_.BlankCells(row, col, std::min(Columns(), col + 2), blank_);
  }
}

// Controls

void Terminal::ExecuteOther(std::uint8_t c0) {
  last_ = 0;
  switch (c0) {
    case 0x07: host_.Bell(); return;
    case 0x08:
      Backspace();
      break;
    case 0x09:
      Tab(1);
      break;
    case 0x0E: gl_ = 1; return;  // SO: G1
    case 0x0F: gl_ = 0; return;  // SI: G0
    default: return;  // the others do nothing in xterm
  }
  NoteLayout(c0);
}

// From the pending wrap too: the cursor stands on the last column (xterm).
void Terminal::Backspace() {
  pendingWrap_ = false;
  if (col_ > 0) --col_;
}

void Terminal::Tab(int count) {
  const int last = Columns() - 1;
  for (int i = 0; i < count && col_ < last; ++i) {
    ++col_;
    while (col_ < last && !tabs_.test(static_cast<std::size_t>(col_))) ++col_;
  }
}

void Terminal::BackTab(int count) {
  for (int i = 0; i < count && col_ > 0; ++i) {
    --col_;
    while (col_ > 0 && !tabs_.test(static_cast<std::size_t>(col_))) --col_;
  }
}

void Terminal::WrapLine() {
  pendingWrap_ = false;
  col_ = 0;
  LineFeed();
}

void Terminal::LineFeedElsewhere() {
  if (row_ == bottom_) {
    ScrollUp(1);
  } else if (row_ < Rows() - 1) {
    ++row_;
  }
}

void Terminal::ReverseIndex() {
  pendingWrap_ = false;
  if (row_ == top_) {
    ScrollDown(1);
  } else if (row_ > 0) {
    --row_;
  }
}

// Cursor movement

void Terminal::MoveTo(int col, int row) {
  col_ = std::clamp(col, 0, Columns() - 1);
  row_ = std::clamp(row, 0, Rows() - 1);
  pendingWrap_ = false;
}

void Terminal::MoveToInOrigin(int col, int row) {
  if (origin_) {
    MoveTo(col, std::clamp(row + top_, top_, bottom_));
  } else {
    MoveTo(col, row);
  }
}

// Up and down stop at the margin the cursor is inside of, or at the screen's edge.
void Terminal::MoveUp(int n) {
  const int limit = row_ >= top_ ? top_ : 0;
  MoveTo(col_, std::max(limit, row_ - n));
}

void Terminal::MoveDown(int n) {
  const int limit = row_ <= bottom_ ? bottom_ : Rows() - 1;
  MoveTo(col_, std::min(limit, row_ + n));
}

// Erasing, inserting, deleting

void Terminal::EraseCells(int row, int from, int to) {
  BlankCutHalves(row, from, to);
  grid_.BlankCells(row, from, to, blank_);
}

void Terminal::EraseInDisplay(int which) {
  switch (which) {
    case 0:
      EraseCells(row_, col_, Columns());
      for (int r = row_ + 1; r < Rows(); ++r) grid_.BlankCells(r, 0, Columns(), blank_);
      break;
    case 1:
      for (int r = 0; r < row_; ++r) grid_.BlankCells(r, 0, Columns(), blank_);
      EraseCells(row_, 0, col_ + 1);
      break;
    case 2:
      for (int r = 0; r < Rows(); ++r) grid_.BlankCells(r, 0, Columns(), blank_);
      break;
    case 3:
      // The saved lines, as xterm's E3: the screen stays.
      grid_.Scrollback().Clear();
      return;
    default: return;
  }
  pendingWrap_ = false;
}

void Terminal::EraseInLine(int which) {
  switch (which) {
    case 0: EraseCells(row_, col_, Columns()); break;
    case 1: EraseCells(row_, 0, col_ + 1); break;
    case 2: grid_.BlankCells(row_, 0, Columns(), blank_); break;
    default: return;
  }
  pendingWrap_ = false;
}

// IL and DL act only with the cursor inside the margins, and leave it at the left.
void Terminal::InsertLines(int n) {
  if (row_ < top_ || row_ > bottom_) return;
  grid_.ScrollDown(row_, bottom_ + 1, n, blank_);
  CarriageReturn();
}

void Terminal::DeleteLines(int n) {
  if (row_ < top_ || row_ > bottom_) return;
  // Deleted lines are gone: they never go to the history.
  grid_.ScrollUp(row_, bottom_ + 1, n, blank_, false);
  CarriageReturn();
}

void Terminal::InsertCharacters(int n) {
  // A wide character the cursor stands in the right half of goes; one it stands at
  // the start of moves along whole (xterm).
  if (grid_.At(col_, row_).Flags & CellWideRight) BlankWideAt(row_, col_);
  grid_.InsertCells(row_, col_, n, blank_);
  // A wide character pushed half off the row goes whole.
  BlankWideAt(row_, Columns() - 1);
  pendingWrap_ = false;
}

void Terminal::DeleteCharacters(int n) {
  BlankCutHalves(row_, col_, std::min(Columns(), col_ + n));
  grid_.DeleteCells(row_, col_, n, blank_);
  pendingWrap_ = false;
}

void Terminal::SetMargins(int top, int bottom) {
  const int rows = Rows();
  top = top <= 0 ? 0 : top - 1;
  bottom = bottom <= 0 ? rows - 1 : std::min(bottom, rows) - 1;
  if (top >= bottom) return;  // a region of one line is refused, as xterm refuses it
  top_ = top;
  bottom_ = bottom;
  MoveToInOrigin(0, 0);
}

void Terminal::Resize(int columns, int rows) {
  columns = std::clamp(columns, 1, CellSurface::MaxColumns);
  rows = std::clamp(rows, 1, CellSurface::MaxRows);
  if (columns == Columns() && rows == Rows()) return;
  int pushed = 0;
  int pulled = 0;
  if (!grid_.OnAlternateScreen()) {
    if (rows < Rows() && row_ >= rows) {
      // The cursor's line stays on the screen: lines above it go to the history.
      pushed = row_ - rows + 1;
    } else if (rows > Rows()) {
      pulled = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(rows - Rows()),
                                                      grid_.Scrollback().Size()));
    }
  }
  grid_.Resize(columns, rows, pushed, pulled, DefaultBlank());
  row_ = std::clamp(row_ - pushed + pulled, 0, rows - 1);
  col_ = std::clamp(col_, 0, columns - 1);
  pendingWrap_ = false;
  top_ = 0;
  bottom_ = rows - 1;
  for (Saved& saved : saved_) {
    saved.col = std::min(saved.col, columns - 1);
    saved.row = std::min(saved.row, rows - 1);
  }
}

// Escape sequences

// Sets this terminal does not know are taken as ASCII, which is what most of them
// differ from in a few characters only.
void Terminal::DesignateSet(int g, std::uint8_t final, bool ninetySix) {
  Set set = Set::Ascii;
  if (ninetySix) {
    if (final == 'A') set = Set::Latin1;
  } else if (final == '0') {
    set = Set::DecGraphics;
  } else if (final == 'A') {
    set = Set::British;
  }
  g_[static_cast<std::size_t>(g)] = set;
}

void Terminal::EscDispatch(const Intermediates& im, std::uint8_t final) {
  last_ = 0;
  if (im.Count == 1) {
    switch (im.Bytes[0]) {
      case '(': DesignateSet(0, final, false); return;
      case ')': DesignateSet(1, final, false); return;
      case '*': DesignateSet(2, final, false); return;
      case '+': DesignateSet(3, final, false); return;
      case '-': DesignateSet(1, final, true); return;
      case '.': DesignateSet(2, final, true); return;
      case '/': DesignateSet(3, final, true); return;
      case '#':
        if (final == '8') ScreenAlignment();
        return;
      default: return;  // ESC SP F, ESC % G and the like: nothing to do
    }
  }
  if (im.Count != 0) return;
  switch (final) {
    case '7': SaveCursor(); return;
    case '8': RestoreCursor(); return;
    case 'D': LineFeed(); return;  // IND
    case 'E':                      // NEL
      LineFeed();
      CarriageReturn();
      return;
    case 'H': tabs_.set(static_cast<std::size_t>(col_)); return;  // HTS
    case 'M': ReverseIndex(); return;
    case 'N': singleShift_ = 2; return;
    case 'O': singleShift_ = 3; return;
    case 'n': gl_ = 2; return;
    case 'o': gl_ = 3; return;
    case 'c': {
      Reset();
      return;
    }
    case '=':
      modes_.ApplicationKeypad = true;
      host_.ModesChanged();
      return;
    case '>':
      modes_.ApplicationKeypad = false;
      host_.ModesChanged();
      return;
    default: return;
  }
}

void Terminal::CsiDispatch(const Params& p, const Intermediates& im, std::uint8_t final) {
  const auto n = [&p](int i) { return static_cast<int>(p.At(i, 1)); };
  if (final == 'b' && im.Prefix == 0 && im.Count == 0) {
    Repeat(n(0));
    return;
  }
  last_ = 0;
  if (im.Prefix == '?') {
    if (im.Count != 0) return;
    if (final == 'h' || final == 'l') SetMode(p, true, final == 'h');
    return;  // DECRQM, XTSAVE and other private sequences: not answered, not done
  }
  if (im.Prefix == '>') {
    if (final == 'c' && im.Count == 0 && p.At(0, 0) == 0) Reply("\x1b[>0;10;0c");  // DA2
    return;
  }
  if (im.Prefix != 0) return;
  if (im.Count == 1) {
    if (im.Bytes[0] == ' ' && final == 'q') {  // DECSCUSR
      const int style = p.At(0, 0);
      if (style > 6) return;
      modes_.Shape = style <= 2 ? CursorShape::Block : style <= 4 ? CursorShape::Underline : CursorShape::Bar;
      modes_.CursorBlinks = style == 0 || style % 2 == 1;
      host_.ModesChanged();
    } else if (im.Bytes[0] == '!' && final == 'p') {
      SoftReset();
    }
    return;
  }
  if (im.Count != 0) return;
  switch (final) {
    case '@': InsertCharacters(n(0)); return;
    case 'A': MoveUp(n(0)); return;
    case 'B': case 'e': MoveDown(n(0)); return;
    case 'C': case 'a': MoveTo(col_ + n(0), row_); return;
    case 'D': MoveTo(col_ - n(0), row_); return;
    case 'E':
      MoveDown(n(0));
      col_ = 0;
      return;
    case 'F':
      MoveUp(n(0));
      col_ = 0;
      return;
    case 'G': case '`': MoveTo(n(0) - 1, row_); return;
    case 'H': case 'f': MoveToInOrigin(n(1) - 1, n(0) - 1); return;
    case 'I': Tab(n(0)); return;
    case 'J': EraseInDisplay(p.At(0, 0)); return;
    case 'K': EraseInLine(p.At(0, 0)); return;
    case 'L': InsertLines(n(0)); return;
    case 'M': DeleteLines(n(0)); return;
    case 'P': DeleteCharacters(n(0)); return;
    case 'S': ScrollUp(n(0)); return;
    case 'T':
      // With more parameters, or an explicit 0, xterm's highlight mouse tracking: not
      // done.
      if (p.Count > 1 || (p.Count == 1 && (p.GivenMask & 1u) && p.Value[0] == 0)) return;
      ScrollDown(n(0));
      return;
    case 'X': {
      const int to = std::min(Columns(), col_ + n(0));
      EraseCells(row_, col_, to);
      pendingWrap_ = false;
      return;
    }
    case 'Z': BackTab(n(0)); return;
    case 'c':
      if (p.At(0, 0) == 0) Reply("\x1b[?62;22c");  // DA1: a VT220 with ANSI colour
      return;
    case 'd': MoveToInOrigin(col_, n(0) - 1); return;
    case 'g':
      if (p.At(0, 0) == 0) {
        tabs_.reset(static_cast<std::size_t>(col_));
      } else if (p.At(0, 0) == 3) {
        tabs_.reset();
      }
      return;
    case 'h': SetMode(p, false, true); return;
    case 'l': SetMode(p, false, false); return;
    case 'm': SelectGraphicRendition({p.Value.data(), p.Count, p.SubMask}); return;
    case 'n':
      if (p.At(0, 0) == 5) {
        Reply("\x1b[0n");
      } else if (p.At(0, 0) == 6) {
        const int row = origin_ ? row_ - top_ : row_;
        Reply("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col_ + 1) + "R");
      }
      return;
    case 'r': SetMargins(p.At(0, 0), p.At(1, 0)); return;
    case 's': SaveCursor(); return;
    case 'u': RestoreCursor(); return;
    default: return;  // window operations, reports and the rest: not done
  }
}

void Terminal::SetMode(const Params& p, bool privateMode, bool on) {
  for (int i = 0; i < std::max(p.Count, 1); ++i) {
    const int mode = p.Value[static_cast<std::size_t>(i)];
    if (privateMode) {
      SetPrivateMode(mode, on);
    } else if (mode == 4) {
      insert_ = on;
    } else if (mode == 20) {
      newLine_ = on;
    }
  }
}

void Terminal::SetPrivateMode(int mode, bool on) {
  switch (mode) {
    case 1: modes_.ApplicationCursor = on; break;
    case 6:
      origin_ = on;
      MoveToInOrigin(0, 0);
      return;
    case 7: autoWrap_ = on; return;
    case 9: case 1000: case 1002: case 1003:
      modes_.MouseTracking = on ? mode : 0;
      break;
    case 12: modes_.CursorBlinks = on; break;
    case 25: modes_.CursorVisible = on; break;
    case 1006: modes_.MouseSgr = on; break;
    case 2004: modes_.BracketedPaste = on; break;
    case 47: UseAlternateScreen(on, false); return;
    case 1047:
      // Cleared on the way back, not on the way in.
      if (!on && grid_.OnAlternateScreen()) {
        for (int r = 0; r < Rows(); ++r) grid_.BlankCells(r, 0, Columns(), blank_);
      }
      UseAlternateScreen(on, false);
      return;
    case 1048:
      if (on) SaveCursor(); else RestoreCursor();
      return;
    case 1049:
      // The cursor saved on the main screen, the alternate one cleared; back again,
      // the main screen's cursor restored.
      if (on) {
        if (!grid_.OnAlternateScreen()) {
          SaveCursor();
          UseAlternateScreen(true, true);
        }
      } else {
        // The main screen's cursor comes back even when the alternate screen was
        // not in use (xterm).
        UseAlternateScreen(false, false);
        RestoreCursor();
      }
      return;
    default: return;
  }
  host_.ModesChanged();
}

void Terminal::UseAlternateScreen(bool on, bool clear) {
  if (on == grid_.OnAlternateScreen()) return;
  grid_.UseAlternateScreen(on, blank_);
  if (on && clear) {
    for (int r = 0; r < Rows(); ++r) grid_.BlankCells(r, 0, Columns(), blank_);
  }
}

// A colour after 38 or 48: 5;n or 2;r;g;b with ';', or 5:n, 2:r:g:b and 2::r:g:b with
// ':'. Returns how many parameters after the 38 or 48 it used.
int Terminal::ReadExtendedColor(const SgrParams& p, int i, PenColor& out) {
  const int first = i + 1;
  if (first >= p.Count) return 0;
  const bool colon = (p.SubMask >> first) & 1u;
  const int kind = p.Value[static_cast<std::size_t>(first)];
  // With ':' every sub-parameter belongs to this colour; with ';' only as many as its
  // kind takes.
  int subs = 0;
  if (colon) {
    while (first + 1 + subs < p.Count && ((p.SubMask >> (first + 1 + subs)) & 1u)) ++subs;
  }
  // With ';' the values left out at the end are 0, as in xterm: 48;5 is colour 0.
  const auto value = [&](int k) {
    const int at = first + 1 + k;
    return at < p.Count ? static_cast<int>(p.Value[static_cast<std::size_t>(at)]) : 0;
  };
  if (kind == 5) {
    if (!colon) subs = std::min(1, p.Count - first - 1);
    if ((subs >= 1 || !colon) && value(0) <= 255) {
      out = PenColor{PenColor::Indexed, static_cast<std::uint8_t>(value(0)), {}};
    }
    return 1 + subs;
  }
  if (kind == 2) {
    if (!colon) subs = std::min(3, p.Count - first - 1);
    // 2:colourspace:r:g:b, the standard's form, has one more.
    const int at = colon && subs >= 4 ? 1 : 0;
    if (subs - at >= 3 || !colon) {
      const int r = value(at), g = value(at + 1), b = value(at + 2);
      if (r <= 255 && g <= 255 && b <= 255) {
        out = PenColor{PenColor::Direct, 0, {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                               static_cast<std::uint8_t>(b)}};
      }
    }
    return 1 + subs;
  }
  return 1 + subs;
}

// What an SGR code that takes no parameters after it (all but 38 and 48) does.
inline void Terminal::ApplySgrCode(int code) {
  switch (code) {
    case 0: attrs_ = Attributes{}; break;
    case 1: attrs_.flags |= AttrBold; break;
    case 2: attrs_.flags |= AttrDim; break;
    case 3: attrs_.flags |= AttrItalic; break;
    case 4: attrs_.flags |= AttrUnderline; break;
    case 5: case 6: attrs_.flags |= AttrBlink; break;
    case 7: attrs_.flags |= AttrInverse; break;
    case 8: attrs_.flags |= AttrHidden; break;
    case 9: attrs_.flags |= AttrStrike; break;
    case 21: attrs_.flags |= AttrUnderline; break;  // double underline, drawn as underline
    case 22: attrs_.flags &= ~(AttrBold | AttrDim); break;
    case 23: attrs_.flags &= ~AttrItalic; break;
    case 24: attrs_.flags &= ~AttrUnderline; break;
    case 25: attrs_.flags &= ~AttrBlink; break;
    case 27: attrs_.flags &= ~AttrInverse; break;
    case 28: attrs_.flags &= ~AttrHidden; break;
    case 29: attrs_.flags &= ~AttrStrike; break;
    case 39: attrs_.fore = PenColor{}; break;
    case 49: attrs_.back = PenColor{}; break;
    default:
      if (code >= 30 && code <= 37) {
        attrs_.fore = PenColor{PenColor::Ansi, static_cast<std::uint8_t>(code - 30), {}};
      } else if (code >= 40 && code <= 47) {
        attrs_.back = PenColor{PenColor::Ansi, static_cast<std::uint8_t>(code - 40), {}};
      } else if (code >= 90 && code <= 97) {
        attrs_.fore = PenColor{PenColor::Indexed, static_cast<std::uint8_t>(code - 90 + 8), {}};
      } else if (code >= 100 && code <= 107) {
        attrs_.back = PenColor{PenColor::Indexed, static_cast<std::uint8_t>(code - 100 + 8), {}};
      }
      break;
  }
}

void Terminal::SelectGraphicRendition(const SgrParams& p) {
  const int count = std::max(p.Count, 1);
  for (int i = 0; i < count; ++i) {
    // A sub-parameter the code before it did not take: not a code of its own.
    if (i > 0 && ((p.SubMask >> i) & 1u)) continue;
    const int code = p.Value[static_cast<std::size_t>(i)];
    // Only 38 and 48 take sub-parameters; xterm ignores any other code that has them
    // (4:3, a curly underline elsewhere, is no underline here, and 4:0 ends none).
    if (code != 38 && code != 48 && i + 1 < p.Count && ((p.SubMask >> (i + 1)) & 1u)) continue;
    if (code == 38) {
      i += ReadExtendedColor(p, i, attrs_.fore);
    } else if (code == 48) {
      i += ReadExtendedColor(p, i, attrs_.back);
    } else {
      ApplySgrCode(code);
    }
  }
  UpdatePen();
}

// An SGR of digits and semicolons alone, the most frequent of all sequences: spared
// the general dispatch.
void Terminal::PlainSgr(const std::uint16_t* values, int count) {
  last_ = 0;
  // No parameter reads as one 0.
  if (count == 0) ApplySgrCode(0);
  for (int i = 0; i < count; ++i) {
    const int code = values[i];
    if (code == 38 || code == 48) {
      // A colour by number reads the parameters after it.
      SelectGraphicRendition({values + i, count - i, 0});
      return;
    }
    ApplySgrCode(code);
  }
  UpdatePen();
}

void Terminal::SaveCursor() {
  Saved& s = saved_[grid_.OnAlternateScreen() ? 1 : 0];
  s = Saved{col_, row_, pendingWrap_, attrs_, origin_, g_, gl_};
}

void Terminal::RestoreCursor() {
  const Saved& s = saved_[grid_.OnAlternateScreen() ? 1 : 0];
  attrs_ = s.attrs;
  origin_ = s.origin;
  g_ = s.g;
  gl_ = s.gl;
  MoveTo(s.col, s.row);
  pendingWrap_ = s.pendingWrap;
  UpdatePen();
}

void Terminal::SoftReset() {
  // DECSTR: modes and attributes to their defaults; the screen and the cursor stay.
  modes_.CursorVisible = true;
  modes_.ApplicationCursor = false;
  modes_.ApplicationKeypad = false;
  insert_ = false;
  origin_ = false;
  autoWrap_ = true;
  attrs_ = Attributes{};
  g_ = {};
  gl_ = 0;
  singleShift_ = -1;
  top_ = 0;
  bottom_ = Rows() - 1;
  saved_[grid_.OnAlternateScreen() ? 1 : 0] = Saved{};
  UpdatePen();
  host_.ModesChanged();
}

void Terminal::ScreenAlignment() {
  // DECALN: every cell an E, the margins the whole screen, the cursor home.
  top_ = 0;
  bottom_ = Rows() - 1;
  origin_ = false;
  const std::string es(static_cast<std::size_t>(Columns()), 'E');
  const Cell plain{0, 0, false, palette_.Foreground, palette_.Background};
  for (int r = 0; r < Rows(); ++r) {
    grid_.PutBytes(0, r, reinterpret_cast<const std::uint8_t*>(es.data()), Columns(), plain);
  }
  MoveTo(0, 0);
}

// Strings

void Terminal::OscDispatch(std::string_view payload) {
  last_ = 0;
  const std::size_t semicolon = payload.find(';');
  if (semicolon == std::string_view::npos) return;
  const std::string_view code = payload.substr(0, semicolon);
  if (code == "0" || code == "2") SetTitle(payload.substr(semicolon + 1));
  // Icon names, colours, clipboard, links: not done, and never answered.
}

void Terminal::SetTitle(std::string_view text) {
  // Decoded as the screen reads bytes, and kept to printable characters: a title is
  // shown by the desktop, where a control character or an escape has no business.
  std::u32string chars;
  const auto keep = [&chars](char32_t ch) {
    if (chars.size() >= MaxTitle) return;
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || ch == 0x2028 || ch == 0x2029) return;
    chars.push_back(ch);
  };
  if (Charset() == charset::Kind::Utf8) {
    charset::Utf8Decoder decoder;
    for (const char c : text) decoder.Feed(static_cast<std::uint8_t>(c), keep);
    decoder.Interrupt(keep);
  } else {
    for (const char c : text) {
      const auto b = static_cast<std::uint8_t>(c);
      keep(Charset() == charset::Kind::Cp437 && b >= 0x80 ? charset::Cp437ToUnicode(b)
                                                          : cp1252::ToUnicode(b));
    }
  }
  std::string utf8;
  for (const char32_t ch : chars) charset::AppendUtf8(ch, utf8);
  host_.TitleChanged(utf8);
}

void Terminal::Reply(std::string_view text) {
  ByteString bytes;
  AppendText(bytes, text);
  replies_.SendData(bytes);
}

}  // namespace xterm
