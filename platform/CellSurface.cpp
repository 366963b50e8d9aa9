/*
 * Keeps the screen as cells in rows that are reached through an order of row indices, so a scroll
 * changes the order and moves no cells. Operations that change cells or their order mark rows in a
 * dirty set. The first mark on a clean set calls the change handler, and no further call comes
 * until TakeDirtyRows has emptied the set.
 */
#include "CellSurface.h"

#include <algorithm>

// A cell size below 1 is raised to 1, since pixel coordinates are divided by it throughout.
CellSurface::CellSurface(int cellWidth, int cellHeight)
    : cellWidth_(std::max(1, cellWidth)),
      cellHeight_(std::max(1, cellHeight)),
      screenWidth_(Columns * cellWidth_),
      screenHeight_(Rows * cellHeight_),
      colOfX_(std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(screenWidth_))),
      rowOfY_(std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(screenHeight_))) {
  for (int x = 0; x < screenWidth_; ++x) colOfX_[x] = static_cast<std::uint8_t>(x / cellWidth_);
  for (int y = 0; y < screenHeight_; ++y) rowOfY_[y] = static_cast<std::uint8_t>(y / cellHeight_);
  for (int r = 0; r < Rows; ++r) rowIndex_[r] = static_cast<std::uint8_t>(r);
  for (auto& row : cells_) row.fill(Cell{' ', foreColor_, backColor_, 0, false});
}

std::string CellSurface::RowText(int row) const {
  std::string text;
  for (const Cell& c : Row(row)) text.push_back(static_cast<char>(c.Glyph));
  return text;
}

CellSurface::RowSet CellSurface::TakeDirtyRows() {
  RowSet taken = dirty_;
  dirty_.reset();
  return taken;
}

void CellSurface::MarkDirtyRows(const RowSet& rows) {
  const bool wasClean = dirty_.none();
  dirty_ |= rows;
  // Called after the set is updated, so a handler that takes the rows at once finds them.
  if (wasClean && dirty_.any() && onChange_) onChange_();
}

// Transparent text: the cells keep their backgrounds. Rare, so kept out of the way
// of the opaque path above.
void CellSurface::WriteKeepingBack(Cell* cells, const std::uint8_t* text, int n) const {
  // New text ends a cell's inversion, while its stored background stays.
  for (int i = 0; i < n; ++i) cells[i] = Cell{text[i], pen_.Text, cells[i].Back, pen_.Flags, false};
}

// Inverts whole cells, each one the rectangle touches: with cells 8 wide, x 8 and width 8 give
// column 1 alone, and width 9 adds column 2.
void CellSurface::InvertRect(int x, int y, int width, int height) {
  const int col0 = std::max(0, x / cellWidth_);
  const int row0 = std::max(0, y / cellHeight_);
  const int col1 = std::min(Columns, (x + width + cellWidth_ - 1) / cellWidth_);
  const int row1 = std::min(Rows, (y + height + cellHeight_ - 1) / cellHeight_);
  for (int r = row0; r < row1; ++r) {
    RowCells& cells = cells_[rowIndex_[r]];
    for (int c = col0; c < col1; ++c) cells[c].Inverted = !cells[c].Inverted;
    MarkDirty(r);
  }
}

int CellSurface::RowAtOrBelow(std::int32_t y) const {
  if (y <= 0) return 0;
  // Rounds up, so a row cut by the edge is left out: with height 16, y 16 gives row 1 and y 17
  // gives row 2. The sum is 64-bit because a large y would overflow 32 bits.
  const std::int64_t row = (static_cast<std::int64_t>(y) + cellHeight_ - 1) / cellHeight_;
  return static_cast<int>(std::min<std::int64_t>(row, Rows));
}

void CellSurface::ScrollRect(int dy, const PixelRect& scroll, const PixelRect& clip,
                             PixelRect* update) {
  // Only whole-row upward moves arise: the terminal scrolls by one cell height.
  const int shift = dy < 0 ? (-dy) / cellHeight_ : 0;
  if (shift <= 0) return;
  const int top = std::max(RowAtOrBelow(scroll.Top), RowAtOrBelow(clip.Top));
  const int bottom = std::min(scroll.Bottom / cellHeight_, clip.Bottom / cellHeight_);
  const int end = std::clamp(bottom, 0, Rows);
  if (end - top <= shift) {
    // Nothing inside the region survives the move; the strip is the whole region.
    if (update) *update = {scroll.Left, top * cellHeight_, scroll.Right, end * cellHeight_};
    return;
  }
  if (shift == 1 && end == Rows) {
    RotateRowOrderUp(rowIndex_, top);  // every scroll of the terminal
  } else {
    // The rows pushed off the top come back at the bottom with their old cells, which stay until
    // the caller draws the strip.
    std::rotate(rowIndex_.begin() + top, rowIndex_.begin() + top + shift, rowIndex_.begin() + end);
  }
  // Every row from top to end now shows other cells.
  RowSet moved;
  // Sets bits top to end - 1: for top 3 and end 10 of 25 rows, the right shift by 18 leaves bits 0
  // to 6, and the left shift makes them 3 to 9.
  moved.set();
  moved >>= static_cast<std::size_t>(Rows - (end - top));
  moved <<= static_cast<std::size_t>(top);
  MarkDirtyRows(moved);
  if (update) *update = {scroll.Left, (end - shift) * cellHeight_, scroll.Right, end * cellHeight_};
}

void CellSurface::SetBackColor(Color c) {
  backColor_ = c;
  Clear();
}

void CellSurface::Clear() {
  for (auto& row : cells_) row.fill(Cell{' ', foreColor_, backColor_, 0, false});
  MarkDirtyRows(RowSet{}.set());
}

void CellSurface::Beep() {
  ++beeps_;
  if (onBeep_) onBeep_();
}
