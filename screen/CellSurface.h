#pragma once
// The screen as the user sees it: cells of glyph byte, colours, font flags and
// inversion, 80 by 25 unless an emulation resizes it. Drawing fills cells; a view
// paints the changed rows later. Each row is reached through a pointer, so that
// scrolling moves pointers, not cells.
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
#include "RowStore.h"
#include "Surface.h"

// Strikethrough is the xterm emulation's alone; the classic terminal has no way to it.
enum FontFlag : std::uint8_t { FontBold = 1, FontItalic = 2, FontUnderline = 4, FontStrike = 64 };
constexpr std::uint8_t FontFlags = FontBold | FontItalic | FontUnderline | FontStrike;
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

// A row of cells, and the clusters of those that hold one, kept when the row first
// gets one: a session in Windows-1252 never does. The cells follow the row in memory
// (RowStore makes rows with room for `Capacity` of them), so reaching a cell costs no
// more than if they were a member array. Rows move between the screen and the history
// by pointer, never by copying cells. Each row starts a cache line, so that what a
// short line writes into a reused row (the fill, its first cells) takes as few lines
// as it can: the receive path scrolled 2 to 3 % faster with a history.
struct alignas(64) GridRow {
  // Cells shown, and room for cells; a history line keeps the width it had on screen.
  std::uint16_t Width = 0;
  std::uint16_t Capacity = 0;
  // The cells from Filled on show Fill, which is written into them only when
  // something writes or reads there (FillTo, Settle). A scroll's new bottom row is
  // such a fill to the row's end, and with a full history the row it lands in is the
  // oldest line, long out of the caches: writing all its cells there at once made
  // scrolling with a history about 7 % slower than without; a short line now leaves
  // the screen with only its first cache lines written.
  std::uint16_t Filled = 0;
  // On the screen: the columns before which a printed character is only a store, the
  // row being marked changed and its cells there written (Filled). A single test for
  // both, on the path of every character; 0 until the grid makes it so.
  std::uint16_t Ready = 0;
  std::uint32_t Slab = 0;  // RowStore's
  // Spilled clusters in use, and room for them (see Units).
  std::uint16_t Spilled = 0;
  std::uint16_t SpillRoom = 0;
  Cell Fill{};
  // A cluster a cell, in 16 bits: nearly every one is a character of the Basic
  // Multilingual Plane without marks, which stands for itself. A wide character beyond
  // that plane without marks (an emoji) takes its two cells' units as UTF-16 does, the
  // right half's unit being its own otherwise unused one. Any other cluster (with marks,
  // or one cell wide from beyond the plane) is kept whole in Spill and named by
  // SpillUnit + its place there. Surrogates are never characters here: UTF-8 carries
  // none. A full history of UTF-8 text held 9.8 MB of 12-byte clusters before, these
  // 1.8 MB.
  std::unique_ptr<char16_t[]> Units;  // Capacity of them, or none
  std::unique_ptr<Cluster[]> Spill;   // SpillRoom of them

  static constexpr char32_t HighUnit = 0xD800;  // up to the low ones: a pair's first
  static constexpr char32_t SpillUnit = 0xDC00;
  static constexpr int MaxSpilled = 0x400;  // the widest row's cells
  static constexpr bool IsSurrogate(char32_t unit) { return unit - HighUnit < 0x800; }

  Cell* Cells() { return reinterpret_cast<Cell*>(this + 1); }
  const Cell* Cells() const { return reinterpret_cast<const Cell*>(this + 1); }
  bool HasClusters() const { return Units != nullptr; }
  // The cluster of a cell that shows one (CellCluster, not a right half); the row has
  // clusters.
  Cluster ClusterAt(int col) const {
    const char32_t unit = Units[static_cast<std::size_t>(col)];
    if (!IsSurrogate(unit)) [[likely]] return Cluster{unit};
    return SurrogateAt(col);
  }
  // A cell's cluster, and with `wide` its right half's (Ch 0): a character alone, as
  // printing gives it, or any cluster. The row has clusters (MakeClusters).
  void SetCharacter(int col, char32_t ch, bool wide) {
    if (ch < HighUnit) [[likely]] {
      char16_t* const units = Units.get() + col;
      units[0] = static_cast<char16_t>(ch);
      if (wide) units[1] = 0;
    } else {
      SetRare(col, Cluster{ch}, wide);
    }
  }
  void SetCluster(int col, const Cluster& cluster, bool wide) {
    if (cluster.Ch < HighUnit && (cluster.Marks[0] | cluster.Marks[1]) == 0) [[likely]] {
      SetCharacter(col, cluster.Ch, wide);
    } else {
      SetRare(col, cluster, wide);
    }
  }
  char16_t* MakeClusters() {
    if (!Units) [[unlikely]] Units = std::make_unique<char16_t[]>(Capacity);
    return Units.get();
  }
  // Drops the clusters and their memory: the row's cells hold none.
  void DropClusters() {
    Units.reset();
    Spill.reset();
    Spilled = SpillRoom = 0;
  }
  // The clusters of `other`'s cells, copied into this row's, which has room for them.
  void CopyClustersOf(const GridRow& other);

  // Writes the fill into the cells before `to` that still wait for it.
  void FillTo(int to) {
    const int from = Filled;
    if (to <= from) return;
    FillCells(Cells() + from, to - from, CellBits(Fill));
    Filled = static_cast<std::uint16_t>(to);
  }
  // Writes every cell still waiting for the fill: whatever reads Cells needs this
  // first. It changes no cell's look, so readers of a const row may call it.
  void Settle() {
    if (Filled < Width) [[unlikely]] FillTo(Width);
  }
  // Every cell shows `fill` from `col` to the row's end.
  void FillFrom(int col, const Cell& fill) {
    FillTo(col);
    Fill = fill;
    Filled = static_cast<std::uint16_t>(col);
    if (Ready > Filled) Ready = Filled;
  }

 private:
  // What SetCluster leaves to the rare cases: the cluster beyond the plane, from the
  // surrogates up, or with marks.
  [[gnu::noinline]] void SetRare(int col, const Cluster& cluster, bool wide);
  Cluster SurrogateAt(int col) const;
  // Room for one more spilled cluster: those no cell names any more, left by what
  // replaced their cells, go first. Only a row that spills pays for the look.
  void MakeSpillRoom();
};
static_assert(sizeof(GridRow) == 64, "the cells start on the cache line after the row's own");

class CellSurface final : public Surface {
 public:
  // The classic screen, and every screen until it is resized.
  static constexpr int DefaultColumns = 80;
  static constexpr int DefaultRows = 25;
  static constexpr int MaxColumns = RowStore::MaxColumns;
  static constexpr int MaxRows = 512;
  using RowSet = std::bitset<MaxRows>;

  // Cell sizes are brought into 1 to MaxCellSize pixels. The size given here is also
  // the unit of the pixels the Surface calls take, for good: the classic terminal works
  // out its positions, its scroll region and their rounding in that unit, so showing
  // the cells larger or smaller (SetCellSize) changes nothing it computes.
  CellSurface(int cellWidth, int cellHeight);
  ~CellSurface() override;

  // The size the cells are shown at, in pixels.
  int CellWidth() const { return shownWidth_; }
  int CellHeight() const { return shownHeight_; }
  void SetCellSize(int width, int height) {
    shownWidth_ = std::clamp(width, 1, MaxCellSize);
    shownHeight_ = std::clamp(height, 1, MaxCellSize);
  }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  // Reading settles the row (GridRow::Settle).
  const Cell& At(int col, int row) const { return Row(row)[col]; }
  // A cell's flags, read without writing the fill a row still owes (At does): a
  // printed character looks at its neighbours' this way.
  std::uint8_t FlagsAt(int col, int row) const {
    const GridRow& grid = *screen_[row];
    return col < grid.Filled ? grid.Cells()[col].Flags : grid.Fill.Flags;
  }
  const Cell* Row(int row) const {
    GridRow& grid = *screen_[row];
    grid.Settle();
    return grid.Cells();
  }
  const GridRow& ScreenRow(int row) const { return LineRow(ScreenLine() + static_cast<unsigned>(row)); }
  // The characters a cell shows, as Unicode (CellText.h).
  std::u32string CellCharacters(int col, int row) const;
  // The glyph bytes of one row, for tests and diagnostics.
  std::string RowText(int row) const;

  // Rows that left the top of the screen in scrolls of the whole screen.
  const History& Scrollback() const { return history_; }
  History& Scrollback() { return history_; }
  // Lines by absolute number (History): those of the history, then the screen's rows
  // from ScreenLine() on. `line` must lie from FirstLine() to ScreenLine() + Rows() - 1.
  std::uint64_t FirstLine() const { return history_.FirstLine(); }
  std::uint64_t ScreenLine() const { return history_.Pushed(); }
  const GridRow& LineRow(std::uint64_t line) const {
    const std::uint64_t screen = history_.Pushed();
    if (line < screen) return history_.Line(line);
    GridRow& row = *screen_[line - screen];
    row.Settle();
    return row;
  }
  std::uint8_t CurrentFlags() const { return pen_.Flags; }
  int BeepCount() const { return beeps_; }

  // Called once when a clean surface gets its first change, so a view can schedule
  // one repaint for any number of changes.
  void SetChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }
  void SetBeepHandler(std::function<void()> handler) { onBeep_ = std::move(handler); }
  // Called after the screen changed its number of columns or rows.
  void SetResizeHandler(std::function<void()> handler) { onResize_ = std::move(handler); }
  // Rows changed since the last call; clears the record.
  RowSet TakeDirtyRows();

  // Surface
  void TextOut(int x, int y, const std::uint8_t* text, int count) override;
  void CharacterOut(int x, int y, const Cluster& cluster, int width) override;
  // CharacterOut at cell (col, row), for a terminal that knows where its cells are:
  // no pixel to turn into a cell, and no virtual call.
  inline void ClusterOut(int col, int row, const Cluster& cluster, int width);
  // A screen row that a terminal prints a run of characters into, a cell at a time,
  // as TextOut and CharacterOut of one character each at that cell would draw them:
  // the row is marked changed and written through once, before, and the pen cannot
  // change meanwhile. Other calls may draw into the row between these.
  class RowPrinter {
   public:
    void Byte(int col, std::uint8_t b) const { StoreCell(cells_ + col, pen_ | b); }
    // A cell's flags as they stand: the row is written through.
    std::uint8_t Flags(int col) const { return cells_[col].Flags; }
    void PutCluster(int col, const Cluster& cluster, int width) {
      const bool wide = width == 2;
      StoreClusterCells(cells_ + col, pen_, wide);
      Units();
      row_->SetCluster(col, cluster, wide);
    }
    // The cluster of a character alone, as PutCluster writes it.
    void PutCharacter(int col, char32_t ch, bool wide) {
      StoreClusterCells(cells_ + col, pen_, wide);
      char16_t* const units = Units() + col;
      if (ch < GridRow::HighUnit) [[likely]] {
        units[0] = static_cast<char16_t>(ch);
        if (wide) units[1] = 0;
      } else {
        row_->SetCharacter(col, ch, wide);
      }
    }

   private:
    friend class CellSurface;
    // Made on the first cluster: a row of bytes alone keeps none.
    char16_t* Units() {
      if (!units_) [[unlikely]] units_ = row_->MakeClusters();
      return units_;
    }
    GridRow* row_ = nullptr;
    Cell* cells_ = nullptr;
    char16_t* units_ = nullptr;
    std::uint64_t pen_ = 0;
  };
  // Makes `printer` print into screen row `row`, for characters from column 0 to
  // columns - 1 (a wide one ending there). False, with nothing done, when the screen
  // has fewer rows or columns, or text is transparent: the Surface calls draw then.
  bool StartPrinting(int row, int columns, RowPrinter& printer) {
    return opaque_ && StartPrinting(row, columns, pen_, printer);
  }
  // The same in `pen` (whose glyph is 0), as PutBytes and PutCluster write in one, for
  // an emulation that addresses cells itself: transparency is no concern then.
  bool StartPrinting(int row, int columns, const Cell& pen, RowPrinter& printer) {
    if (static_cast<unsigned>(row) >= static_cast<unsigned>(rows_) || columns > columns_) {
      return false;
    }
    GridRow& grid = *screen_[row];
    MarkDirty(row);
    // Every cell shows the fill, a scroll's new row the usual one: what the row spilled
    // before is no one's, and need not be looked for when it spills again.
    if (grid.Filled == 0) grid.Spilled = 0;
    grid.Settle();
    // Marked, and written through: TextOut there is only a store now.
    grid.Ready = grid.Filled;
    printer.row_ = &grid;
    printer.cells_ = grid.Cells();
    printer.units_ = grid.Units.get();
    printer.pen_ = CellBits(pen);
    return true;
  }
  // The pen in force for a printer of StartPrinting's first form again, once colours or
  // fonts changed and nothing else did: false, and `printer` to be dropped, when text
  // is transparent now.
  bool TakePen(RowPrinter& printer) const {
    printer.pen_ = CellBits(pen_);
    return opaque_;
  }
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
    return {static_cast<float>(unitWidth_), static_cast<float>(unitHeight_)};
  }
  void Beep() override;
  // Nothing is drawn while the window is minimized, and the repaint on restoring it
  // redraws every cell: the top row takes the model's characters, in the plain
  // colours (the model names one attribute a cell, not the fonts and colours a
  // repaint would draw it in after the cells before it), and the grid scrolls as
  // ScrollRect scrolls the whole screen, so the line reaches the history.
  void RowLeftUndrawn(const std::uint8_t* text, const Cluster* clusters, int count) override;

  // Text output of `count` characters from cell (col, row), opaque, in the pen in
  // force, as TextOut draws them, for a terminal that knows it draws on this grid and
  // where its cells are: printed text, where TextOut has a blank run in mind too.
  void TextRun(int col, int row, const std::uint8_t* text, int count) {
    PutText(col, row, text, count, pen_);
  }
  // What a terminal's scroll of the whole screen by a row draws, as ScrollRect and a
  // row of spaces (SpaceRun) draw it: the top row to the history, a row of spaces in
  // the pen in force at the bottom.
  void ScrollScreenUp() {
    // The pen's glyph is 0.
    ScrollWholeScreen();
    GridRow& fresh = *screen_[rows_ - 1];
    StoreCell(&fresh.Fill, CellBits(pen_) | ' ');
    fresh.Filled = 0;
    MarkDirtyRows(0, rows_);
  }
  // Lines printed at the start of the bottom row, the whole screen scrolled up after
  // each: for each of `count` lines, what TextRun(0, Rows() - 1, text, lengths[k]) and
  // ScrollScreenUp() draw, the next line's text `apart` bytes after the end of this
  // one's. A terminal's lines, a scroll every few bytes: one loop, the pen and the
  // screen's rows held in it.
  void PrintLinesScrolling(const std::uint8_t* text, const std::uint8_t* lengths, std::size_t count,
                           std::size_t apart) {
    Cell blank = pen_;
    blank.Glyph = ' ';
    PrintLinesScrolling(text, lengths, count, apart, pen_, blank);
  }
  // The same as PutBytes(0, Rows() - 1, text, lengths[k], pen) and ScrollScreenUp(blank)
  // draw it, for an emulation that addresses cells itself.
  void PrintLinesScrolling(const std::uint8_t* text, const std::uint8_t* lengths, std::size_t count,
                           std::size_t apart, const Cell& pen, const Cell& blank);
  // The same with a blank of the caller's: the main screen only, whose top row the
  // history keeps.
  void ScrollScreenUp(const Cell& blank) {
    ScrollWholeScreen();
    screen_[rows_ - 1]->FillFrom(0, blank);
    MarkDirtyRows(0, rows_);
  }
  // Text output of `count` spaces from cell (col, row), as TextOut would draw them.
  void SpaceRun(int col, int row, int count) {
    Cell blank = pen_;
    blank.Glyph = ' ';
    BlankCells(row, col, col + count, blank);
  }

  // The grid by cells, for an emulation that addresses cells itself. Positions are
  // on the screen; runs are clipped at the row's end. A `pen` is a cell whose glyph
  // is 0: each byte written is or-ed into it. None of these looks after wide
  // characters cut in half: the emulation does.
  // Bytes as Windows-1252 characters, from (col, row) on.
  void PutBytes(int col, int row, const std::uint8_t* bytes, int count, const Cell& pen) {
    PutText(col, row, bytes, count, pen);
  }
  // A character with its marks, in one cell or, wide, in two.
  void PutCluster(int col, int row, const Cluster& cluster, int width, const Cell& pen);
  // Cells from..to-1 of a row become `blank`.
  void BlankCells(int row, int from, int to, const Cell& blank);
  // Cells from col on move right by count (the last ones drop off the row), or left
  // (the row's end fills with `blank`).
  void InsertCells(int row, int col, int count, const Cell& blank);
  void DeleteCells(int row, int col, int count, const Cell& blank);
  // Rows top..bottom-1 move up (ScrollUp) or down by count; the rows uncovered are
  // `blank`. With `keep`, on the main screen, a region at the top sends the rows that
  // leave it to the history, as xterm saves lines.
  void ScrollUp(int top, int bottom, int count, const Cell& blank, bool keep);
  void ScrollDown(int top, int bottom, int count, const Cell& blank);
  // The alternate screen, blank the first time and kept apart from the main screen;
  // its rows never go into the history.
  void UseAlternateScreen(bool on, const Cell& blank);
  bool OnAlternateScreen() const { return alternate_; }
  // Every cell of both screens and of the history, and every row's blank, takes its
  // text colour through `text` and its background through `back`: a change of colour
  // scheme in an emulation that writes its colours into the cells, so that what is
  // already there follows it.
  void Recolour(const ColourMap& text, const ColourMap& back);
  // Makes the screen `columns` by `rows` (brought into 1 to MaxColumns and MaxRows).
  // `pushed` rows at the top go to the history first; then, from the history,
  // `pulled` of its newest lines come back above the screen's rows (main screen
  // only); rows are then dropped or added (blank) at the bottom. Each row keeps its
  // cells; new cells are blank. Lines are never reflowed.
  void Resize(int columns, int rows, int pushed, int pulled, const Cell& blank);

 private:
  void SetFlag(std::uint8_t flag, bool on) {
    pen_.Flags = on ? (pen_.Flags | flag) : (pen_.Flags & ~flag);
  }
  // Text arrives mostly one character at a time into a row already marked.
  void MarkDirty(int row) {
    if (dirty_[static_cast<std::size_t>(row)] || allDirty_) [[likely]] return;
    dirty_[static_cast<std::size_t>(row)] = true;
    NoteChange();
  }
  // Rows from..to-1, moved or filled. A row's Ready stays true where it moves: every
  // row it may move to is marked here. The whole screen, what every scroll of it
  // changes, is one mark.
  void MarkDirtyRows(int from, int to) {
    if (from >= to) return;
    if (from == 0 && to == rows_) {
      allDirty_ = true;
    } else {
      std::fill(dirty_.begin() + from, dirty_.begin() + to, true);
    }
    NoteChange();
  }
  void NoteChange() {
    if (anyDirty_) return;
    anyDirty_ = true;
    if (onChange_) onChange_();
  }
  // The top row to the history, every other row up one, a row from the history at
  // the bottom: its cells are stale until the caller draws the new bottom row. The
  // screen's rows move by one place in ring_, not by copying their pointers.
  void ScrollWholeScreen() { screen_ = ScrollWholeScreen(screen_); }
  // The same for a caller that holds screen_ in `screen`: where screen_ moves to.
  GridRow** ScrollWholeScreen(GridRow** screen) {
    GridRow* const lost = screen[0];
    if (screen == ring_.data() + MaxRows) [[unlikely]] screen = RewindRing(screen);
    ++screen;
    screen[MaxRows - 1] = &sink_;
    GridRow* fresh = history_.Push(lost);
    if (fresh->Capacity < columns_) [[unlikely]] fresh = store_.Fit(fresh, columns_);
    fresh->Width = static_cast<std::uint16_t>(columns_);
    fresh->Ready = 0;
    screen[rows_ - 1] = fresh;
    return screen;
  }
  // Moves the screen's rows, from `screen` (screen_, or where a caller holding it has
  // moved it), back to the start of ring_, the sink after them: the new screen_.
  GridRow** RewindRing(GridRow** screen);
  // Rows top..bottom-1 of the main screen up by one, the top one to the history.
  void PushRegionTop(int bottom);
  GridRow& Writable(int row, int upTo);
  // Printed text into a row: the fill is written only into the cells the text leaves
  // between, never under it; the row stays ready up to what is written. Inline: the
  // text between controls, often a few characters, comes this way.
  void PutText(int col, int row, const std::uint8_t* text, int count, const Cell& pen) {
    if (static_cast<unsigned>(row) >= static_cast<unsigned>(rows_) ||
        static_cast<unsigned>(col) >= static_cast<unsigned>(columns_) || count <= 0) {
      return;
    }
    const int n = std::min(count, columns_ - col);
    MarkDirty(row);
    GridRow& grid = *screen_[static_cast<std::size_t>(row)];
    const int filled = grid.Filled;
    if (col > filled) grid.FillTo(col);
    const std::uint64_t bits = CellBits(pen);
    Cell* cells = grid.Cells() + col;
    for (int i = 0; i < n; ++i) StoreCell(cells + i, bits | text[i]);
    // Marked, and written up to Filled: printing there is only a store now.
    const auto reach = static_cast<std::uint16_t>(std::max(filled, col + n));
    grid.Filled = reach;
    grid.Ready = reach;
  }
  // A cluster's cell, or both cells of a wide one, in the pen's colours and fonts (a
  // cell's bits, glyph ignored): the cell's kind goes into its flags, which are the low
  // seven bits of the second byte. The row's units are the caller's to write.
  static void StoreClusterCells(Cell* cells, std::uint64_t pen, bool wide) {
    const std::uint64_t bits = pen & ~std::uint64_t{0xFF};
    const auto flagged = [bits](std::uint8_t flags) { return bits | std::uint64_t{flags} << 8; };
    if (wide) {
      StoreCell(cells, flagged(CellCluster | CellWideLeft));
      StoreCell(cells + 1, flagged(CellCluster | CellWideRight));
    } else {
      StoreCell(cells, flagged(CellCluster));
    }
  }
  // Those cells and their clusters, the right half's Ch 0.
  static void StoreCluster(GridRow& row, int col, std::uint64_t pen, const Cluster& cluster,
                           bool wide) {
    StoreClusterCells(row.Cells() + col, pen, wide);
    row.MakeClusters();
    row.SetCluster(col, cluster, wide);
  }
  // Marks the row dirty and writes the fill into its cells through `col`: the
  // first sixteen, all that a short line needs, or else the whole row.
  [[gnu::noinline]] void MakeReady(int row, int col);
  // Text output of other than one opaque character.
  void TextOutRun(unsigned row, unsigned col, const std::uint8_t* text, int count);
  // Screen rows from rows_ on: the sink, a row without cells or ready columns.
  void PointPastTheScreenAtTheSink();
  void WriteRun(GridRow& row, int col, const std::uint8_t* text, int n) const;
  // A cluster into a row made ready through its cells; `keepBack` keeps their backgrounds.
  [[gnu::always_inline]] inline void WriteCluster(GridRow& grid, int col, const Cluster& cluster,
                                                 int width, const Cell& pen, bool keepBack) const;
  [[gnu::noinline]] void WriteKeepingBack(GridRow& row, int col, const std::uint8_t* text, int n) const;
  // Pixel edge to the number of whole rows above it, within 0..rows_.
  int RowAbove(std::int32_t y) const {
    if (y <= 0) return 0;
    if (y >= screenHeight_) return rows_;
    return static_cast<int>(CellIndex(static_cast<unsigned>(y), rowReciprocal_));
  }
  Cell PlainBlank() const { return Cell{' ', 0, false, foreColor_, backColor_}; }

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

  // What screen_ holds past the screen's rows, so that text output needs no test of
  // the row against the screen's height before it reads the row's Ready.
  GridRow sink_{};
  // The Surface calls' pixel unit, and the size cells are shown at.
  int unitWidth_;
  int unitHeight_;
  int shownWidth_;
  int shownHeight_;
  int columns_ = DefaultColumns;
  int rows_ = DefaultRows;
  int screenHeight_;
  std::uint64_t colReciprocal_;
  std::uint64_t rowReciprocal_;
  // Before the history, which gives rows back to it when it goes.
  RowStore store_;
  History history_;
  // The cells shown in each row: screen_[r] for row r, a window of MaxRows entries
  // into ring_ (the sink past the screen's rows). A scroll of the whole screen moves
  // the window by one, a rotation within a region moves pointers, never cells.
  std::array<GridRow*, 2 * MaxRows> ring_{};
  GridRow** screen_ = ring_.data();
  // The other screen's rows while one is shown: the main screen's while the
  // alternate one is, and the other way round (none until first used).
  std::array<GridRow*, MaxRows> other_{};
  bool alternate_ = false;
  bool otherMade_ = false;

  // One flag a row rather than a bit, so that marking is a byte test.
  std::array<bool, MaxRows> dirty_{};
  // Every row changed, as a scroll of the whole screen leaves them.
  bool allDirty_ = false;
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
  std::function<void()> onResize_;
};

// Inline: text output comes once per received character, and callers that know
// the surface is this one can then skip the virtual call.
inline void CellSurface::TextOut(int x, int y, const std::uint8_t* text, int count) {
  // Positions off the screen give cells past the last ones (negative ones wrap to
  // large unsigned values): rows there show the sink, and no row has ready columns
  // past its width, so the rest sees to them.
  const unsigned row = CellIndex(static_cast<unsigned>(y), rowReciprocal_);
  const unsigned col = CellIndex(static_cast<unsigned>(x), colReciprocal_);
  if (opaque_ && count == 1 && row < MaxRows) [[likely]] {
    // What the terminal sends for every printed character.
    GridRow& grid = *screen_[row];
    if (col >= grid.Ready) [[unlikely]] {
      if (row >= static_cast<unsigned>(rows_) || col >= static_cast<unsigned>(columns_)) return;
      MakeReady(static_cast<int>(row), static_cast<int>(col));
    }
    StoreCell(grid.Cells() + col, CellBits(pen_) | *text);
    return;
  }
  TextOutRun(row, col, text, count);
}

inline void CellSurface::ClusterOut(int col, int row, const Cluster& cluster, int width) {
  if (static_cast<unsigned>(row) >= static_cast<unsigned>(rows_) ||
      static_cast<unsigned>(col) >= static_cast<unsigned>(columns_)) {
    return;
  }
  GridRow& grid = *screen_[row];
  grid.Settle();
  MarkDirty(row);
  WriteCluster(grid, col, cluster, width, pen_, !opaque_);
}

inline void CellSurface::WriteCluster(GridRow& grid, int col, const Cluster& cluster, int width,
                                      const Cell& pen, bool keepBack) const {
  const bool wide = width == 2 && col + 1 < columns_;
  Cell* const cells = grid.Cells() + col;
  if (!keepBack) [[likely]] {
    StoreCluster(grid, col, CellBits(pen), cluster, wide);
    return;
  }
  const Color backs[2] = {cells[0].Back, wide ? cells[1].Back : Color{}};
  StoreCluster(grid, col, CellBits(pen), cluster, wide);
  cells[0].Back = backs[0];
  if (wide) cells[1].Back = backs[1];
}
