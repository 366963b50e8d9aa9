// The data path and the cursor block, asserted on the model and on the cells the
// user sees.
#include <gtest/gtest.h>

#include "Colors.h"
#include "RepaintRig.h"
#include "Poke.h"
#include "TerminalRig.h"

namespace {

std::string Cursor(const TerminalRig& rig) { return rig.CursorAt(); }

// Fills every row with its own letter so moves show.
void FillRows(TerminalRig& rig) {
  // Row 0 gets A and row 24 gets Y. The return is needed because a line feed keeps the column;
  // without it the letters would run down a diagonal.
  for (int r = 0; r < vt100::Rows; ++r) {
    rig.Feed("\r" + std::string(1, static_cast<char>('A' + r)));
    // The last row gets no line feed, which would scroll A off the screen. The cursor is left at
    // row 24, column 1.
    if (r < vt100::Rows - 1) rig.Feed("\n");
  }
}

TEST(InitTerminal, BlankGreyScreenWithTheCursorAtTheTopLeft) {
  TerminalRig rig;
  // 80 columns of 8 pixels and 25 rows of 16.
  EXPECT_EQ(rig.host.sizedWidth, 640);
  EXPECT_EQ(rig.host.sizedHeight, 400);
  EXPECT_EQ(rig.host.timerEnables, 1);
  EXPECT_TRUE(rig.term.State().ScreenReady);
  EXPECT_EQ(rig.term.State().ScrollRect, (PixelRect{0, 0, 640, 400}));
  EXPECT_EQ(rig.term.State().ClipRect, rig.term.State().ScrollRect);
  for (int r = 0; r < vt100::Rows; ++r) {
    EXPECT_EQ(rig.ModelRow(r), Padded(""));
    // Blank cells record the character '0', which is 48, and not the number 0.
    EXPECT_EQ(rig.AttrRow(r), std::string(80, '0'));
  }
  const Cell& home = rig.surface.At(0, 0);
  EXPECT_TRUE(home.Inverted);
  EXPECT_EQ(home.ShownBack(), (Color{31, 31, 31}));
  EXPECT_EQ(home.ShownText(), kWhite);
  EXPECT_FALSE(rig.surface.At(1, 0).Inverted);
  EXPECT_EQ(rig.surface.At(79, 24).Back, kGrey);
  EXPECT_EQ(rig.surface.At(79, 24).Text, kBlack);
}

TEST(InitTerminal, ANewConnectionClearsTheScreenButKeepsTabStops) {
  TerminalRig rig;
  Poke(rig.term).TabStops[0] = 8;
  Poke(rig.term).TabCount = 1;
  // The input stops inside an escape sequence with the cursor at row 1, column 4, so InitTerminal
  // has a half-read sequence and a cursor block to clear.
  rig.Feed("text\r\nmore\x1b[");
  rig.term.InitTerminal();
  EXPECT_EQ(rig.ModelRow(0), Padded(""));
  EXPECT_EQ(rig.surface.RowText(1), Padded(""));
  EXPECT_EQ(Cursor(rig), "0,0");
  EXPECT_FALSE(rig.term.State().InEscape);
  EXPECT_TRUE(rig.surface.At(0, 0).Inverted);
  EXPECT_FALSE(rig.surface.At(4, 1).Inverted);
  EXPECT_EQ(rig.term.State().TabStops[0], 8);
  EXPECT_EQ(rig.term.State().TabCount, 1);
  // With the escape state dropped, the tab acts as a tab and moves to the stop at column 8 set
  // before the reset.
  rig.Feed("\t!");
  EXPECT_EQ(rig.term.State().ScreenText[0][8], '!');
}

TEST(DataPath, PrintingAndControlCharacters) {
  struct Row {
    const char* name;
    std::string input;
    std::string row0, row1;
    std::string cursor;
  };
  // A trace of the VT and FF row: a lands at 0,0, VT moves down to 1,1 for b, FF to 2,2 for c, and
  // the cursor ends at 2,3.
  const Row rows[] = {
      {"AB CR LF", "AB\r\n", "AB", "", "1,0"},
      {"backspace at column 0 changes nothing", "\b", "", "", "0,0"},
      {"backspace then overprint", "abc\b\bX", "aXc", "", "0,2"},
      {"NUL draws nothing", std::string("a\0b", 3), "ab", "", "0,2"},
      {"LF keeps the column", "ab\ncd", "ab", "  cd", "1,4"},
      {"VT and FF move down like LF", "a\vb\fc", "a", " b", "2,3"},
      {"CR returns to column 0", "abc\rX", "Xbc", "", "0,1"},
      {"bell draws nothing", "a\ab", "ab", "", "0,2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TerminalRig rig;
    rig.Feed(row.input);
    EXPECT_EQ(rig.ModelRow(0), Padded(row.row0));
    EXPECT_EQ(rig.ModelRow(1), Padded(row.row1));
    EXPECT_EQ(rig.surface.RowText(0), Padded(row.row0));
    EXPECT_EQ(rig.surface.RowText(1), Padded(row.row1));
    EXPECT_EQ(Cursor(rig), row.cursor);
  }
}

TEST(DataPath, PrintedCellsCarryTheCurrentAttributeAndColours) {
  TerminalRig rig;
  rig.Feed("AB");
  EXPECT_EQ(rig.AttrRow(0).substr(0, 3), "000");
  EXPECT_EQ(rig.surface.At(0, 0).Text, kBlack);
  EXPECT_EQ(rig.surface.At(1, 0).Back, kGrey);
}

TEST(DataPath, NoAutomaticWrap) {
  TerminalRig rig;
  std::string line;
  for (int i = 0; i < 85; ++i) line.push_back(static_cast<char>('!' + i));
  rig.Feed(line);
  // The cursor stops at column 79, so characters 79 to 84 all land there, each over the one
  // before. The row keeps characters 0 to 78 and then the last, 'u' (33 + 84 = 117).
  EXPECT_EQ(rig.ModelRow(0), line.substr(0, 79) + line[84]);
  EXPECT_EQ(rig.surface.RowText(0), rig.ModelRow(0));
  EXPECT_EQ(Cursor(rig), "0,79");
  EXPECT_EQ(rig.ModelRow(1), Padded(""));
}

TEST(DataPath, BellBeeps) {
  TerminalRig rig;
  rig.Feed("\a\a");
  EXPECT_EQ(rig.surface.BeepCount(), 2);
}

TEST(DataPath, EveryOtherByteIsDrawnAndStored) {
  TerminalRig rig;
  std::vector<int> bytes;
  for (int b = 1; b <= 254; ++b) {
    // Bell, the controls 8 to 13 and ESC act instead of drawing. The loop bounds leave out NUL,
    // which draws nothing, and 255, which starts a command.
    if (b == 7 || (b >= 8 && b <= 13) || b == 27) continue;
    bytes.push_back(b);
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // 60 bytes a row keep the cursor short of column 79, where it would stop advancing and the
    // column worked out below would be wrong. The 246 bytes take rows 1 to 5, so nothing scrolls.
    if (i % 60 == 0) rig.Feed("\r\n");
    rig.Feed(ByteString{static_cast<std::uint8_t>(bytes[i])});
    const int row = rig.term.State().CursorRow;
    const int col = rig.term.State().CursorCol - 1;
    ASSERT_EQ(rig.term.State().ScreenText[row][col], bytes[i]) << "byte " << bytes[i];
    ASSERT_EQ(rig.surface.At(col, row).Glyph, bytes[i]) << "byte " << bytes[i];
  }
}

TEST(DataPath, ByteFFStartsACommandUnlessInAnEscape) {
  TerminalRig rig;
  EXPECT_EQ(rig.term.ProcessDataByte(255), vt100::StateCommand);
  EXPECT_EQ(rig.ModelRow(0), Padded(""));
  EXPECT_EQ(rig.term.ProcessDataByte(27), vt100::StateData);
  EXPECT_EQ(rig.term.ProcessDataByte(255), vt100::StateData);
  EXPECT_FALSE(rig.term.State().InEscape);  // a letter of the character set: a final
}

TEST(DataPath, TabStopsAreSearchedInTheOrderSet) {
  struct Row {
    const char* name;
    std::vector<std::int16_t> stops;
    std::string before;
    int column;
  };
  // The first slot holding a stop beyond the cursor wins, even if a later slot is nearer: from
  // column 2, stops 16 then 8 give 16. With none beyond, as at column 10 with only stop 8, the
  // cursor goes to the column in slot 20.
  const Row rows[] = {
      {"no stops: slot 20 holds 0", {}, "ab", 0},
      {"stops 16 then 8, cursor at 2", {16, 8}, "ab", 16},
      {"stops 8 then 16, cursor at 2", {8, 16}, "ab", 8},
      {"past the last stop falls back to slot 20", {8}, "0123456789", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TerminalRig rig;
    for (std::size_t i = 0; i < row.stops.size(); ++i) Poke(rig.term).TabStops[i] = row.stops[i];
    rig.Feed(row.before + "\t");
    EXPECT_EQ(rig.term.State().CursorCol, row.column);
  }
}

TEST(Scrolling, LineFeedOnTheLastRow) {
  struct Row {
    const char* name;
    std::int32_t scrollTop;  // pixels
    std::string row0, row9, row10, row23;
  };
  // A top of 160 pixels is row 10, so rows 11 to 24 move up by one: row 9 keeps J, row 10 takes L
  // from row 11, and row 23 takes Y.
  const Row rows[] = {
      {"whole screen", 0, "B", "K", "L", "Y"},
      {"region from row 10", 10 * 16, "A", "J", "L", "Y"},
      {"top above the screen scrolls it all", -16, "B", "K", "L", "Y"},
      {"top on the last row moves nothing", 24 * 16, "A", "J", "K", "X"},
      {"top below the screen moves nothing", 30 * 16, "A", "J", "K", "X"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TerminalRig rig;
    Poke(rig.term).ScrollRect.Top = row.scrollTop;
    Poke(rig.term).ClipRect = rig.term.State().ScrollRect;
    FillRows(rig);
    rig.Feed("\n");
    EXPECT_EQ(Cursor(rig), "24,1");
    for (auto [r, text] : {std::pair{0, row.row0}, {9, row.row9}, {10, row.row10}, {23, row.row23}}) {
      EXPECT_EQ(rig.ModelRow(r), Padded(text)) << "row " << r;
      EXPECT_EQ(rig.surface.RowText(r), Padded(text)) << "row " << r;
    }
    // The last row is blanked in each case, even where no row moves, so its Y is gone.
    EXPECT_EQ(rig.ModelRow(24), Padded(""));
    EXPECT_EQ(rig.surface.RowText(24), Padded(""));
    EXPECT_EQ(rig.AttrRow(24), std::string(80, '0'));
  }
}

// Rows move by reordering, in the model and on the surface alike: after many scrolls
// inside a region, writing, erasing and clearing must still hit the rows shown.
TEST(Scrolling, ManyScrollsInARegionKeepModelAndScreenInStep) {
  TerminalRig rig;
  FillRows(rig);
  rig.Feed("\x1b[11r");  // region from row 10
  // The colour is set after the line feed and before printing, so line i carries attribute 30 + i
  // % 8.
  for (int i = 0; i < 60; ++i) rig.Feed("\r\n\x1b[3" + std::to_string(i % 8) + "m" + std::to_string(i));
  rig.Feed("\x1b[12;1H\x1b[Kx\x1b[0m");
  for (int r = 0; r < vt100::Rows; ++r) {
    const std::string expected = r < 10    ? std::string(1, static_cast<char>('A' + r))
                                 : r == 11 ? "x"
                                           : std::to_string(60 - 24 + r - 1);
    EXPECT_EQ(rig.ModelRow(r), Padded(expected)) << "row " << r;
    EXPECT_EQ(rig.surface.RowText(r), Padded(expected)) << "row " << r;
    // Each line was printed in its own colour, "x" in the last one.
    const int attr = r < 10 ? '0' : r == 11 ? 30 + 59 % 8 : 30 + (35 + r) % 8;
    EXPECT_EQ(rig.term.State().ScreenAttr[r][0], attr) << "row " << r;
  }
  // The erase recorded plain attributes, not the colour in force.
  EXPECT_EQ(rig.AttrRow(11).substr(1), std::string(79, '0'));
  EXPECT_EQ(rig.surface.At(0, 24).Text, kYellow);     // 33
  EXPECT_EQ(rig.surface.At(0, 23).Text, kDarkGreen);  // 32

  // The clear is not held to the scrolling region: rows 0 to 9 go blank too.
  rig.Feed("\x1b[2J");
  for (int r = 0; r < vt100::Rows; ++r) {
    EXPECT_EQ(rig.ModelRow(r), Padded("")) << "row " << r;
    EXPECT_EQ(rig.surface.RowText(r), Padded("")) << "row " << r;
    EXPECT_EQ(rig.AttrRow(r), std::string(80, '0')) << "row " << r;
  }
}

TEST(Scrolling, AThousandLinesKeepTheLastOnes) {
  TerminalRig rig;
  for (int i = 0; i < 1000; ++i) rig.Feed("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(rig.ModelRow(23), Padded("line 999"));
  EXPECT_EQ(rig.surface.RowText(0), Padded("line 976"));
  EXPECT_EQ(rig.surface.RowText(23), Padded("line 999"));
}

TEST(CursorBlock, HiddenForABatchAndShownAtTheNewCell) {
  TerminalRig rig;
  ASSERT_TRUE(rig.surface.At(0, 0).Inverted);
  rig.Feed("abc");
  EXPECT_FALSE(rig.surface.At(0, 0).Inverted);
  EXPECT_TRUE(rig.surface.At(3, 0).Inverted);
  EXPECT_TRUE(rig.term.State().CursorShown);

  rig.term.CursorTimerTick();  // dark half of the blink
  EXPECT_FALSE(rig.surface.At(3, 0).Inverted);
  // A batch leaves the block hidden if it was hidden before; the next tick shows it at the new
  // column, 4.
  rig.Feed("d");
  EXPECT_FALSE(rig.term.State().CursorShown);
  EXPECT_FALSE(rig.surface.At(4, 0).Inverted);
  rig.term.CursorTimerTick();
  EXPECT_TRUE(rig.surface.At(4, 0).Inverted);
}

TEST(CursorBlock, TickWhileReceivingChangesNothing) {
  TerminalRig rig;
  rig.host.receiving = true;
  rig.term.CursorTimerTick();
  EXPECT_TRUE(rig.term.State().CursorShown);
  EXPECT_TRUE(rig.surface.At(0, 0).Inverted);
}

TEST(CursorBlock, ShowTwiceRestoresTheCellButKeepsTheFlag) {
  TerminalRig rig;
  // The block is drawn by inverting the cell, so a second call inverts it back. The flag stays
  // set, and from here it no longer matches the cell.
  rig.term.ShowCursor();
  EXPECT_TRUE(rig.term.State().CursorShown);
  EXPECT_FALSE(rig.surface.At(0, 0).Inverted);
}

TEST(Minimized, OnlyTheModelChangesUntilTheRepaint) {
  TerminalRig rig;
  rig.surface.SetMinimized(true);
  // The tick flips the flag though nothing is drawn, so flag and surface disagree until the window
  // is back.
  rig.term.CursorTimerTick();
  EXPECT_FALSE(rig.term.State().CursorShown);
  EXPECT_TRUE(rig.surface.At(0, 0).Inverted);  // nothing drawn
  FillRows(rig);
  rig.Feed("\r\nhidden");
  EXPECT_EQ(rig.ModelRow(24), Padded("hidden"));
  EXPECT_EQ(rig.ModelRow(0), Padded("B"));
  EXPECT_EQ(rig.surface.RowText(0), Padded(""));
  EXPECT_EQ(rig.surface.RowText(24), Padded(""));

  rig.term.RepaintScreen();  // a repaint while minimized draws nothing
  EXPECT_EQ(rig.surface.RowText(24), Padded(""));

  rig.surface.SetMinimized(false);
  rig.term.ShowCursor();  // bring the flag in step, as a tick would
  rig.term.RepaintScreen();
  for (int r = 0; r < vt100::Rows; ++r) EXPECT_EQ(rig.surface.RowText(r), rig.ModelRow(r));
  EXPECT_TRUE(rig.surface.At(6, 24).Inverted);
}

TEST(Repaint, PlainRowsAreOneTextOutputEach) {
  RepaintRig rig;
  for (std::uint8_t b : std::string("x\r\ny")) rig.term.ProcessDataByte(b);
  rig.recorder.texts.clear();
  rig.term.RepaintScreen();
  const auto& texts = rig.recorder.texts;
  // Neighbouring cells of one attribute are drawn together, blanks included, so a plain row is a
  // single run of 80 characters.
  ASSERT_EQ(texts.size(), 25u);
  for (int r = 0; r < 25; ++r) {
    EXPECT_EQ(texts[r].y, r * 16);
    EXPECT_EQ(texts[r].x, 0);
    EXPECT_EQ(texts[r].text.size(), 80u);
  }
  EXPECT_EQ(texts[1].text, Padded("y"));
}

TEST(Repaint, NothingBeforeTheFirstInit) {
  RepaintRig rig(/*init=*/false);
  rig.term.RepaintScreen();
  EXPECT_TRUE(rig.recorder.texts.empty());
}

}  // namespace
