#include "CellSurface.h"

#include <algorithm>
#include <cstring>

#include "CellText.h"

CellSurface::CellSurface(int cellWidth, int cellHeight)
    : cellWidth_(std::clamp(cellWidth, 1, MaxCellSize)),
      cellHeight_(std::clamp(cellHeight, 1, MaxCellSize)),
      screenHeight_(Rows * cellHeight_),
      colReciprocal_(Reciprocal(cellWidth_)),
      rowReciprocal_(Reciprocal(cellHeight_)) {
  for (int r = 0; r < Rows; ++r) rows_[r] = &cells_[r];
  for (auto& row : cells_) row.Cells.fill(Cell{' ', 0, false, foreColor_, backColor_});
}

std::string CellSurface::RowText(int row) const {
  std::string text;
  for (const Cell& c : Row(row)) text.push_back(static_cast<char>(c.Glyph));
  return text;
}

CellSurface::RowSet CellSurface::TakeDirtyRows() {
  RowSet taken;
  for (int r = 0; r < Rows; ++r) taken[static_cast<std::size_t>(r)] = dirty_[r];
  dirty_.fill(false);
  ready_.fill(0);
  anyDirty_ = false;
  return taken;
}


void CellSurface::MakeReady(int row, int col) {
  MarkDirty(row);
  GridRow& grid = *rows_[row];
  constexpr int kShortLine = 16;
  if (col >= grid.Filled) grid.FillTo(col < kShortLine ? kShortLine : Columns);
  ready_[static_cast<std::size_t>(row)] = grid.Filled;
}

// Blanks, the usual run of more than one character (a scroll's new row, an erase),
// are one value filled in, left to wait in the row when they reach its end; other
// text is built cell by cell.
void CellSurface::WriteRun(GridRow& row, int col, const std::uint8_t* text, int n) const {
  const std::uint64_t pen = CellBits(pen_);
  if (n > 1 && std::memcmp(text, text + 1, static_cast<std::size_t>(n - 1)) == 0) {
    const std::uint64_t value = pen | text[0];
    if (col + n == Columns) {
      // To the row's end: the cells wait for the fill (GridRow::Filled).
      row.FillTo(col);
      StoreCell(&row.Fill, value);
      row.Filled = static_cast<std::uint8_t>(col);
      return;
    }
    row.FillTo(col + n);
    FillCells(row.Cells.data() + col, n, value);
    return;
  }
  row.FillTo(col + n);
  Cell* cells = row.Cells.data() + col;
  for (int i = 0; i < n; ++i) StoreCell(cells + i, pen | text[i]);
}

// Transparent text: the cells keep their backgrounds. Rare, so kept out of the way
// of the opaque path above.
void CellSurface::WriteKeepingBack(GridRow& row, int col, const std::uint8_t* text, int n) const {
  row.Settle();
  Cell* cells = row.Cells.data() + col;
  for (int i = 0; i < n; ++i) cells[i] = Cell{text[i], pen_.Flags, false, pen_.Text, cells[i].Back};
}

std::u32string CellSurface::CellCharacters(int col, int row) const {
  std::u32string text;
  rows_[row]->Settle();
  AppendCellCharacters(*rows_[row], col, text);
  return text;
}

void CellSurface::CharacterOut(int x, int y, const Cluster& cluster, int width) {
  const unsigned row = CellIndex(static_cast<unsigned>(y), rowReciprocal_);
  const unsigned col = CellIndex(static_cast<unsigned>(x), colReciprocal_);
  if (row >= Rows || col >= Columns) return;
  GridRow& grid = *rows_[row];
  grid.Settle();
  if (!grid.Clusters) grid.Clusters = std::make_unique<RowClusters>();
  const int count = std::min(width == 2 ? 2 : 1, Columns - static_cast<int>(col));
  for (int i = 0; i < count; ++i) {
    Cell cell = pen_;
    cell.Glyph = 0;
    cell.Flags = static_cast<std::uint8_t>(cell.Flags | CellCluster |
                                           (count == 2 ? (i == 0 ? CellWideLeft : CellWideRight) : 0));
    if (!opaque_) cell.Back = grid.Cells[col + i].Back;
    grid.Cells[col + i] = cell;
    (*grid.Clusters)[col + i] = i == 0 ? cluster : Cluster{};
  }
  MarkDirty(static_cast<int>(row));
}

void CellSurface::InvertRect(int x, int y, int width, int height) {
  const int col0 = std::max(0, x / cellWidth_);
  const int row0 = std::max(0, y / cellHeight_);
  const int col1 = std::min(Columns, (x + width + cellWidth_ - 1) / cellWidth_);
  const int row1 = std::min(Rows, (y + height + cellHeight_ - 1) / cellHeight_);
  for (int r = row0; r < row1; ++r) {
    rows_[r]->Settle();
    RowCells& cells = rows_[r]->Cells;
    for (int c = col0; c < col1; ++c) cells[c].Inverted = !cells[c].Inverted;
    MarkDirty(r);
  }
}


void CellSurface::ScrollRect(int dy, const PixelRect& scroll, const PixelRect& clip,
                             PixelRect* update) {
  // Only whole-row upward moves arise: the terminal scrolls by one cell height. A
  // region at the top, nearly every scroll, costs no division.
  const int shift = dy == -cellHeight_ ? 1 : dy < 0 ? (-dy) / cellHeight_ : 0;
  if (shift <= 0) return;
  const int top = static_cast<int>(std::min<std::int32_t>(
      Rows, std::max(FirstScrolledRow(scroll.Top, cellHeight_),
                     FirstScrolledRow(clip.Top, cellHeight_))));
  const int end = std::min(RowAbove(scroll.Bottom), RowAbove(clip.Bottom));
  if (end - top <= shift) {
    // Nothing inside the region survives the move; the strip is the whole region.
    if (update) *update = {scroll.Left, top * cellHeight_, scroll.Right, end * cellHeight_};
    return;
  }
  if (top == 0 && end == Rows) {
    // Every scroll of a whole-screen region, one row at a time, and the only place a
    // row leaves the screen for the history: in a region below row 0, rows that
    // move out stay out, as in xterm.
    if (shift == 1) [[likely]] {
      ScrollWholeScreen();
    } else {
      for (int i = 0; i < shift; ++i) ScrollWholeScreen();
    }
  } else {
    std::rotate(rows_.begin() + top, rows_.begin() + top + shift, rows_.begin() + end);
  }
  // Every row from top to end now shows other cells.
  MarkDirtyRows(top, end);
  if (update) *update = {scroll.Left, (end - shift) * cellHeight_, scroll.Right, end * cellHeight_};
}

void CellSurface::SetBackColor(Color c) {
  backColor_ = c;
  Clear();
}

void CellSurface::Clear() {
  for (GridRow* row : rows_) {
    row->Fill = Cell{' ', 0, false, foreColor_, backColor_};
    row->Filled = 0;
  }
  MarkDirtyRows(0, Rows);
}

void CellSurface::RowLeftUndrawn(const std::uint8_t* text, const Cluster* clusters, int count) {
  GridRow& top = *rows_[0];
  const Cell plain{' ', 0, false, foreColor_, backColor_};
  top.Cells.fill(plain);
  top.Filled = Columns;
  for (int c = 0; c < std::min(count, Columns); ++c) {
    Cell& cell = top.Cells[c];
    if (text[c] != 0) {
      cell.Glyph = text[c];
      continue;
    }
    // Byte 0 is never printed: the cell's character is its cluster.
    if (!top.Clusters) top.Clusters = std::make_unique<RowClusters>();
    (*top.Clusters)[c] = clusters[c];
    cell.Glyph = 0;
    const bool rightHalf = clusters[c].Ch == 0;
    const bool leftHalf =
        !rightHalf && c + 1 < count && text[c + 1] == 0 && clusters[c + 1].Ch == 0;
    const std::uint8_t half = rightHalf ? CellWideRight : leftHalf ? CellWideLeft : 0;
    cell.Flags = static_cast<std::uint8_t>(CellCluster | half);
  }
  ScrollWholeScreen();
  MarkDirtyRows(0, Rows);
}

void CellSurface::Beep() {
  ++beeps_;
  if (onBeep_) onBeep_();
}
