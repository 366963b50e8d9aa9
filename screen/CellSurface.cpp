#include "CellSurface.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>

#include "CellText.h"

void GridRow::SetRare(int col, const Cluster& cluster, bool wide) {
  char16_t* const units = Units.get() + col;
  // What the cells named before is theirs no more.
  units[0] = 0;
  if (wide) units[1] = 0;
  const char32_t ch = cluster.Ch;
  if ((cluster.Marks[0] | cluster.Marks[1]) == 0) {
    if (ch >= HighUnit + 0x800 && ch <= 0xFFFF) {
      units[0] = static_cast<char16_t>(ch);
      return;
    }
    if (wide && ch > 0xFFFF && ch <= 0x10FFFF) {
      units[0] = static_cast<char16_t>(HighUnit + ((ch - 0x10000) >> 10));
      units[1] = static_cast<char16_t>(SpillUnit + ((ch - 0x10000) & 0x3FF));
      return;
    }
  }
  if (Spilled == SpillRoom) MakeSpillRoom();
  Spill[Spilled] = cluster;
  units[0] = static_cast<char16_t>(SpillUnit + Spilled++);
}

Cluster GridRow::SurrogateAt(int col) const {
  const char32_t unit = Units[static_cast<std::size_t>(col)];
  if (unit >= SpillUnit) {
    // Only a cell that shows no cluster any more can name a place past those in use.
    const std::size_t at = unit - SpillUnit;
    return at < Spilled ? Spill[at] : Cluster{};
  }
  // The first of a pair, which writing puts only where the right half has room.
  const char32_t low = col + 1 < Capacity ? Units[static_cast<std::size_t>(col) + 1] : 0;
  if (low - SpillUnit >= 0x400) return Cluster{};
  return Cluster{0x10000 + ((unit - HighUnit) << 10) + (low - SpillUnit)};
}

void GridRow::MakeSpillRoom() {
  // The places that cells showing a cluster still name, kept in order and moved down
  // over the others; a cell's unit outlives its cluster where bytes or a blank took the
  // cell, it moved off the row, or the row came back from the history for new text.
  const int shown = std::min(Filled, Width);
  const Cell* const cells = Cells();
  const auto place = [&](int c) {
    const char32_t unit = Units[static_cast<std::size_t>(c)];
    const bool named = (cells[c].Flags & (CellCluster | CellWideRight)) == CellCluster &&
                       unit >= SpillUnit && unit - SpillUnit < Spilled;
    return named ? static_cast<int>(unit - SpillUnit) : -1;
  };
  std::bitset<MaxSpilled> named;
  for (int c = 0; c < shown; ++c) {
    if (const int at = place(c); at >= 0) named.set(static_cast<std::size_t>(at));
  }
  std::array<std::uint16_t, MaxSpilled> renamed;
  int kept = 0;
  for (int at = 0; at < Spilled; ++at) {
    if (!named[static_cast<std::size_t>(at)]) continue;
    renamed[static_cast<std::size_t>(at)] = static_cast<std::uint16_t>(kept);
    Spill[static_cast<std::size_t>(kept++)] = Spill[static_cast<std::size_t>(at)];
  }
  for (int c = 0; c < shown; ++c) {
    if (const int at = place(c); at >= 0) {
      Units[static_cast<std::size_t>(c)] = static_cast<char16_t>(SpillUnit + renamed[static_cast<std::size_t>(at)]);
    }
  }
  Spilled = static_cast<std::uint16_t>(kept);
  // At most half full after the move, so that the next look is as many spills away
  // as are kept; the cell being written named nothing, so one more always fits.
  if (2 * (kept + 1) <= SpillRoom) return;
  const int room = std::min(2 * (kept + 1), MaxSpilled);
  auto wider = std::make_unique<Cluster[]>(static_cast<std::size_t>(room));
  std::copy(Spill.get(), Spill.get() + kept, wider.get());
  Spill = std::move(wider);
  SpillRoom = static_cast<std::uint16_t>(room);
}

void GridRow::CopyClustersOf(const GridRow& other) {
  if (!other.Units) return;
  MakeClusters();
  // All of its units: a wide character's right half may lie past its width.
  std::copy(other.Units.get(), other.Units.get() + std::min(other.Capacity, Capacity), Units.get());
  if (other.SpillRoom > 0) {
    Spill = std::make_unique<Cluster[]>(other.SpillRoom);
    std::copy(other.Spill.get(), other.Spill.get() + other.Spilled, Spill.get());
  }
  Spilled = other.Spilled;
  SpillRoom = other.SpillRoom;
}

CellSurface::CellSurface(int cellWidth, int cellHeight)
    : unitWidth_(std::clamp(cellWidth, 1, MaxCellSize)),
      unitHeight_(std::clamp(cellHeight, 1, MaxCellSize)),
      shownWidth_(unitWidth_),
      shownHeight_(unitHeight_),
      screenHeight_(rows_ * unitHeight_),
      colReciprocal_(Reciprocal(unitWidth_)),
      rowReciprocal_(Reciprocal(unitHeight_)),
      history_(store_) {
  const Cell blank = PlainBlank();
  for (int r = 0; r < rows_; ++r) {
    GridRow* row = store_.Take(columns_, blank);
    row->Settle();
    screen_[static_cast<std::size_t>(r)] = row;
  }
  PointPastTheScreenAtTheSink();
}

// Depends on both screen_ and rows_, so it has to run again whenever the window moves back or the
// number of rows changes; otherwise entries past the screen could still name rows that belong
// elsewhere.
void CellSurface::PointPastTheScreenAtTheSink() {
  std::fill(screen_ + rows_, ring_.data() + ring_.size(), &sink_);
}

GridRow** CellSurface::RewindRing(GridRow** screen) {
  std::copy(screen, screen + rows_, ring_.data());
  screen_ = ring_.data();
  // Past the window the ring is read only once the window has moved there, and each
  // scroll points the entry it moves onto at the sink.
  std::fill(screen_ + rows_, screen_ + MaxRows, &sink_);
  return screen_;
}

// Both screens have rows_ rows, since Resize remakes the two together. Rows held by the history
// are not given back here.
CellSurface::~CellSurface() {
  for (int r = 0; r < rows_; ++r) store_.Give(screen_[static_cast<std::size_t>(r)]);
  if (otherMade_) {
    for (int r = 0; r < rows_; ++r) store_.Give(other_[static_cast<std::size_t>(r)]);
  }
}

// A cell that holds a cluster has glyph 0, so it appears in the string as a zero byte; the string
// always has one byte a column.
std::string CellSurface::RowText(int row) const {
  std::string text;
  const Cell* cells = Row(row);
  for (int c = 0; c < columns_; ++c) text.push_back(static_cast<char>(cells[c].Glyph));
  return text;
}

CellSurface::RowSet CellSurface::TakeDirtyRows() {
  RowSet taken;
  for (int r = 0; r < rows_; ++r) {
    taken[static_cast<std::size_t>(r)] = allDirty_ || dirty_[static_cast<std::size_t>(r)];
    // Ready promises that the row is already marked. Once the marks are taken that is no longer
    // true, and a character stored on the strength of it would never be repainted.
    screen_[r]->Ready = 0;
  }
  std::fill(dirty_.begin(), dirty_.begin() + rows_, false);
  allDirty_ = false;
  // With this false again, the next change calls the change handler once more.
  anyDirty_ = false;
  return taken;
}

// For example, a character at column 3 of an unwritten 80-column row fills 16 cells and sets Ready
// to 16, so columns 4 to 15 then need only a store. A character at column 20 comes back here and
// fills all 80. The caller has checked that row and col are on the screen.
void CellSurface::MakeReady(int row, int col) {
  MarkDirty(row);
  GridRow& grid = *screen_[static_cast<std::size_t>(row)];
  constexpr int kShortLine = 16;
  if (col >= grid.Filled) {
    if (grid.Filled == 0 && col < kShortLine && columns_ >= kShortLine) [[likely]] {
      // A scroll's new row, the usual case: a count the compiler writes out in full.
      FillCells(grid.Cells(), kShortLine, CellBits(grid.Fill));
      grid.Filled = kShortLine;
    } else {
      grid.FillTo(col < kShortLine ? std::min(kShortLine, columns_) : columns_);
    }
  }
  grid.Ready = grid.Filled;
}

void CellSurface::PrintLinesScrolling(const std::uint8_t* text, const std::uint8_t* lengths,
                                      std::size_t count, std::size_t apart, const Cell& pen,
                                      const Cell& blank) {
  if (count == 0) return;
  // The first line as the calls draw it: after it every row is marked changed, as
  // every scroll of the whole screen leaves them, so the others mark nothing.
  PutText(0, rows_ - 1, text, lengths[0], pen);
  ScrollScreenUp(blank);
  text += lengths[0] + apart;
  // What ScrollScreenUp does, with the screen's rows held here: the stores into cells
  // could otherwise be any of them, read again after each.
  const int bottom = rows_ - 1;
  const int columns = columns_;
  const std::uint64_t penBits = CellBits(pen);
  const std::uint64_t blankBits = CellBits(blank);
  GridRow** screen = screen_;
  // The bottom row, fresh from a scroll: nothing written in it yet.
  GridRow* row = screen[bottom];
  for (std::size_t k = 1; k < count; ++k) {
    const int length = lengths[k];
    if (length > 0) {
      const int n = std::min(length, columns);
      Cell* const cells = row->Cells();
      for (int i = 0; i < n; ++i) StoreCell(cells + i, penBits | text[i]);
      row->Filled = static_cast<std::uint16_t>(n);
      row->Ready = static_cast<std::uint16_t>(n);
    }
    text += length + apart;
    screen = ScrollWholeScreen(screen);
    row = screen[bottom];
    row->Filled = 0;
    StoreCell(&row->Fill, blankBits);
  }
  screen_ = screen;
}

void CellSurface::TextOutRun(unsigned row, unsigned col, const std::uint8_t* text, int count) {
  // Negative positions arrive as large unsigned values, so one comparison for each direction
  // rejects them together with those past the edge.
  if (count <= 0 || row >= static_cast<unsigned>(rows_) || col >= static_cast<unsigned>(columns_)) return;
  GridRow& grid = *screen_[row];
  const int n = std::min(count, columns_ - static_cast<int>(col));
  if (opaque_) {
    WriteRun(grid, static_cast<int>(col), text, n);
    // It may have left cells waiting for a fill.
    grid.Ready = 0;
  } else {
    WriteKeepingBack(grid, static_cast<int>(col), text, n);
  }
  MarkDirty(static_cast<int>(row));
}

// Blanks, the usual run of more than one character (a scroll's new row, an erase),
// are one value filled in, left to wait in the row when they reach its end; other
// text is built cell by cell.
void CellSurface::WriteRun(GridRow& row, int col, const std::uint8_t* text, int n) const {
  const std::uint64_t pen = CellBits(pen_);
  // Comparing the run with itself shifted by one byte is equal only if all its bytes are the same:
  // for three spaces, bytes 0 and 1 are compared with bytes 1 and 2.
  if (n > 1 && std::memcmp(text, text + 1, static_cast<std::size_t>(n - 1)) == 0) {
    const std::uint64_t value = pen | text[0];
    if (col + n == columns_) {
      // To the row's end: the cells wait for the fill (GridRow::Filled).
      row.FillTo(col);
      // The fill is replaced only after FillTo(col), because cells before col that were still
      // waiting must get the old one.
      StoreCell(&row.Fill, value);
      row.Filled = static_cast<std::uint16_t>(col);
      return;
    }
    // Filled has to pass the end of the run, or a later fill would be written over it.
    row.FillTo(col + n);
    FillCells(row.Cells() + col, n, value);
    return;
  }
  row.FillTo(col + n);
  Cell* cells = row.Cells() + col;
  for (int i = 0; i < n; ++i) StoreCell(cells + i, pen | text[i]);
}

// Transparent text: the cells keep their backgrounds. Rare, so kept out of the way
// of the opaque path above.
void CellSurface::WriteKeepingBack(GridRow& row, int col, const std::uint8_t* text, int n) const {
  // Each cell's own background is read below, so a waiting fill must be in the cells first. The
  // rewritten cells also lose their inversion.
  row.Settle();
  Cell* cells = row.Cells() + col;
  for (int i = 0; i < n; ++i) cells[i] = Cell{text[i], pen_.Flags, false, pen_.Text, cells[i].Back};
}

std::u32string CellSurface::CellCharacters(int col, int row) const {
  std::u32string text;
  const GridRow& grid = *screen_[static_cast<std::size_t>(row)];
  const_cast<GridRow&>(grid).Settle();
  AppendCellCharacters(grid, col, text);
  return text;
}

void CellSurface::CharacterOut(int x, int y, const Cluster& cluster, int width) {
  // Positions off the screen give cells past the last ones, which ClusterOut drops.
  const unsigned row = CellIndex(static_cast<unsigned>(y), rowReciprocal_);
  const unsigned col = CellIndex(static_cast<unsigned>(x), colReciprocal_);
  ClusterOut(static_cast<int>(std::min(col, unsigned{MaxColumns})),
             static_cast<int>(std::min(row, unsigned{MaxRows})), cluster, width);
}

void CellSurface::InvertRect(int x, int y, int width, int height) {
  // The rectangle is rounded outwards to whole cells: with cells 8 pixels wide, x 4 and width 8
  // give columns 0 and 1, as (4 + 8 + 7) / 8 is 2. Inverting the same rectangle twice restores it.
  const int col0 = std::max(0, x / unitWidth_);
  const int row0 = std::max(0, y / unitHeight_);
  const int col1 = std::min(columns_, (x + width + unitWidth_ - 1) / unitWidth_);
  const int row1 = std::min(rows_, (y + height + unitHeight_ - 1) / unitHeight_);
  for (int r = row0; r < row1; ++r) {
    GridRow& grid = *screen_[static_cast<std::size_t>(r)];
    // Inversion is kept in each cell, so those still sharing the row's fill need values of their
    // own first.
    grid.Settle();
    Cell* cells = grid.Cells();
    for (int c = col0; c < col1; ++c) cells[c].Inverted = !cells[c].Inverted;
    MarkDirty(r);
  }
}

void CellSurface::ScrollRect(int dy, const PixelRect& scroll, const PixelRect& clip,
                             PixelRect* update) {
  // Only whole-row upward moves arise: the terminal scrolls by one cell height. A
  // region at the top, nearly every scroll, costs no division.
  const int shift = dy == -unitHeight_ ? 1 : dy < 0 ? (-dy) / unitHeight_ : 0;
  // `update` is left untouched here, so the caller must not count on it after a downward or zero
  // move.
  if (shift <= 0) return;
  // The region that moves is the overlap of the scroll and clip rectangles, in whole rows: the
  // lower of the two tops and the higher of the two bottoms.
  const int top = static_cast<int>(std::min<std::int32_t>(
      rows_, std::max(FirstScrolledRow(scroll.Top, unitHeight_),
                      FirstScrolledRow(clip.Top, unitHeight_))));
  const int end = std::min(RowAbove(scroll.Bottom), RowAbove(clip.Bottom));
  if (end - top <= shift) {
    // Nothing inside the region survives the move; the strip is the whole region.
    if (update) *update = {scroll.Left, top * unitHeight_, scroll.Right, end * unitHeight_};
    return;
  }
  if (top == 0 && end == rows_) {
    // Every scroll of a whole-screen region, one row at a time, and the only place a
    // row leaves the screen for the history: in a region below row 0, rows that
    // move out stay out, as in xterm.
    if (shift == 1) [[likely]] {
      ScrollWholeScreen();
    } else {
      for (int i = 0; i < shift; ++i) ScrollWholeScreen();
    }
  } else {
    // The rows that leave at the top reappear at the bottom with their old cells. The caller has
    // to redraw the strip reported in `update`.
    std::rotate(screen_ + top, screen_ + top + shift, screen_ + end);
  }
  // Every row from top to end now shows other cells.
  MarkDirtyRows(top, end);
  // With 25 rows of 16 pixels and a shift of 1, the strip runs from pixel 384 to 400.
  if (update) *update = {scroll.Left, (end - shift) * unitHeight_, scroll.Right, end * unitHeight_};
}

void CellSurface::SetBackColor(Color c) {
  // Set before clearing, since Clear takes its blank from backColor_. The pen's background is
  // separate and stays as it is.
  backColor_ = c;
  Clear();
}

void CellSurface::Clear() {
  const Cell blank = PlainBlank();
  // No cell is written here: each row just takes the blank as its fill from column 0, which also
  // brings Ready down to 0.
  for (int r = 0; r < rows_; ++r) screen_[static_cast<std::size_t>(r)]->FillFrom(0, blank);
  MarkDirtyRows(0, rows_);
}

void CellSurface::RowLeftUndrawn(const std::uint8_t* text, const Cluster* clusters, int count) {
  GridRow& top = *screen_[0];
  top.FillFrom(0, PlainBlank());
  top.Settle();
  Cell* cells = top.Cells();
  for (int c = 0; c < std::min(count, columns_); ++c) {
    Cell& cell = cells[c];
    if (text[c] != 0) {
      cell.Glyph = text[c];
      continue;
    }
    // Byte 0 is never printed: the cell's character is its cluster.
    cell.Glyph = 0;
    const bool rightHalf = clusters[c].Ch == 0;
    const bool leftHalf =
        !rightHalf && c + 1 < count && text[c + 1] == 0 && clusters[c + 1].Ch == 0;
    // A right half's unit is its left half's to write.
    top.MakeClusters();
    if (!rightHalf) top.SetCluster(c, clusters[c], leftHalf && c + 1 < columns_);
    const std::uint8_t half = rightHalf ? CellWideRight : leftHalf ? CellWideLeft : 0;
    cell.Flags = static_cast<std::uint8_t>(CellCluster | half);
  }
  ScrollWholeScreen();
  MarkDirtyRows(0, rows_);
}

void CellSurface::Beep() {
  ++beeps_;
  if (onBeep_) onBeep_();
}

// The grid by cells.

GridRow& CellSurface::Writable(int row, int upTo) {
  MarkDirty(row);
  GridRow& grid = *screen_[static_cast<std::size_t>(row)];
  // Cells from `upTo` on may still wait for the fill, so a caller may only touch those before it.
  grid.FillTo(upTo);
  return grid;
}

void CellSurface::PutCluster(int col, int row, const Cluster& cluster, int width, const Cell& pen) {
  if (row < 0 || row >= rows_ || col < 0 || col >= columns_) return;
  // The clipped width matches the one WriteCluster works out, so at the last column the fill stops
  // at the row's end.
  WriteCluster(Writable(row, col + std::min(width == 2 ? 2 : 1, columns_ - col)), col, cluster, width, pen, false);
}

void CellSurface::BlankCells(int row, int from, int to, const Cell& blank) {
  from = std::max(from, 0);
  to = std::min(to, columns_);
  if (row < 0 || row >= rows_ || from >= to) return;
  GridRow& grid = Writable(row, from);
  // Blanking to the row's end only changes the fill; the cells are written when something needs
  // them.
  if (to == columns_) {
    grid.FillFrom(from, blank);
    return;
  }
  grid.FillTo(to);
  FillCells(grid.Cells() + from, to - from, CellBits(blank));
}

void CellSurface::InsertCells(int row, int col, int count, const Cell& blank) {
  if (row < 0 || row >= rows_ || col < 0 || col >= columns_ || count <= 0) return;
  const int n = std::min(count, columns_ - col);
  GridRow& grid = Writable(row, columns_);
  Cell* cells = grid.Cells();
  std::memmove(static_cast<void*>(cells + col + n), cells + col,
               sizeof(Cell) * static_cast<std::size_t>(columns_ - col - n));
  if (char16_t* const units = grid.Units.get()) {
    std::move_backward(units + col, units + columns_ - n, units + columns_);
  }
  FillCells(cells + col, n, CellBits(blank));
}

void CellSurface::DeleteCells(int row, int col, int count, const Cell& blank) {
  if (row < 0 || row >= rows_ || col < 0 || col >= columns_ || count <= 0) return;
  const int n = std::min(count, columns_ - col);
  GridRow& grid = Writable(row, columns_);
  Cell* cells = grid.Cells();
  std::memmove(static_cast<void*>(cells + col), cells + col + n,
               sizeof(Cell) * static_cast<std::size_t>(columns_ - col - n));
  if (char16_t* const units = grid.Units.get()) {
    std::move(units + col + n, units + columns_, units + col);
  }
  grid.FillFrom(columns_ - n, blank);
}

void CellSurface::PushRegionTop(int bottom) {
  if (bottom == rows_) {
    ScrollWholeScreen();
    return;
  }
  // Rows below the region stay; the history's row takes the region's last place.
  GridRow* const lost = screen_[0];
  // The row pushed out was saved above, as this overwrites its place. With `bottom` at 1 nothing
  // moves.
  std::memmove(screen_, screen_ + 1, sizeof(screen_[0]) * static_cast<std::size_t>(bottom - 1));
  GridRow* fresh = store_.Fit(history_.Push(lost), columns_);
  // The returned row may have had another width as a history line. Its cells and Ready are stale
  // until ScrollUp fills it.
  fresh->Width = static_cast<std::uint16_t>(columns_);
  screen_[static_cast<std::size_t>(bottom - 1)] = fresh;
}

void CellSurface::ScrollUp(int top, int bottom, int count, const Cell& blank, bool keep) {
  top = std::max(top, 0);
  bottom = std::min(bottom, rows_);
  if (top >= bottom || count <= 0) return;
  const int n = std::min(count, bottom - top);
  if (keep && top == 0 && !alternate_) {
    // Rows go out one at a time from the top, so they enter the history in reading order.
    for (int i = 0; i < n; ++i) PushRegionTop(bottom);
  } else {
    // With top 2, bottom 10 and count 3, rows 5 to 9 move to 2 to 6, and the three rows that left
    // are reused as 7 to 9, blanked below.
    std::rotate(screen_ + top, screen_ + top + n, screen_ + bottom);
  }
  for (int r = bottom - n; r < bottom; ++r) screen_[static_cast<std::size_t>(r)]->FillFrom(0, blank);
  MarkDirtyRows(top, bottom);
}

void CellSurface::ScrollDown(int top, int bottom, int count, const Cell& blank) {
  top = std::max(top, 0);
  bottom = std::min(bottom, rows_);
  if (top >= bottom || count <= 0) return;
  const int n = std::min(count, bottom - top);
  // With top 2, bottom 10 and count 3, rows 2 to 6 move to 5 to 9, and the old 7 to 9 come round
  // to 2 to 4 to be blanked.
  std::rotate(screen_ + top, screen_ + bottom - n, screen_ + bottom);
  for (int r = top; r < top + n; ++r) screen_[static_cast<std::size_t>(r)]->FillFrom(0, blank);
  MarkDirtyRows(top, bottom);
}

void CellSurface::UseAlternateScreen(bool on, const Cell& blank) {
  if (on == alternate_) return;
  if (!otherMade_) {
    // `blank` matters only this first time; later switches show the alternate screen as it was
    // left.
    for (int r = 0; r < rows_; ++r) other_[static_cast<std::size_t>(r)] = store_.Take(columns_, blank);
    otherMade_ = true;
  }
  std::swap_ranges(screen_, screen_ + rows_, other_.begin());
  // TakeDirtyRows resets Ready only in the rows on show, so a row coming back may carry a count
  // from before it was put aside.
  for (int r = 0; r < rows_; ++r) screen_[static_cast<std::size_t>(r)]->Ready = 0;
  alternate_ = on;
  MarkDirtyRows(0, rows_);
}

void CellSurface::Recolour(const ColourMap& text, const ColourMap& back) {
  if (text.empty() && back.empty()) return;
  const auto recolour = [&text, &back](GridRow& row) {
    Cell* cells = row.Cells();
    // Cells from Filled on hold old values that are not shown, so the fill stands for them and is
    // mapped once below. Filled can exceed Width after the screen was made narrower.
    for (int c = 0; c < std::min<int>(row.Filled, row.Width); ++c) {
      cells[c].Text = Mapped(text, cells[c].Text);
      cells[c].Back = Mapped(back, cells[c].Back);
    }
    row.Fill.Text = Mapped(text, row.Fill.Text);
    row.Fill.Back = Mapped(back, row.Fill.Back);
  };
  for (int r = 0; r < rows_; ++r) recolour(*screen_[static_cast<std::size_t>(r)]);
  if (otherMade_) {
    for (int r = 0; r < rows_; ++r) recolour(*other_[static_cast<std::size_t>(r)]);
  }
  // The history hands its lines out read-only; they are this grid's own rows.
  for (std::uint64_t line = history_.FirstLine(); line < history_.Pushed(); ++line) {
    recolour(const_cast<GridRow&>(history_.Line(line)));
  }
  MarkDirtyRows(0, rows_);
}

void CellSurface::Resize(int columns, int rows, int pushed, int pulled, const Cell& blank) {
  columns = std::clamp(columns, 1, MaxColumns);
  rows = std::clamp(rows, 1, MaxRows);
  if (columns == columns_ && rows == rows_ && pushed <= 0 && pulled <= 0) return;
  // A screen's rows, brought to the new size. On the main screen its top `pushed`
  // rows go to the history and `pulled` lines come back from it above what is left;
  // the alternate screen keeps its top rows.
  const auto remake = [&](GridRow** rowsOf, bool main) {
    std::vector<GridRow*> kept;
    kept.reserve(static_cast<std::size_t>(std::max(rows, rows_)) + static_cast<std::size_t>(std::max(pulled, 0)));
    const int drop = main ? std::clamp(pushed, 0, rows_) : 0;
    for (int r = 0; r < drop; ++r) {
      GridRow* row = rowsOf[static_cast<std::size_t>(r)];
      row->Settle();
      // What the history hands back (its oldest line, a spare, or with no history
      // the row itself) is no one's now.
      store_.Give(history_.Push(row));
    }
    if (main && pulled > 0) {
      for (GridRow* row : history_.PopNewest(pulled)) kept.push_back(row);
    }
    for (int r = drop; r < rows_; ++r) kept.push_back(rowsOf[static_cast<std::size_t>(r)]);
    while (static_cast<int>(kept.size()) > rows) {
      store_.Give(kept.back());
      kept.pop_back();
    }
    while (static_cast<int>(kept.size()) < rows) kept.push_back(store_.Take(columns, blank));
    for (int r = 0; r < rows; ++r) {
      GridRow* row = kept[static_cast<std::size_t>(r)];
      row->Settle();
      if (row->Capacity < columns) {
        GridRow* wider = store_.Take(columns, blank);
        wider->Settle();
        std::memcpy(static_cast<void*>(wider->Cells()), row->Cells(), sizeof(Cell) * row->Width);
        wider->CopyClustersOf(*row);
        wider->Width = row->Width;
        store_.Give(row);
        row = wider;
      }
      const int old = row->Width;
      row->Width = static_cast<std::uint16_t>(columns);
      if (columns > old) row->FillFrom(old, blank);
      row->Ready = 0;
      rowsOf[static_cast<std::size_t>(r)] = row;
    }
  };
  // The screen's rows back at the start of the ring, with room for the new number.
  RewindRing(screen_);
  remake(alternate_ ? other_.data() : screen_, true);
  if (otherMade_) remake(alternate_ ? screen_ : other_.data(), false);
  columns_ = columns;
  rows_ = rows;
  screenHeight_ = rows_ * unitHeight_;
  PointPastTheScreenAtTheSink();
  std::fill(dirty_.begin(), dirty_.end(), false);
  allDirty_ = false;
  anyDirty_ = false;
  MarkDirtyRows(0, rows_);
  if (onResize_) onResize_();
}
