#pragma once
// The screen as the user sees it: 80 by 25 cells of glyph byte, colours, font flags
// and inversion. Drawing fills cells; a view paints the changed rows later. Each row
// is reached through a pointer, so that scrolling moves pointers, not cells.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "History.h"
#include "Surface.h"

enum FontFlag : std::uint8_t { FontBold = 1, FontItalic = 2, FontUnderline = 4 };
constexpr std::uint8_t FontFlags = FontBold | FontItalic | FontUnderline;
// What a cell holds when it is not a Windows-1252 byte: a character of its row's
// clusters, which may be the left half of a wide one or the right.
enum CellFlag : std::uint8_t { CellCluster = 8, CellWideLeft = 16, CellWideRight = 32 };

// Eight bytes, so that writing a cell is one store.
struct alignas(8) Cell {
  std::uint8_t Glyph = ' ';
  std::uint8_t Flags : 7 = 0;  // FontFlag and CellFlag bits
  bool Inverted : 1 = false;
  Color Text{};
  Color Back{};

  // Inverting a cell complements every pixel it shows.
  Color ShownText() const { return Inverted ? Text.Inverted() : Text; }
  Color ShownBack() const { return Inverted ? Back.Inverted() : Back; }
  friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(sizeof(Cell) == 8 && offsetof(Cell, Glyph) == 0 &&
              std::endian::native == std::endian::little);

// A cell as one 64-bit value, its glyph in the low byte, and back.
inline std::uint64_t CellBits(const Cell& cell) {
  std::uint64_t bits;
  std::memcpy(&bits, &cell, sizeof bits);
  return bits;
}
inline void StoreCell(Cell* at, std::uint64_t bits) {
  std::memcpy(static_cast<void*>(at), &bits, sizeof bits);
}
// `n` cells set to one value: eight a step, which become four 16-byte stores.
inline void FillCells(Cell* at, int n, std::uint64_t bits) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    for (int k = 0; k < 8; ++k) StoreCell(at + i + k, bits);
  }
  for (; i < n; ++i) StoreCell(at + i, bits);
}

// A row's cells, and the clusters of those that hold one, made when the row first
// gets one: a session in Windows-1252 never does. Rows move between the screen and
// the history by pointer, never by copying cells. Each row starts a cache line, so
// that what a short line writes into a reused row (the fill, its first cells) takes
// as few lines as it can: the receive path scrolled 2 to 3 % faster with a history.
struct alignas(64) GridRow {
  static constexpr int Columns = 80;
  // The cells from Filled on show Fill, which is written into them only when
  // something writes or reads there (FillTo, Settle). A scroll's new bottom row is
  // such a fill to the row's end, and with a full history the row it lands in is the
  // oldest line, long out of the caches: writing all 80 cells there at once made
  // scrolling with a history about 7 % slower than without; a short line now leaves
  // the screen with only its first cache lines written.
  std::uint8_t Filled = Columns;
  Cell Fill{};
  std::array<Cell, Columns> Cells{};
  std::unique_ptr<std::array<Cluster, Columns>> Clusters;

  // Writes the fill into the cells before `to` that still wait for it.
  void FillTo(int to) {
    const int from = Filled;
    if (to <= from) return;
    FillCells(Cells.data() + from, to - from, CellBits(Fill));
    Filled = static_cast<std::uint8_t>(to);
  }
  // Writes every cell still waiting for the fill: whatever reads Cells needs this
  // first. It changes no cell's look, so readers of a const row may call it.
  void Settle() {
    if (Filled < Columns) [[unlikely]] FillTo(Columns);
  }
};

class CellSurface final : public Surface {
 public:
  static constexpr int Columns = GridRow::Columns;
  static constexpr int Rows = 25;
  using RowCells = std::array<Cell, Columns>;
  using RowClusters = std::array<Cluster, Columns>;
  using RowSet = std::bitset<Rows>;

  // Cell sizes are brought into 1 to MaxCellSize pixels.
  CellSurface(int cellWidth, int cellHeight);

  int CellWidth() const { return cellWidth_; }
  int CellHeight() const { return cellHeight_; }
  // Reading settles the row (GridRow::Settle).
  const Cell& At(int col, int row) const { return Row(row)[col]; }
  const RowCells& Row(int row) const {
    rows_[row]->Settle();
    return rows_[row]->Cells;
  }
  // The characters a cell shows, as Unicode (CellText.h).
  std::u32string CellCharacters(int col, int row) const;
  // The glyph bytes of one row, for tests and diagnostics.
  std::string RowText(int row) const;

  // Rows that left the top of the screen in scrolls of the whole screen.
  const History& Scrollback() const { return history_; }
  History& Scrollback() { return history_; }
  // Lines by absolute number (History): those of the history, then the screen's rows
  // from ScreenLine() on. `line` must lie from FirstLine() to ScreenLine() + Rows - 1.
  std::uint64_t FirstLine() const { return history_.FirstLine(); }
  std::uint64_t ScreenLine() const { return history_.Pushed(); }
  const GridRow& LineRow(std::uint64_t line) const {
    const std::uint64_t screen = history_.Pushed();
    if (line < screen) return history_.Line(line);
    GridRow& row = *rows_[line - screen];
    row.Settle();
    return row;
  }
  std::uint8_t CurrentFlags() const { return pen_.Flags; }
  int BeepCount() const { return beeps_; }

  // Called once when a clean surface gets its first change, so a view can schedule
  // one repaint for any number of changes.
  void SetChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }
  void SetBeepHandler(std::function<void()> handler) { onBeep_ = std::move(handler); }
  // Rows changed since the last call; clears the record.
  RowSet TakeDirtyRows();

  // Surface
  void TextOut(int x, int y, const std::uint8_t* text, int count) override;
  void CharacterOut(int x, int y, const Cluster& cluster, int width) override;
  void InvertRect(int x, int y, int width, int height) override;
  void ScrollRect(int dy, const PixelRect& scroll, const PixelRect& clip,
                  PixelRect* update) override;
  void SetOpaque(bool opaque) override { opaque_ = opaque; }
  void SetTextColor(Color c) override { pen_.Text = c; }
  void SetBkColor(Color c) override { pen_.Back = c; }
  Color GetTextColor() const override { return pen_.Text; }
  Color GetBkColor() const override { return pen_.Back; }
  void SetForeColor(Color c) override { foreColor_ = c; }
  void SetBackColor(Color c) override;
  void Clear() override;
  void SetBold(bool on) override { SetFlag(FontBold, on); }
  void SetItalic(bool on) override { SetFlag(FontItalic, on); }
  void SetUnderline(bool on) override { SetFlag(FontUnderline, on); }
  bool GetBold() const override { return pen_.Flags & FontBold; }
  bool GetItalic() const override { return pen_.Flags & FontItalic; }
  bool GetUnderline() const override { return pen_.Flags & FontUnderline; }
  TextSize TextSizeOfM() const override {
    return {static_cast<float>(cellWidth_), static_cast<float>(cellHeight_)};
  }
  void Beep() override;
  // Nothing is drawn while the window is minimized, and the repaint on restoring it
  // redraws every cell: the top row takes the model's characters, in the plain
  // colours (the model names one attribute a cell, not the fonts and colours a
  // repaint would draw it in after the cells before it), and the grid scrolls as
  // ScrollRect scrolls the whole screen, so the line reaches the history.
  void RowLeftUndrawn(const std::uint8_t* text, const Cluster* clusters, int count) override;

 private:
  void SetFlag(std::uint8_t flag, bool on) {
    pen_.Flags = on ? (pen_.Flags | flag) : (pen_.Flags & ~flag);
  }
  // Text arrives mostly one character at a time into a row already marked.
  void MarkDirty(int row) {
    if (dirty_[static_cast<std::size_t>(row)]) [[likely]] return;
    dirty_[static_cast<std::size_t>(row)] = true;
    NoteChange();
  }
  // Rows from..to-1: rows moved or filled, so none of them is ready (ready_) either.
  void MarkDirtyRows(int from, int to) {
    if (from >= to) return;
    std::fill(dirty_.begin() + from, dirty_.begin() + to, true);
    std::fill(ready_.begin() + from, ready_.begin() + to, std::uint8_t{0});
    NoteChange();
  }
  void NoteChange() {
    if (anyDirty_) return;
    anyDirty_ = true;
    if (onChange_) onChange_();
  }
  // The top row to the history, every other row up one, a row from the history at
  // the bottom: its cells are stale until the caller draws the new bottom row.
  void ScrollWholeScreen() {
    GridRow* const lost = rows_[0];
    std::memmove(rows_.data(), rows_.data() + 1, sizeof(rows_[0]) * (Rows - 1));
    rows_[Rows - 1] = history_.Push(lost);
  }
  // Marks the row dirty and writes the fill into its cells through `col`: the
  // first sixteen, all that a short line needs, or else the whole row.
  [[gnu::noinline]] void MakeReady(int row, int col);
  void WriteRun(GridRow& row, int col, const std::uint8_t* text, int n) const;
  [[gnu::noinline]] void WriteKeepingBack(GridRow& row, int col, const std::uint8_t* text, int n) const;
  // Pixel edge to the number of whole rows above it, within 0..Rows.
  int RowAbove(std::int32_t y) const {
    if (y <= 0) return 0;
    if (y >= screenHeight_) return Rows;
    return static_cast<int>(CellIndex(static_cast<unsigned>(y), rowReciprocal_));
  }

  static constexpr int MaxCellSize = 4096;
  // The cell a pixel of the screen lies in, pixel / size, as a multiply by a
  // rounded-up reciprocal: text output, one call per received character, is too
  // frequent for a division, and a table lookup lay on its critical path. Exact
  // while pixel * size < 2^32, which holds for pixels on a screen of cells of at
  // most MaxCellSize.
  static std::uint64_t Reciprocal(int size) {
    return (std::uint64_t{1} << 32) / static_cast<unsigned>(size) + 1;
  }
  static unsigned CellIndex(unsigned pixel, std::uint64_t reciprocal) {
    // Never overflows: pixel < 2^32 and reciprocal <= 2^32 + 1. Past the screen the
    // result is not exact, but it is not below the true quotient either, so it stays
    // past the screen.
    return static_cast<unsigned>((std::uint64_t{pixel} * reciprocal) >> 32);
  }

  int cellWidth_;
  int cellHeight_;
  int screenHeight_;
  std::uint64_t colReciprocal_;
  std::uint64_t rowReciprocal_;
  // The rows the screen starts with. A scroll of the whole screen hands its top row
  // to the history and takes another in its place, so later rows may live there.
  std::array<GridRow, Rows> cells_{};
  // The cells shown in each row: a scroll moves these pointers, not cells.
  std::array<GridRow*, Rows> rows_{};
  History history_;
  // One flag a row rather than a bit, so that marking is a byte test.
  std::array<bool, Rows> dirty_{};
  // For each row on the screen, the columns before which a printed character is
  // only a store: the row is marked dirty and its cells there are written
  // (GridRow::Filled). A single test for both, on the path of every character.
  std::array<std::uint8_t, Rows> ready_{};
  bool anyDirty_ = false;
  bool opaque_ = true;
  // What text output writes into a cell besides its glyph: the colours and font
  // flags in force. Its glyph stays 0, so a character is or-ed in.
  Cell pen_{0, 0, false, {}, {255, 255, 255}};
  Color foreColor_{};
  Color backColor_{255, 255, 255};
  int beeps_ = 0;
  std::function<void()> onChange_;
  std::function<void()> onBeep_;
};

// Inline: text output comes once per received character, and callers that know
// the surface is this one can then skip the virtual call.
inline void CellSurface::TextOut(int x, int y, const std::uint8_t* text, int count) {
  // Positions off the screen give cells past the last ones (negative ones wrap to
  // large unsigned values) and are clipped there.
  const unsigned row = CellIndex(static_cast<unsigned>(y), rowReciprocal_);
  const unsigned col = CellIndex(static_cast<unsigned>(x), colReciprocal_);
  if (count <= 0 || row >= Rows || col >= Columns) return;
  if (opaque_ && count == 1) [[likely]] {
    // What the terminal sends for every printed character.
    if (col >= ready_[row]) [[unlikely]] MakeReady(static_cast<int>(row), static_cast<int>(col));
    StoreCell(rows_[row]->Cells.data() + col, CellBits(pen_) | *text);
    return;
  }
  GridRow& grid = *rows_[row];
  const int n = std::min(count, Columns - static_cast<int>(col));
  if (opaque_) {
    WriteRun(grid, static_cast<int>(col), text, n);
    // It may have left cells waiting for a fill.
    ready_[row] = 0;
  } else {
    WriteKeepingBack(grid, static_cast<int>(col), text, n);
  }
  MarkDirty(static_cast<int>(row));
}
