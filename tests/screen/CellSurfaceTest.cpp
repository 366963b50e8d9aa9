#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "CellSurface.h"
#include "CellText.h"

namespace {

// Turns a column and row into pixels of 8 by 16 cells, so it suits surfaces constructed with that
// size. The length is passed separately, so no terminating zero is drawn.
void Write(CellSurface& s, int col, int row, const std::string& text) {
  s.TextOut(col * 8, row * 16, reinterpret_cast<const std::uint8_t*>(text.data()),
            static_cast<int>(text.size()));
}

TEST(CellSurface, TextIsClippedAtTheRightEdge) {
  CellSurface s(8, 16);
  // Two of the four characters fit in columns 78 and 79. The rest must be dropped, not wrapped,
  // which is why column 0 of row 1 is read too.
  Write(s, 78, 0, "abcd");
  EXPECT_EQ(s.At(78, 0).Glyph, 'a');
  EXPECT_EQ(s.At(79, 0).Glyph, 'b');
  EXPECT_EQ(s.At(0, 1).Glyph, ' ');
  // Row 25 begins at y = 400, just below the last row, 24. Neither this text nor the empty one
  // after it may touch the first cell.
  Write(s, 0, 25, "off screen");
  Write(s, 0, 0, "");
  EXPECT_EQ(s.At(0, 0).Glyph, ' ');
}

TEST(CellSurface, TextTakesTheColoursAndFlagsInForce) {
  CellSurface s(8, 16);
  s.SetTextColor({1, 2, 3});
  s.SetBkColor({4, 5, 6});
  s.SetBold(true);
  s.SetUnderline(true);
  // Clearing the underline must leave the bold bit alone, so the flags are compared whole with
  // FontBold.
  s.SetUnderline(false);
  Write(s, 2, 3, "x");
  const Cell& c = s.At(2, 3);
  EXPECT_EQ(c.Text, (Color{1, 2, 3}));
  EXPECT_EQ(c.Back, (Color{4, 5, 6}));
  EXPECT_EQ(c.Flags, FontBold);
}

// Pixels are mapped to cells without dividing: every pixel of every cell, for cell
// sizes that are not powers of two and the largest allowed, lands in its own cell,
// and no pixel off the screen lands in any.
TEST(CellSurface, EveryPixelOfACellAddressesThatCell) {
  for (const auto& [w, h] : {std::pair{7, 15}, {8, 16}, {9, 17}, {1, 1}, {4096, 4095}}) {
    CellSurface s(w, h);
    const std::uint8_t glyph = 'x';
    for (int col = 0; col < CellSurface::DefaultColumns; ++col) {
      // The first, middle and last pixel of the column: for w = 7 and column 2 these are 14, 17
      // and 20, and 21 would already be column 3.
      for (const int x : {col * w, col * w + w / 2, col * w + w - 1}) {
        for (int row = 0; row < CellSurface::DefaultRows; ++row) {
          for (const int y : {row * h, row * h + h - 1}) {
            s.TextOut(x, y, &glyph, 1);
            ASSERT_EQ(s.At(col, row).Glyph, 'x') << w << "x" << h << " at " << x << "," << y;
            // The glyph is wiped before the next sample, which would otherwise pass on the one
            // left behind. A glyph that landed in a wrong cell is not wiped and shows in the row
            // check after the loops.
            const std::uint8_t blank = ' ';
            s.TextOut(col * w, row * h, &blank, 1);
          }
        }
      }
    }
    for (int row = 0; row < CellSurface::DefaultRows; ++row) ASSERT_EQ(s.RowText(row), std::string(80, ' '));
    // Just past each edge, and far off the screen both ways, nothing is drawn.
    const int width = CellSurface::DefaultColumns * w;
    const int height = CellSurface::DefaultRows * h;
    const int big = std::numeric_limits<int>::max();
    const int small = std::numeric_limits<int>::min();
    // The extreme integers are there for the arithmetic: an overflow or a wrapped product could
    // bring a far coordinate back onto the screen.
    for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {width, 0}, {0, height}, {big, 0},
                               {0, big}, {small, 0}, {0, small}, {big, big}, {small, small}}) {
      s.TextOut(x, y, &glyph, 1);
      // A run starting at x = -1 is dropped whole, although its later characters would reach
      // visible columns.
      s.TextOut(x, y, reinterpret_cast<const std::uint8_t*>("abc"), 3);
    }
    for (int row = 0; row < CellSurface::DefaultRows; ++row) ASSERT_EQ(s.RowText(row), std::string(80, ' '));
  }
}

// A terminal that knows its cells prints into a row by cells (StartPrinting) or draws
// a cluster at a cell (ClusterOut): what shows is what TextOut and CharacterOut at the
// cells' pixels show, in colour, flags, characters and changed rows, over a row written
// through or one still waiting for its fill.
TEST(CellSurface, DrawingByCellsShowsWhatDrawingByPixelsShows) {
  const Cluster han{U'\u4e2d', {}};
  const Cluster accented{U'e', {U'\u0301', 0}};
  const struct {
    const char* name;
    std::function<void(CellSurface&)> pen;
  } pens[] = {
      {"plain", [](CellSurface&) {}},
      {"bold in colour",
       [](CellSurface& s) {
         s.SetBold(true);
         s.SetTextColor({1, 2, 3});
         s.SetBkColor({4, 5, 6});
       }},
  };
  for (const bool waiting : {false, true}) {
    for (const auto& pen : pens) {
      SCOPED_TRACE(std::string(pen.name) + (waiting ? ", a row waiting for its fill" : ""));
      CellSurface byPixels(8, 16);
      CellSurface byCells(8, 16);
      for (CellSurface* s : {&byPixels, &byCells}) {
        if (waiting) s->ScrollScreenUp();
        s->TakeDirtyRows();
        pen.pen(*s);
      }
      const std::uint8_t q = 'q';
      byPixels.TextOut(3 * 8, 24 * 16, &q, 1);
      byPixels.CharacterOut(4 * 8, 24 * 16, accented, 1);
      byPixels.CharacterOut(5 * 8, 24 * 16, han, 2);
      byPixels.CharacterOut(78 * 8, 24 * 16, han, 2);
      byPixels.CharacterOut(10 * 8, 2 * 16, han, 2);
      CellSurface::RowPrinter printer;
      ASSERT_TRUE(byCells.StartPrinting(24, 80, printer));
      printer.Byte(3, q);
      printer.PutCluster(4, accented, 1);
      printer.PutCluster(5, han, 2);
      printer.PutCluster(78, han, 2);
      byCells.ClusterOut(10, 2, han, 2);
      EXPECT_EQ(byCells.TakeDirtyRows(), byPixels.TakeDirtyRows());
      for (const int row : {2, 24}) {
        for (int col = 0; col < 80; ++col) {
          SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(col));
          EXPECT_EQ(byCells.At(col, row), byPixels.At(col, row));
          EXPECT_EQ(byCells.CellCharacters(col, row), byPixels.CellCharacters(col, row));
        }
      }
    }
  }
  // Where it cannot print by cells it says so and changes nothing: the Surface calls
  // take the text there.
  CellSurface s(8, 16);
  s.TakeDirtyRows();
  CellSurface::RowPrinter printer;
  EXPECT_FALSE(s.StartPrinting(25, 80, printer));
  EXPECT_FALSE(s.StartPrinting(-1, 80, printer));
  EXPECT_FALSE(s.StartPrinting(0, 81, printer));
  s.SetOpaque(false);
  EXPECT_FALSE(s.StartPrinting(0, 80, printer));
  EXPECT_FALSE(s.TakeDirtyRows().any());
  // A cluster off the screen is dropped, as CharacterOut drops it.
  s.ClusterOut(80, 0, han, 1);
  s.ClusterOut(0, 25, han, 1);
  EXPECT_FALSE(s.TakeDirtyRows().any());
}

TEST(CellSurface, InvertingTwiceRestores) {
  CellSurface s(8, 16);
  // InvertRect takes a left, a top, a width and a height, so this is the single cell (1, 1).
  // PixelRect, by contrast, holds right and bottom edges.
  s.InvertRect(8, 16, 8, 16);
  EXPECT_TRUE(s.At(1, 1).Inverted);
  EXPECT_FALSE(s.At(0, 1).Inverted);
  EXPECT_FALSE(s.At(2, 1).Inverted);
  s.InvertRect(8, 16, 8, 16);
  EXPECT_FALSE(s.At(1, 1).Inverted);
}

TEST(CellSurface, ScrollMovesRowsInsideTheClipOnly) {
  CellSurface s(8, 16);
  // Rows 0 to 24 get the letters A to Y, so a row's first letter tells where it came from.
  for (int r = 0; r < 25; ++r) Write(s, 0, r, std::string(1, static_cast<char>('A' + r)));
  // Drops the marks left by the filling writes; without this row 4 would still count as dirty
  // below.
  s.TakeDirtyRows();
  const PixelRect region{0, 5 * 16, 640, 400};
  PixelRect update{};
  // Moves rows 5 to 24 up by one: F is lost, G arrives in row 5 and Y in row 23. The strip
  // uncovered at the bottom, y 384 to 400, comes back in update.
  s.ScrollRect(-16, region, region, &update);
  EXPECT_EQ(s.RowText(4)[0], 'E');  // above the region: kept
  EXPECT_EQ(s.RowText(5)[0], 'G');
  EXPECT_EQ(s.RowText(23)[0], 'Y');
  EXPECT_EQ(update, (PixelRect{0, 24 * 16, 640, 400}));
  const auto dirty = s.TakeDirtyRows();
  EXPECT_FALSE(dirty.test(4));
  EXPECT_TRUE(dirty.test(5));
  EXPECT_TRUE(dirty.test(24));
}

TEST(CellSurface, OneChangeNotificationUntilTheDirtyRowsAreTaken) {
  CellSurface s(8, 16);
  int notes = 0;
  s.SetChangeHandler([&] { ++notes; });
  // Starts from an empty set of dirty rows, so the first write notifies and the second, finding a
  // row already pending, stays silent.
  s.TakeDirtyRows();
  Write(s, 0, 0, "a");
  Write(s, 0, 3, "b");
  EXPECT_EQ(notes, 1);
  EXPECT_EQ(s.TakeDirtyRows().count(), 2u);
  Write(s, 0, 0, "c");
  EXPECT_EQ(notes, 2);
}

// A blank to the end of a row (a scroll's new row, an erase) is written into the
// cells only when something later writes or reads there. Whatever comes after it,
// the row must read as if the blank had been written at once.
TEST(CellSurface, ABlankToTheRowEndLooksWrittenToEveryLaterWriteAndRead) {
  const Color red{200, 0, 0};
  const Color white{255, 255, 255};
  const std::string dots(80, '.');
  // Dots, not spaces: a new surface already holds spaces, so a fill that got lost would go
  // unnoticed.
  const auto blank = [&](CellSurface& s) { Write(s, 0, 1, dots); };
  struct Case {
    const char* name;
    std::function<void(CellSurface&)> act;
    std::string row;  // row 1's glyphs afterwards
    std::function<void(CellSurface&)> check = nullptr;
  };
  const Case cases[] = {
      {"a character far into it",
       [&](CellSurface& s) { blank(s); Write(s, 40, 1, "a"); },
       std::string(40, '.') + "a" + std::string(39, '.')},
      {"characters in its first cells, then one far beyond",
       [&](CellSurface& s) { blank(s); Write(s, 3, 1, "a"); Write(s, 70, 1, "b"); },
       "...a" + std::string(66, '.') + "b" + std::string(9, '.')},
      {"from a column, over text, then a character in it",
       [&](CellSurface& s) {
         Write(s, 0, 1, "abcdefghijklmnopqrst");
         // Covers k to t from column 10 on. The X then lands two cells into the fill, and a to j
         // before it must survive.
         Write(s, 10, 1, std::string(70, '-'));
         Write(s, 12, 1, "X");
       },
       "abcdefghij--X" + std::string(67, '-')},
      {"a second blank from a column inside the first",
       [&](CellSurface& s) { blank(s); Write(s, 5, 1, std::string(75, '-')); Write(s, 2, 1, "x"); },
       "..x.." + std::string(75, '-')},
      {"a run of differing characters in it",
       [&](CellSurface& s) { blank(s); Write(s, 30, 1, "xyz"); },
       std::string(30, '.') + "xyz" + std::string(47, '.')},
      {"a run of one character ending inside it",
       [&](CellSurface& s) { blank(s); Write(s, 20, 1, "yyyyy"); },
       std::string(20, '.') + "yyyyy" + std::string(55, '.')},
      {"transparent text keeps its background",
       [&](CellSurface& s) {
         s.SetBkColor(red);
         blank(s);
         // The colour changes while the fill may still be owed. Cells 50 and 51 must show the red
         // in force when the fill was made, not this white.
         s.SetBkColor(white);
         s.SetOpaque(false);
         Write(s, 50, 1, "t");
       },
       std::string(50, '.') + "t" + std::string(29, '.'),
       [&](CellSurface& s) {
         EXPECT_EQ(s.At(50, 1).Back, red);
         EXPECT_EQ(s.At(51, 1).Back, red);
       }},
      {"inverting its last cells",
       [&](CellSurface& s) { blank(s); s.InvertRect(70 * 8, 16, 10 * 8, 16); },
       dots,
       [&](CellSurface& s) {
         EXPECT_FALSE(s.At(69, 1).Inverted);
         EXPECT_TRUE(s.At(70, 1).Inverted);
         EXPECT_TRUE(s.At(79, 1).Inverted);
       }},
      {"a wide character in it",
       [&](CellSurface& s) { blank(s); s.CharacterOut(60 * 8, 16, Cluster{U'\u4e2d', {}}, 2); },
       std::string(60, '.') + std::string(2, '\0') + std::string(18, '.'),
       [&](CellSurface& s) {
         // RowText gives a zero byte for both halves of the wide character, so the character
         // itself is read through CellCharacters. Column 62 is the first one past it.
         EXPECT_TRUE(s.At(60, 1).Flags & CellWideLeft);
         EXPECT_EQ(s.CellCharacters(60, 1), U"\u4e2d");
         EXPECT_EQ(s.CellCharacters(62, 1), U".");
       }},
      {"a character after the changed rows were taken: the row is changed again",
       [&](CellSurface& s) { blank(s); s.TakeDirtyRows(); Write(s, 45, 1, "q"); },
       std::string(45, '.') + "q" + std::string(34, '.'),
       [&](CellSurface& s) { EXPECT_TRUE(s.TakeDirtyRows().test(1)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellSurface s(8, 16);
    c.act(s);
    // Runs before RowText, so that its reads are the first to meet the row as act left it.
    if (c.check) c.check(s);
    EXPECT_EQ(s.RowText(1), c.row);
  }
}

// A row scrolled into the history before its blank was written keeps the blank there.
TEST(CellSurface, ARowScrolledOffBeforeItsBlankIsWrittenKeepsItInTheHistory) {
  CellSurface s(8, 16);
  s.SetBkColor({0, 0, 200});
  Write(s, 0, 0, std::string(80, ' '));
  // Overwrites two cells of the fill, leaving columns 2 to 79 possibly still owed when the row
  // scrolls off.
  Write(s, 0, 0, "ab");
  PixelRect update{};
  const PixelRect screen{0, 0, 640, 400};
  s.ScrollRect(-16, screen, screen, &update);
  ASSERT_EQ(s.ScreenLine(), 1u);
  const GridRow& line = s.LineRow(0);
  EXPECT_EQ(line.Cells()[1].Glyph, 'b');
  EXPECT_EQ(line.Cells()[2].Glyph, ' ');
  EXPECT_EQ(line.Cells()[79].Glyph, ' ');
  EXPECT_EQ(line.Cells()[79].Back, (Color{0, 0, 200}));
}

// Shown larger or smaller, the cells are addressed in the pixels they were made with:
// what the classic terminal computes stays as it was.
TEST(CellSurface, ShownAtAnotherSizeItKeepsItsPixelUnit) {
  CellSurface s(8, 16);
  s.SetCellSize(13, 27);
  EXPECT_EQ(s.CellWidth(), 13);
  EXPECT_EQ(s.CellHeight(), 27);
  EXPECT_EQ(s.TextSizeOfM().Width, 8);
  EXPECT_EQ(s.TextSizeOfM().Height, 16);
  // Pixel (632, 384) is cell (79, 24) in the original 8 by 16 unit; divided by the shown 13 by 27
  // it would be cell (48, 14).
  Write(s, 79, 24, "z");
  EXPECT_EQ(s.At(79, 24).Glyph, 'z');
  s.InvertRect(8, 16, 8, 16);
  EXPECT_TRUE(s.At(1, 1).Inverted);
  EXPECT_FALSE(s.At(2, 2).Inverted);
  const PixelRect region{0, 16, 640, 400};
  // The update rectangle is optional: null is passed when the uncovered strip is of no interest.
  s.ScrollRect(-16, region, region, nullptr);
  EXPECT_EQ(s.At(79, 23).Glyph, 'z');
}

// A new scheme: every cell of the screen, of the alternate screen and of the history,
// and every blank still owed to a row, takes its colours through the maps, the text's
// and the background's apart; other colours stay.
TEST(CellSurface, RecolouringReachesEveryCellThatHoldsAColourOfTheMap) {
  const Color oldText{0, 0, 0}, oldBack{255, 255, 255}, other{1, 2, 3};
  const Color newText{224, 224, 224}, newBack{31, 31, 31};
  CellSurface s(8, 16);
  const Cell blank{' ', 0, false, oldText, oldBack};
  s.Resize(80, 24, 0, 0, blank);
  // Leaves a fill across the row; the three characters put on it cover columns 0 to 2, so column
  // 79 later tests the part that may still be owed.
  s.BlankCells(0, 0, 80, blank);
  const Cell pen{0, 0, false, oldText, oldBack};
  const Cell odd{0, 0, false, other, oldText};
  s.PutBytes(0, 0, reinterpret_cast<const std::uint8_t*>("ab"), 2, pen);
  s.PutBytes(2, 0, reinterpret_cast<const std::uint8_t*>("c"), 1, odd);
  s.ScrollUp(0, 24, 1, blank, true);
  s.UseAlternateScreen(true, blank);
  s.PutBytes(0, 3, reinterpret_cast<const std::uint8_t*>("x"), 1, pen);
  // The two maps send oldBack to different colours, so using the text's map for a background would
  // give 224 grey instead of 31.
  s.Recolour({{oldText, newText}, {oldBack, newText}}, {{oldBack, newBack}, {oldText, newText}});
  const GridRow& history = s.LineRow(0);
  EXPECT_EQ(history.Cells()[0].Text, newText);
  EXPECT_EQ(history.Cells()[0].Back, newBack);
  EXPECT_EQ(history.Cells()[2].Text, other);
  EXPECT_EQ(history.Cells()[2].Back, newText);
  EXPECT_EQ(history.Cells()[79].Back, newBack);
  EXPECT_EQ(s.At(0, 3).Text, newText);
  EXPECT_EQ(s.At(79, 23).Back, newBack);
  s.UseAlternateScreen(false, blank);
  // This screen was hidden behind the alternate one while the colours were replaced.
  EXPECT_EQ(s.At(40, 10).Back, newBack);
}

// A row keeps most clusters in 16 bits, an emoji in the units of its two cells, and
// spills the rest (with marks, one cell wide from beyond the Basic Multilingual Plane):
// every kind reads back as it was written, one cell wide on row 0 and two on row 1,
// through rewrites, cells moved by inserts and deletes, a widening and a scroll into
// the history, and the spilled room stays bounded however often a row's clusters are
// replaced. A plain model of what each cell shows is the reference.
TEST(CellSurface, EveryClusterReadsBackAsWrittenAndSpillingStaysBounded) {
  const Cluster kinds[] = {
      {U'\u4e2d', {}},          {U'\u00e9', {}},          {U'\U0001F600', {}},
      {U'e', {U'\u0301', 0}},   {U'\u4e2d', {U'\u0301', U'\u0308'}},
      {U'\U0001D400', {U'\u0301', 0}}, {U'\ue000', {}}, {U'\uffff', {}},
      {U'\ud7ff', {}},          {U'\uff21', {}},          {U'\U0010FFFF', {}},
      {U'\U00020000', {}},      {U'\U0001F600', {U'\U0001F3FB', 0}},
  };
  const int columns = 80;
  CellSurface s(8, 16);
  const Cell blank{' ', 0, false, {}, {255, 255, 255}};
  const Cell pen{0, 0, false, {}, {255, 255, 255}};
  std::vector<std::u32string> shown[2];
  const auto check = [&](int row, const std::string& after) {
    for (int c = 0; c < static_cast<int>(shown[row].size()); ++c) {
      ASSERT_EQ(s.CellCharacters(c, row), shown[row][static_cast<std::size_t>(c)])
          << "row " << row << ", column " << c << " after " << after;
    }
  };
  const auto text = [](const Cluster& k) {
    std::u32string t(1, k.Ch);
    for (char32_t m : k.Marks) {
      if (m) t.push_back(m);
    }
    return t;
  };
  std::uint32_t state = 7;
  const auto next = [&state](std::uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  // Row 1 moves by pairs of cells, so that no wide character is cut in half: that
  // is the emulation's to see to.
  for (const int row : {0, 1}) {
    const int width = row + 1;
    std::vector<std::u32string>& cells = shown[row];
    cells.assign(columns, U" ");
    for (int step = 0; step < 20000; ++step) {
      const int col = width * static_cast<int>(next(columns / width));
      const int count = width * (1 + static_cast<int>(next(4)));
      const auto fill = [&](int from, int to) {
        for (int c = from; c < std::min(columns, to); ++c) cells[static_cast<std::size_t>(c)] = U" ";
      };
      switch (next(8)) {
        case 0: {
          const std::uint8_t b[2] = {static_cast<std::uint8_t>('a' + next(26)), 'z'};
          s.PutBytes(col, row, b, width, pen);
          for (int k = 0; k < width; ++k) cells[static_cast<std::size_t>(col + k)] = std::u32string(1, b[k]);
          break;
        }
        case 1:
          s.InsertCells(row, col, count, blank);
          cells.insert(cells.begin() + col, static_cast<std::size_t>(count), U" ");
          cells.resize(columns);
          break;
        case 2:
          s.DeleteCells(row, col, count, blank);
          cells.erase(cells.begin() + col, cells.begin() + std::min(columns, col + count));
          cells.resize(columns, U" ");
          break;
        case 3:
          s.BlankCells(row, col, col + count, blank);
          fill(col, col + count);
          break;
        default: {
          const Cluster& k = kinds[next(std::size(kinds))];
          s.PutCluster(col, row, k, width, pen);
          cells[static_cast<std::size_t>(col)] = text(k);
          if (width == 2) cells[static_cast<std::size_t>(col) + 1] = U"";
          break;
        }
      }
      if (step % 97 == 0) check(row, "step " + std::to_string(step));
      ASSERT_LE(s.ScreenRow(row).SpillRoom, 2 * columns + 2) << "step " << step;
    }
    check(row, "the last step");
  }
  // Wider: the rows' cells and clusters move into rows with room for them.
  s.Resize(200, 25, 0, 0, blank);
  for (auto& cells : shown) cells.resize(200, U" ");
  check(0, "widening");
  check(1, "widening");
  // Scrolled off, the lines keep them; the rows coming back hold none.
  s.ScrollUp(0, 25, 25, blank, true);
  for (int row : {0, 1}) {
    for (int c = 0; c < 200; ++c) {
      std::u32string kept;
      AppendCellCharacters(s.LineRow(static_cast<std::uint64_t>(row)), c, kept);
      ASSERT_EQ(kept, shown[row][static_cast<std::size_t>(c)]) << "column " << c << " of line " << row;
    }
  }
  for (auto& cells : shown) std::fill(cells.begin(), cells.end(), U" ");
  check(0, "the scroll");
  check(1, "the scroll");
}

TEST(CellSurface, SettingTheBackgroundClearsToIt) {
  CellSurface s(8, 16);
  Write(s, 0, 0, "x");
  s.SetForeColor({0, 0, 0});
  // Unlike SetBkColor, which the cases above call without losing text, this erases what is on the
  // screen.
  s.SetBackColor({224, 224, 224});
  EXPECT_EQ(s.At(0, 0).Glyph, ' ');
  EXPECT_EQ(s.At(0, 0).Back, (Color{224, 224, 224}));
}

}  // namespace
