/*
 * Checks a grid of character cells that is drawn on in pixel coordinates, and the mapping between
 * single bytes and Unicode. Most surface tests use cells of 8 by 16 pixels, draw through Write,
 * and read the result back with At or RowText. Drawing also marks rows dirty, and TakeDirtyRows
 * both returns and empties that set, so a test that looks at it first takes what its own setup
 * left there. The mapping tests keep no state and walk the byte values.
 */
#include <gtest/gtest.h>

#include <QChar>
#include <limits>

#include "CellSurface.h"
#include "Cp1252.h"

namespace {

// Turns a cell position into pixels for 8 by 16 cells, so it fits only surfaces built with that
// size: column 78, row 0 becomes x 624, y 0.
void Write(CellSurface& s, int col, int row, const std::string& text) {
  s.TextOut(col * 8, row * 16, reinterpret_cast<const std::uint8_t*>(text.data()),
            static_cast<int>(text.size()));
}

TEST(CellSurface, TextIsClippedAtTheRightEdge) {
  CellSurface s(8, 16);
  // Two cells are left on the row, so "c" and "d" are dropped rather than wrapped to row 1.
  Write(s, 78, 0, "abcd");
  EXPECT_EQ(s.At(78, 0).Glyph, 'a');
  EXPECT_EQ(s.At(79, 0).Glyph, 'b');
  EXPECT_EQ(s.At(0, 1).Glyph, ' ');
  // The last row is 24; row 25 starts at y 400, the first pixel below the screen.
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
  // Clearing underline must leave bold set, hence the exact comparison of the flags below.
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
    for (int col = 0; col < CellSurface::Columns; ++col) {
      // The first, middle and last pixel across the cell: for width 7 and column 2, these are 14,
      // 17 and 20.
      for (const int x : {col * w, col * w + w / 2, col * w + w - 1}) {
        for (int row = 0; row < CellSurface::Rows; ++row) {
          for (const int y : {row * h, row * h + h - 1}) {
            s.TextOut(x, y, &glyph, 1);
            ASSERT_EQ(s.At(col, row).Glyph, 'x') << w << "x" << h << " at " << x << "," << y;
            const std::uint8_t blank = ' ';
            // Blanks the cell again, so that a glyph that landed in a wrong cell is what the sweep
            // after the loops finds.
            s.TextOut(col * w, row * h, &blank, 1);
          }
        }
      }
    }
    for (int row = 0; row < CellSurface::Rows; ++row) ASSERT_EQ(s.RowText(row), std::string(80, ' '));
    // Just past each edge, and far off the screen both ways, nothing is drawn.
    const int width = CellSurface::Columns * w;
    const int height = CellSurface::Rows * h;
    const int big = std::numeric_limits<int>::max();
    const int small = std::numeric_limits<int>::min();
    for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {width, 0}, {0, height}, {big, 0},
                               {0, big}, {small, 0}, {0, small}, {big, big}, {small, small}}) {
      s.TextOut(x, y, &glyph, 1);
      // Text that starts off the screen is dropped whole: from x -1 the "b" must not turn up in
      // column 0.
      s.TextOut(x, y, reinterpret_cast<const std::uint8_t*>("abc"), 3);
    }
    for (int row = 0; row < CellSurface::Rows; ++row) ASSERT_EQ(s.RowText(row), std::string(80, ' '));
  }
}

TEST(CellSurface, InvertingTwiceRestores) {
  CellSurface s(8, 16);
  // The arguments are left, top, width and height, so this covers exactly cell (1, 1).
  s.InvertRect(8, 16, 8, 16);
  EXPECT_TRUE(s.At(1, 1).Inverted);
  EXPECT_FALSE(s.At(0, 1).Inverted);
  EXPECT_FALSE(s.At(2, 1).Inverted);
  s.InvertRect(8, 16, 8, 16);
  EXPECT_FALSE(s.At(1, 1).Inverted);
}

TEST(CellSurface, ScrollMovesRowsInsideTheClipOnly) {
  CellSurface s(8, 16);
  for (int r = 0; r < 25; ++r) Write(s, 0, r, std::string(1, static_cast<char>('A' + r)));
  s.TakeDirtyRows();
  const PixelRect region{0, 5 * 16, 640, 400};
  PixelRect update{};
  // Up by one row within rows 5 to 24: row 5 held "F" and now holds "G", and row 24 is uncovered
  // and handed back in update.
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
  s.TakeDirtyRows();
  Write(s, 0, 0, "a");
  Write(s, 0, 3, "b");
  // The second write adds its row to the set without a new call, as the first has not been
  // collected yet; taking the rows arms the handler again.
  EXPECT_EQ(notes, 1);
  EXPECT_EQ(s.TakeDirtyRows().count(), 2u);
  Write(s, 0, 0, "c");
  EXPECT_EQ(notes, 2);
}

TEST(CellSurface, SettingTheBackgroundClearsToIt) {
  CellSurface s(8, 16);
  Write(s, 0, 0, "x");
  s.SetForeColor({0, 0, 0});
  s.SetBackColor({224, 224, 224});
  EXPECT_EQ(s.At(0, 0).Glyph, ' ');
  EXPECT_EQ(s.At(0, 0).Back, (Color{224, 224, 224}));
}

TEST(Cp1252, LettersAreTheUnicodeLettersOfTheCharacterSet) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    // QChar is the independent judge. Control positions are left out because they map to pictures,
    // as byte 1 does, and U+25A1 marks positions with no character.
    const bool expected = b >= 32 && b != 127 && QChar(cp1252::ToUnicode(byte)).isLetter() &&
                          cp1252::ToUnicode(byte) != u'\u25A1';
    EXPECT_EQ(cp1252::IsLetter(byte), expected) << "byte " << b;
  }
  EXPECT_TRUE(cp1252::IsLetter('A'));
  EXPECT_FALSE(cp1252::IsLetter('0'));
  EXPECT_TRUE(cp1252::IsLetter(0xE9));   // é
  EXPECT_FALSE(cp1252::IsLetter(0xD7));  // ×
}

TEST(Cp1252, RoundTripsEveryDefinedPosition) {
  for (int b = 32; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    if (b == 127 || cp1252::ToUnicode(byte) == u'\u25A1') continue;
    EXPECT_EQ(cp1252::FromUnicode(cp1252::ToUnicode(byte)), b);
  }
  EXPECT_EQ(cp1252::ToUnicode(0x80), u'\u20AC');
  EXPECT_EQ(cp1252::FromUnicode(u'\u20AC'), 0x80);
  // A character outside the set gives -1, which no byte value can equal.
  EXPECT_EQ(cp1252::FromUnicode(u'\u4E2D'), -1);
  EXPECT_EQ(cp1252::ToUnicode(1), u'\u263A');
}

}  // namespace
