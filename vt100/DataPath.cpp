#include <algorithm>
#include <cmath>
#include <cstring>

#include "vt100.h"

namespace vt100 {

namespace {
constexpr Color kBlack{0, 0, 0};
constexpr Color kLightGrey{224, 224, 224};
}  // namespace

std::int32_t RoundFraction(double value) {
  if (!(value == value)) return 0;  // NaN
  // The default rounding mode rounds halves to even.
  const double r = std::nearbyint(std::clamp(value, -2147483648.0, 2147483647.0));
  return static_cast<std::int32_t>(r);
}

Terminal::Terminal(Surface& surface, TerminalHost& host)
    : surface_(surface), host_(host), grid_(dynamic_cast<CellSurface*>(&surface)) {}

void Terminal::InitTerminal() {
  surface_.SetUnderline(false);
  surface_.SetItalic(false);
  surface_.SetBold(false);

  const TextSize m = surface_.TextSizeOfM();
  CharHeight = m.Height;
  CharWidth = m.Width;
  FillCellTables();
  const int width = RoundHalfEven(Columns * static_cast<double>(CharWidth));
  const int height = RoundHalfEven(Rows * static_cast<double>(CharHeight));
  host_.SizeToScreen(width, height);

  ScrollRect = {0, 0, width, height};
  ClipRect = ScrollRect;

  InEscape = false;
  decoder_.Reset();  // a character cut off by the last connection is dropped
  CursorShown = false;
  CurrentAttr = PlainAttr;
  CursorCol = 0;
  CursorRow = 0;

  surface_.SetOpaque(true);
  surface_.SetForeColor(kBlack);
  surface_.SetBackColor(kLightGrey);
  surface_.SetBkColor(kLightGrey);
  surface_.SetTextColor(kBlack);
  DefaultTextColor = surface_.GetTextColor();
  DefaultBackColor = surface_.GetBkColor();

  PlainAttrRow.fill(PlainAttr);
  BlankRow.fill(' ');
  ResetBuffers();
  ScreenReady = true;
  ShowCursor();
  host_.EnableCursorTimer();
}

void Terminal::FillCellTables() {
  for (int c = 0; c < Columns; ++c) cellX_[c] = RoundHalfEven(c * static_cast<double>(CharWidth));
  for (int r = 0; r < Rows; ++r) cellY_[r] = RoundHalfEven(r * static_cast<double>(CharHeight));
  lineHeight_ = RoundHalfEven(CharHeight);
  screenBottom_ = cellY_[Rows - 1] + lineHeight_;
}

// Carriage return and ESC, the frequent ones, are taken in ProcessDataByte itself.
std::uint8_t Terminal::ProcessControlByte(std::uint8_t b) {
  switch (b) {
    case 0:
      break;
    case 7:
      surface_.Beep();
      break;
    case 8:
      if (CursorCol > 0) --CursorCol;
      NoteLayout(b);
      break;
    case 9: {
      // Stops are searched in the order they were set; slot 20 is the fallback.
      int slot = 20;
      for (int i = 0; i < 20; ++i) {
        if (TabStops[i] > CursorCol) {
          slot = i;
          break;
        }
      }
      CursorCol = TabStops[slot];
      ClampCol();
      NoteLayout(b);
      break;
    }
    case 11:
    case 12:
      // Line feed is taken before it comes here (ProcessControlOrEscape).
      LineFeed();
      NoteLayout(b);
      break;
    case 255:
      return StateCommand;
    default:
      // The other controls are drawn as the PC's symbols.
      if (WideShown()) BlankCutHalves(CursorCol, CursorRow, 1);
      PrintAtCursor(b);
      NotePrintedByte(b);
      break;
  }
  return StateData;
}

void Terminal::PrintRunAnywhere(const std::uint8_t* p, std::size_t n) {
  const int col = CursorCol;
  const int row = CursorRow;
  // From the cursor to the last column each byte takes a cell; past it each replaces
  // the one in the last column, so the last byte of the run stays there.
  const int room = Columns - col;
  const int placed = static_cast<int>(std::min<std::size_t>(n, static_cast<std::size_t>(room)));
  std::uint8_t* text = ScreenText[row].data() + col;
  std::uint8_t* attrs = ScreenAttr[row].data() + col;
  const std::uint8_t attr = CurrentAttr;
  for (int i = 0; i < placed; ++i) {
    text[i] = p[i];
    attrs[i] = attr;
  }
  if (!surface_.IsMinimized()) {
    if (grid_) {
      grid_->TextRun(col, row, p, placed);
    } else {
      for (int i = 0; i < placed; ++i) surface_.TextOut(cellX_[col + i], cellY_[row], p + i, 1);
    }
  }
  if (n > static_cast<std::size_t>(room)) {
    const std::uint8_t& last = p[n - 1];
    ScreenText[row][Columns - 1] = last;
    if (!surface_.IsMinimized()) surface_.TextOut(cellX_[Columns - 1], cellY_[row], &last, 1);
  }
  CursorCol = static_cast<std::int16_t>(std::min(col + static_cast<int>(std::min<std::size_t>(n, Columns)), Columns - 1));
}

template <bool Observed>
std::size_t Terminal::TakeScrolledLines(const std::uint8_t* p, std::size_t n, std::size_t& none) {
  none = n;
  if (CursorCol != 0 || !ScrollsTheGrid() || grid_->Rows() != Rows || grid_->Columns() != Columns) {
    return 0;
  }
  // Lines are looked at in blocks: the last rows of a block are left to TakeText, and
  // are looked at again with the next block.
  constexpr std::size_t kBlock = 2048;
  std::array<std::uint8_t, kBlock> lengths;
  std::size_t at = 0;
  // Each line at the start of the row, and no longer than it.
  const std::size_t lines =
      bytespan::SpanFinder(32, printSpan_).Lines(p, n, Columns, lengths.data(), kBlock, at);
  if (lines <= static_cast<std::size_t>(Rows)) {
    none = at;
    return 0;
  }
  const std::size_t gone = lines - Rows;
  std::size_t taken = 0;
  if (observer_) {
    // What PrintRun and NoteLayout tell it, line by line. It reads no cell.
    FlushPrinted();
    for (std::size_t k = 0; k < gone; ++k) {
      if (Observed && lengths[k] != 0) observer_->PrintedBytes(p + taken, lengths[k]);
      observer_->LaidOut('\r');
      observer_->LaidOut('\n');
      taken += lengths[k] + 2u;
    }
  } else {
    for (std::size_t k = 0; k < gone; ++k) taken += lengths[k] + 2u;
  }
  grid_->PrintLinesScrolling(p, lengths.data(), gone, 2);
  ScreenText.RotateUpWhole(gone);
  ScreenAttr.RotateUpWhole(gone);
  // A block cut short ends where these lines do: they are all TakeText's.
  none = lines == kBlock ? 0 : at - taken;
  return taken;
}

template std::size_t Terminal::TakeScrolledLines<false>(const std::uint8_t*, std::size_t, std::size_t&);
template std::size_t Terminal::TakeScrolledLines<true>(const std::uint8_t*, std::size_t, std::size_t&);

void Terminal::ScrollUp() {
  const std::int32_t lineHeight = lineHeight_;
  const std::int32_t first = FirstScrolledRow(ScrollRect.Top, lineHeight);
  // A scroll of the whole screen on the grid is ScrollScreenUp's (LineFeed).
  if (!surface_.IsMinimized()) {
    surface_.ScrollRect(-lineHeight, ScrollRect, ClipRect, nullptr);
    DrawText(0, CursorRow, BlankRow.data(), Columns);
  } else if (first == 0) {
    // Nothing is drawn, but the surface may keep the row that leaves the screen.
    surface_.RowLeftUndrawn(ScreenText[0].data(), ScreenText.Rest(0).data(), Columns);
  }
  // Rows first+1 to 24 move up; the lost row first is reused as the blank row 24.
  ScreenText.RotateUp(first);
  ScreenAttr.RotateUp(first);
  ScreenText[Rows - 1] = BlankRow;
  ScreenAttr[Rows - 1] = PlainAttrRow;
  if (WideShown()) NoteNoWideIn(Rows - 1, Rows - 1);
}

void Terminal::ClampCol() { CursorCol = std::clamp<std::int16_t>(CursorCol, 0, Columns - 1); }

void Terminal::ClampRow() { CursorRow = std::clamp<std::int16_t>(CursorRow, 0, Rows - 1); }

void Terminal::ResetBuffers() {
  ScreenText.fill(BlankRow);
  ScreenAttr.fill(PlainAttrRow);
  wideRows_ = 0;
  UpdatePrintSpan();
}

}  // namespace vt100
