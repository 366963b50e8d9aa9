// Erasing: blanks drawn in the attributes in force, recorded as plain cells.
#include <gtest/gtest.h>

#include "Colors.h"
#include "FilledScreen.h"
#include "TerminalRig.h"

// Runs the erase operations on a screen filled with known letters and compares the model with the
// drawn surface. Prepare draws the filled screen and places the cursor, Call runs a Terminal
// method, and the checks then cover the cursor, the attribute in force and which cells changed.
// ClearScreen has its own test, since it also replaces the plain colours.
#define ESC "\x1b"

namespace {

using vt100::Terminal;

// The filled screen with bold on blue in force (kErasePrefix), and the cursor placed.
void Prepare(TerminalRig& rig, int row, int col) {
  // The sequence counts from 1 and the arguments from 0, so Prepare(rig, 9, 19) sends ESC [ 10 ;
  // 20 H.
  rig.Feed(kErasePrefix + ESC "[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H");
}

// Runs an operation the way a received batch does: with the cursor block held.
void Call(TerminalRig& rig, void (Terminal::*op)()) {
  // The flag goes up before the hold and comes down after the release, so both CursorHold calls
  // see it set.
  rig.host.receiving = true;
  rig.term.CursorHold(true);
  (rig.term.*op)();
  rig.term.CursorHold(false);
  rig.host.receiving = false;
}

TEST(Erase, EachOperationAtTheEdgesOfTheScreen) {
  struct Row {
    const char* name;
    void (Terminal::*op)();
    int row, col;
    // Both ends belong to the range: EraseToLineEnd at row 24, column 79 blanks one cell, 1999.
    int from, to;  // blanked cells, as row * 80 + column
  };
  const Row rows[] = {
      {"EraseToLineEnd at column 0", &Terminal::EraseToLineEnd, 0, 0, At(0, 0), At(0, 79)},
      {"EraseToLineEnd at column 79", &Terminal::EraseToLineEnd, 24, 79, At(24, 79), At(24, 79)},
      {"EraseToLineStart at column 79", &Terminal::EraseToLineStart, 0, 79, At(0, 0), At(0, 79)},
      {"EraseToLineStart at column 0", &Terminal::EraseToLineStart, 24, 0, At(24, 0), At(24, 0)},
      {"EraseLine on row 0", &Terminal::EraseLine, 0, 79, At(0, 0), At(0, 79)},
      {"EraseLine on row 24", &Terminal::EraseLine, 24, 0, At(24, 0), At(24, 79)},
      {"EraseToScreenEnd on row 24", &Terminal::EraseToScreenEnd, 24, 0, At(24, 0), At(24, 79)},
      {"EraseToScreenEnd at row 0, column 79", &Terminal::EraseToScreenEnd, 0, 79, At(0, 79),
       At(24, 79)},
      {"EraseToScreenEnd at the top left", &Terminal::EraseToScreenEnd, 0, 0, At(0, 0), At(24, 79)},
      {"EraseToScreenStart on row 0", &Terminal::EraseToScreenStart, 0, 79, At(0, 0), At(0, 79)},
      {"EraseToScreenStart at row 24, column 0", &Terminal::EraseToScreenStart, 24, 0, At(0, 0),
       At(24, 0)},
      {"EraseToScreenStart at the bottom right", &Terminal::EraseToScreenStart, 24, 79, At(0, 0),
       At(24, 79)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TerminalRig rig;
    Prepare(rig, row.row, row.col);
    Call(rig, row.op);

    EXPECT_EQ(rig.term.State().CursorRow, row.row);
    EXPECT_EQ(rig.term.State().CursorCol, row.col);
    // One code is recorded here, the blue 44; bold shows in the surface flags instead.
    EXPECT_EQ(rig.term.State().CurrentAttr, 44);
    EXPECT_EQ(rig.surface.CurrentFlags(), FontBold);
    ExpectOnlyErased(rig, row.from, row.to);
  }
}

TEST(Erase, ClearScreenMakesTheColoursInForceThePlainOnes) {
  struct Row {
    const char* name;
    std::string attribute;
    Color screen;            // background of every cell after the clear
    Color plainText, plainBack;
  };
  const Row rows[] = {
      {"after a blue background", ESC "[44m", kDarkBlue, kBlack, kDarkBlue},
      {"after reverse video", ESC "[7m", kBlack, kGrey, kBlack},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TerminalRig rig;
    Prepare(rig, 9, 19);
    // Attribute 0 first drops the bold and blue left by Prepare, so reverse video starts from
    // black on grey and gives grey on black.
    rig.Feed(ESC "[0m" + row.attribute);
    const std::uint8_t attr = rig.term.State().CurrentAttr;
    Call(rig, &Terminal::ClearScreen);

    EXPECT_EQ(rig.CursorAt(), "0,0");
    EXPECT_EQ(rig.term.State().CurrentAttr, attr);
    EXPECT_EQ(rig.term.State().DefaultTextColor, row.plainText);
    EXPECT_EQ(rig.term.State().DefaultBackColor, row.plainBack);
    for (int r = 0; r < vt100::Rows; ++r) {
      EXPECT_EQ(rig.ModelRow(r), Padded(""));
      EXPECT_EQ(rig.AttrRow(r), std::string(80, '0'));
      EXPECT_EQ(rig.surface.RowText(r), Padded(""));
      // ASSERT ends the test at the first wrong cell instead of reporting up to 2000 of them.
      for (int c = 0; c < vt100::Columns; ++c) ASSERT_EQ(rig.surface.At(c, r).Back, row.screen);
    }
    // Attribute 0 now brings back the new plain colours.
    rig.Feed(ESC "[0mx");
    EXPECT_EQ(rig.surface.At(0, 0).Text, row.plainText);
    EXPECT_EQ(rig.surface.At(0, 0).Back, row.plainBack);
  }
}

TEST(Erase, WhileMinimizedOnlyTheModelChanges) {
  TerminalRig rig;
  Prepare(rig, 3, 10);
  // Rows 3 and 24 keep their letters on the surface, 'A' + 3 and 'A' + 24, while the model goes
  // blank.
  rig.surface.SetMinimized(true);
  Call(rig, &Terminal::EraseLine);
  Call(rig, &Terminal::EraseToScreenEnd);
  EXPECT_EQ(rig.ModelRow(3), Padded(""));
  EXPECT_EQ(rig.ModelRow(24), Padded(""));
  EXPECT_EQ(rig.surface.RowText(3), std::string(80, 'D'));
  EXPECT_EQ(rig.surface.RowText(24), std::string(80, 'Y'));

  rig.surface.SetMinimized(false);
  // The repaint has the model alone to work from, so the surface must now match it row by row.
  rig.term.RepaintScreen();
  for (int r = 0; r < vt100::Rows; ++r) EXPECT_EQ(rig.surface.RowText(r), rig.ModelRow(r)) << r;
  EXPECT_EQ(rig.surface.At(0, 3).Back, kGrey);  // erased cells come back plain
  // At takes the column first: this is row 2, above the erased part, and it keeps its colour.
  EXPECT_EQ(rig.surface.At(0, 2).Text, kDarkGreen);
}

}  // namespace
