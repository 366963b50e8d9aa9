// Escape sequences from the host: cursor, model and the cells the user sees, fed
// whole and in pieces.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "Colors.h"
#include "FilledScreen.h"
#include "Poke.h"
#include "TerminalRig.h"
#include "Trace.h"

// Feeds escape sequences to a terminal and compares the cursor, the model and the drawn surface
// with tables of expected results. The move, erase and attribute tables are each walked twice: by
// their own test for the result, and by the split test, which cuts the same input in different
// places. Table cases start from a new TerminalRig, because saved positions, tab stops and
// attributes outlive a single Feed. Later tests cover tab slots, the scroll region, tracing and
// random input, and the last ones call the number functions without a terminal. ESC is a macro so
// that it joins neighbouring string literals.
#define ESC "\x1b"

namespace {

// Puts the cursor on row 9, column 19, away from every edge.
const std::string kMid = ESC "[10;20H";

// n must not be negative: the cast would turn it into an enormous length.
std::string Spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The split helpers take bytes, not text. AppendText adds to what its first argument holds, so it
// is given an empty string.
ByteString ToBytes(std::string_view text) {
  ByteString bytes;
  AppendText(bytes, text);
  return bytes;
}

// --- cursor and text -------------------------------------------------------------

struct MoveCase {
  const char* name;
  std::string input;
  // Written "row,column", both counted from 0, while the sequences count from 1: kMid sends 10;20
  // and the cursor reads "9,19".
  std::string cursor;
  std::vector<std::pair<int, std::string>> rows;  // rows not listed are blank
};

// Built on the first call and then shared by the two tests that walk it. In the inputs a hex
// escape is closed before a following letter, as in "\xd7" "A", because A is a hex digit and would
// be read as part of the escape.
const std::vector<MoveCase>& MoveCases() {
  // The collected text counts the introducer and is given up at 16 characters. With twenty digits,
  // the bracket and fifteen nines fill it; the other five nines and the A are printed, which moves
  // the cursor from column 19 to 25. For H the 1 comes off before rounding: 3.5 becomes 2.5 and
  // then row 2, 4.5 becomes 3.5 and then column 4.
  static const std::vector<MoveCase> cases = {
      {"ESC [ A moves up one", kMid + ESC "[A", "8,19", {}},
      {"ESC [ 0 A moves up one", kMid + ESC "[0A", "8,19", {}},
      {"ESC [ A on row 0 stays", ESC "[A", "0,0", {}},
      {"ESC [ 3 B", kMid + ESC "[3B", "12,19", {}},
      {"ESC [ 4 C", kMid + ESC "[4C", "9,23", {}},
      {"ESC [ 2 D", kMid + ESC "[2D", "9,17", {}},
      {"ESC [ 5 C on column 77 stops at 79", ESC "[1;78H" ESC "[5C", "0,79", {}},
      {"ESC [ D on column 0 stays", ESC "[D", "0,0", {}},
      {"a negative count moves the other way", kMid + ESC "[-3A", "12,19", {}},
      {"ESC [ -2 C moves left", kMid + ESC "[-2C", "9,17", {}},
      {"a count of 2.5 rounds to 2", kMid + ESC "[2.5B", "11,19", {}},
      {"a count rounding to 0 counts 1", kMid + ESC "[0.4A", "8,19", {}},
      {"leading blanks and a plus sign", kMid + ESC "[ +3C", "9,22", {}},

      {"ESC [ 5 ; 10 H", ESC "[5;10H", "4,9", {}},
      {"ESC [ H homes", kMid + ESC "[H", "0,0", {}},
      {"ESC [ 0 ; 0 H homes", kMid + ESC "[0;0H", "0,0", {}},
      {"ESC [ 5 H: column 0", kMid + ESC "[5H", "4,0", {}},
      {"ESC [ ; 5 H: row 0", kMid + ESC "[;5H", "0,4", {}},
      {"ESC [ 30 ; 100 H clamps", ESC "[30;100H", "24,79", {}},
      {"f is H", ESC "[5;10f", "4,9", {}},
      {"H rounds after subtracting 1, halves to even", ESC "[3.5;4.5H", "2,4", {}},
      {"a parameter starting with ? reads 0", kMid + ESC "[?5;7H", "0,6", {}},
      {"a third parameter is ignored", ESC "[2;3;4H", "1,2", {}},

      {"a 14-digit count up", kMid + ESC "[99999999999999A", "0,19", {}},
      {"a 14-digit count right", kMid + ESC "[99999999999999C", "9,79", {}},
      {"a 13-digit negative count left", kMid + ESC "[-9999999999999D", "9,79", {}},
      {"ESC [ -32769 H", kMid + ESC "[-32769H", "0,0", {}},
      {"ESC [ 99999 ; 99999 H", ESC "[99999;99999H", "24,79", {}},
      {"ESC [ 1e400 C: e is a final, the rest is text", kMid + ESC "[1e400C", "9,23",
       {{9, Spaces(19) + "400C"}}},
      {"20 digits: abandoned after 15 characters", kMid + ESC "[99999999999999999999A", "9,25",
       {{9, Spaces(19) + "99999A"}}},

      {"ESC 7 then ESC 8", ESC "[5;6H" ESC "7" ESC "[20;30H" ESC "8", "4,5", {}},
      {"ESC [ s then ESC [ u", ESC "[5;6H" ESC "[s" ESC "[20;30H" ESC "[u", "4,5", {}},
      {"ESC [ l then ESC [ h", ESC "[5;6H" ESC "[l" ESC "[20;30H" ESC "[h", "4,5", {}},
      {"ESC [ ? 25 l saves, ESC [ ? 25 h restores", ESC "[5;6H" ESC "[?25l" ESC "[20;30H" ESC "[?25h",
       "4,5", {}},
      {"one saved position for all", ESC "[5;6H" ESC "7" ESC "[20;30H" ESC "[u", "4,5", {}},
      {"restoring before any save goes home", kMid + ESC "8", "0,0", {}},

      {"ESC D moves down, keeps the column", kMid + ESC "D", "10,19", {}},
      {"ESC D on row 24 does not scroll", "top" ESC "[25;5H" ESC "D", "24,4", {{0, "top"}}},
      {"ESC M moves up", kMid + ESC "M", "8,19", {}},
      {"ESC M on row 0 does not scroll", "top" ESC "M", "0,3", {{0, "top"}}},
      {"ESC E: start of the next line", kMid + ESC "E", "10,0", {}},
      {"ESC E on row 24 does not scroll", "top" ESC "[25;5H" ESC "E", "24,0", {{0, "top"}}},
      {"ESC BS moves left", kMid + ESC "\b", "9,18", {}},
      {"ESC BS on column 0 stays", ESC "\b", "0,0", {}},
      {"ESC c, I, Z and H neither move nor draw", kMid + ESC "c" ESC "I" ESC "Z" ESC "H", "9,19", {}},
      {"ESC = and ESC > are dropped", "a" ESC "=" ESC ">" "b", "0,2", {{0, "ab"}}},
      {"ESC ESC: the second is dropped, the rest is text", ESC ESC "[A", "0,2", {{0, "[A"}}},

      {"ESC ( B moves down", kMid + ESC "(B", "10,19", {}},
      {"ESC ) B moves down", kMid + ESC ")B", "10,19", {}},
      {"ESC # 3 A: any introducer", kMid + ESC "#3A", "6,19", {}},
      {"ESC ( 0 swallows text until a letter", ESC "(0" "12-x34", "0,2", {{0, "34"}}},
      {"ESC ( 0 abandoned at 16 characters", ESC "(0" "1234567890123456", "0,2", {{0, "56"}}},
      {"15 characters and a final are carried out", kMid + ESC "[1;1;1;1;1;1;10H", "0,0", {}},
      {"16 characters without a letter are abandoned", ESC "[1;2;3;4;5;6;7;8m", "0,1", {{0, "m"}}},
      {"CR inside a sequence is collected", kMid + ESC "[2\rA", "7,19", {}},
      {"LF and BS inside a sequence are collected", kMid + ESC "[2\n\bB", "11,19", {}},
      {"a letter above 127 is a final", kMid + ESC "[1\xe9" "x", "9,20", {{9, Spaces(19) + "x"}}},
      {"a non-letter above 127 is collected", kMid + ESC "[2\xd7" "A", "7,19", {}},
      {"255 is a letter: a final", ESC "[5\xff" "ok", "0,2", {{0, "ok"}}},
      {"ESC [ 2 j is an unrecognised final", kMid + ESC "[2j", "9,19", {}},
      {"ESC [ 6 n and ESC [ c get no answer", kMid + ESC "[6n" ESC "[c", "9,19", {}},

      {"ESC H sets a stop that tab finds", ESC "[1;9H" ESC "H" "\r\t", "0,8", {}},
      {"ESC [ 3 g clears it", ESC "[1;9H" ESC "H" ESC "[3g" "\r\t", "0,0", {}},
  };
  return cases;
}

TEST(EscapeSequences, CursorModelAndSurface) {
  for (const MoveCase& c : MoveCases()) {
    SCOPED_TRACE(c.name);
    TerminalRig rig;
    rig.Feed(c.input);
    EXPECT_EQ(rig.CursorAt(), c.cursor);
    // Inputs in this table must therefore finish or abandon their last sequence.
    EXPECT_FALSE(rig.term.State().InEscape);
    // Holds for the status and identity requests in the table too, ESC [ 6 n and ESC [ c.
    EXPECT_TRUE(rig.sender.sends.empty());
    for (int r = 0; r < vt100::Rows; ++r) {
      // Stays empty for a row the case does not list, and Padded then makes it a full row of
      // blanks to compare with.
      std::string want;
      for (const auto& [row, text] : c.rows) {
        if (row == r) want = text;
      }
      // The model and the surface are checked separately, since a sequence could change one and
      // miss the other.
      EXPECT_EQ(rig.ModelRow(r), Padded(want)) << "row " << r;
      EXPECT_EQ(rig.surface.RowText(r), Padded(want)) << "row " << r;
    }
  }
}

// --- erasing ---------------------------------------------------------------------

struct EraseCase {
  const char* name;
  std::string input;
  std::string cursor;
  // Both ends are included. ESC [ 1 K from row 9, column 19 covers 720 to 739, so the cursor's own
  // cell goes as well; leaving both at -1 states that no cell may change.
  int from = -1, to = -1;  // blanked cells, as row * 80 + column; -1: none
  bool clears = false;     // ClearScreen: the colours in force become the plain ones
};

// The erase mode must be exactly 0, 1 or 2. Rounded half to even, 0.5 and 1.5 would become 0 and
// 2, yet they erase nothing, unlike in the attribute table, where 0.5 counts as code 0. ESC [ J
// has two outcomes: from the top left corner it is a full clear that also takes over the colours,
// from elsewhere it only blanks cells.
const std::vector<EraseCase>& EraseCases() {
  static const std::vector<EraseCase> cases = {
      {"ESC [ K", kMid + ESC "[K", "9,19", At(9, 19), At(9, 79)},
      {"ESC [ 0 K", kMid + ESC "[0K", "9,19", At(9, 19), At(9, 79)},
      {"ESC [ 1 K", kMid + ESC "[1K", "9,19", At(9, 0), At(9, 19)},
      {"ESC [ 2 K", kMid + ESC "[2K", "9,19", At(9, 0), At(9, 79)},
      {"ESC [ 3 K does nothing", kMid + ESC "[3K", "9,19"},
      {"ESC [ 0.5 K does nothing", kMid + ESC "[0.5K", "9,19"},
      {"ESC [ 1.5 K does nothing", kMid + ESC "[1.5K", "9,19"},
      {"ESC [ J erases to the end of the screen", kMid + ESC "[J", "9,19", At(9, 19), At(24, 79)},
      {"ESC [ J at the top left clears", ESC "[H" ESC "[J", "0,0", At(0, 0), At(24, 79), true},
      {"ESC [ 0 J at the top left clears", ESC "[H" ESC "[0J", "0,0", At(0, 0), At(24, 79), true},
      {"ESC [ 1 J", kMid + ESC "[1J", "9,19", At(0, 0), At(9, 19)},
      {"ESC [ 1 ; 2 J reads only the first", kMid + ESC "[1;2J", "9,19", At(0, 0), At(9, 19)},
      {"ESC [ 2 J clears and homes", kMid + ESC "[2J", "0,0", At(0, 0), At(24, 79), true},
      {"ESC [ 3 J does nothing", kMid + ESC "[3J", "9,19"},
      {"ESC [ 0.5 J does nothing", kMid + ESC "[0.5J", "9,19"},
      {"ESC [ 1.5 J does nothing", kMid + ESC "[1.5J", "9,19"},
      {"ESC [ 2 j does nothing", kMid + ESC "[2j", "9,19"},
  };
  return cases;
}

// Erasing happens over the filled screen with bold on blue in force (kErasePrefix).
TEST(EscapeSequences, EraseSequencesBlankTheirCells) {
  for (const EraseCase& c : EraseCases()) {
    SCOPED_TRACE(c.name);
    TerminalRig rig;
    // The prefix goes first so that blanked cells stand out against filled ones. Where it leaves
    // the cursor does not matter, because the cases begin by placing it.
    rig.Feed(kErasePrefix + c.input);
    EXPECT_EQ(rig.CursorAt(), c.cursor);
    // Only a full clear takes the blue in force as the new default background; erasing part of the
    // screen leaves it grey.
    EXPECT_EQ(rig.term.State().DefaultBackColor, c.clears ? kDarkBlue : kGrey);
    ExpectOnlyErased(rig, c.from, c.to, c.clears);
  }
}

// --- attributes ------------------------------------------------------------------

struct AttrCase {
  const char* name;
  std::string input;  // then "x" is printed
  // The model keeps a single code, the last that took effect, so 1;31 is recorded as 31 although
  // the cell is also drawn bold.
  int currentAttr;
  // Unlike the recorded code, flags add up until a 0 clears them. In 1;;4 bold is set, the empty
  // parameter clears it, and only underline is left.
  std::uint8_t flags;
  Color text, back;
};

const std::vector<AttrCase>& AttrCases() {
  // Where no code takes effect the expected value is the character '0', which is 48 and marks
  // plain text; it differs from the number 0 that code 0 records.
  static const std::vector<AttrCase> cases = {
      {"ESC [ m applies 0", ESC "[1;44m" ESC "[m", 0, 0, kBlack, kGrey},
      {"ESC [ 1 ; 31 m: bold dark red, recorded as 31", ESC "[1;31m", 31, FontBold, kDarkRed, kGrey},
      {"ESC [ 1 ; m applies 1 then 0", ESC "[1;m", 0, 0, kBlack, kGrey},
      {"ESC [ 1 ; ; 4 m applies 1, 0, 4", ESC "[1;;4m", 4, FontUnderline, kBlack, kGrey},
      {"flags add up across sequences", ESC "[1m" ESC "[4m" ESC "[5m", 5,
       FontBold | FontUnderline | FontItalic, kBlack, kGrey},
      {"colours leave the flags", ESC "[1;4;32;45m", 45, FontBold | FontUnderline, kDarkGreen,
       kDarkMagenta},
      {"an empty first parameter applies 0", ESC "[1m" ESC "[;33m", 33, 0, kYellow, kGrey},
      {"0.5 rounds to code 0", ESC "[1m" ESC "[0.5m", 0, 0, kBlack, kGrey},
      {"codes without effect change nothing", ESC "[2;38;48;49m", '0', 0, kBlack, kGrey},
      {"300 is ignored", ESC "[31;300m", 31, 0, kDarkRed, kGrey},
      {"-1 and 255.5 are ignored", ESC "[44;-1;255.5m", 44, 0, kBlack, kDarkBlue},
      {"14 digits are ignored", ESC "[99999999999999m", '0', 0, kBlack, kGrey},
      // Ten digits or more go by the general rule, which still reads the number.
      {"leading zeros past nine digits read 31", ESC "[000000000031m", 31, 0, kDarkRed, kGrey},
      {"255 is no attribute, 256 past every one", ESC "[4;255;256;2560m", 4, FontUnderline,
       kBlack, kGrey},
      {"the introducer is dropped, whichever it is", ESC "(1;34m", 34, FontBold, kDarkBlue,
       kGrey},
      {"a point goes by the general rule", ESC "[1;4.m", 4, FontBold | FontUnderline, kBlack,
       kGrey},
      {"an abandoned list applies nothing", ESC "[1;2;3;4;5;6;7;8m", '0', 0, kBlack, kGrey},
  };
  return cases;
}

TEST(EscapeSequences, AttributeListsApplyEveryParameter) {
  for (const AttrCase& c : AttrCases()) {
    SCOPED_TRACE(c.name);
    TerminalRig rig;
    rig.Feed(c.input + "x");
    // Printing x moved the cursor one to the right, so its cell is the one before. The column is
    // not always 0: the abandoned list prints its m first, which puts x in column 1.
    const int col = rig.term.State().CursorCol - 1;
    // Stops here if x is elsewhere, since the checks below would then look at the wrong cell.
    ASSERT_EQ(rig.term.State().ScreenText[0][col], 'x');
    EXPECT_EQ(rig.term.State().CurrentAttr, c.currentAttr);
    EXPECT_EQ(rig.term.State().ScreenAttr[0][col], c.currentAttr);
    // The model knows only the code; flags and colours can be read from the drawn cell alone.
    const Cell& cell = rig.surface.At(col, 0);
    EXPECT_EQ(cell.Flags, c.flags);
    EXPECT_EQ(cell.Text, c.text);
    EXPECT_EQ(cell.Back, c.back);
  }
}

// --- every table, in pieces --------------------------------------------------------

// The sequence state lives in InEscape and EscBuffer, not in a batch: any cut gives
// the same screen.
TEST(EscapeSequences, EverySplitGivesTheSameScreen) {
  for (const MoveCase& c : MoveCases()) ExpectEverySplitAlike(c.name, ToBytes(c.input));
  // The added x gives the attributes a cell to show in; without it a difference in flags or
  // colours could go unseen.
  for (const AttrCase& c : AttrCases()) ExpectEverySplitAlike(c.name, ToBytes(c.input + "x"));
  for (const EraseCase& c : EraseCases()) {
    // The prefix is fed during setup, so only the sequence itself is cut and the filled screen is
    // there before the first piece arrives.
    ExpectEverySplitAlike(c.name, ToBytes(c.input), [](TerminalRig& rig) { rig.Feed(kErasePrefix); });
  }
}

// A sequence whole in one batch is taken at once; at the edges of what it may be, it
// must still end where the bytes one at a time end it.
TEST(EscapeSequences, WholeInABatchEndsWhereByteAtATimeEndsIt) {
  // The first two rows sit on either side of the limit. The bracket and fourteen digits make 15
  // characters, so m still ends the sequence and only x is printed; one digit more makes 16, the
  // sequence is dropped and "mx" is printed.
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"fifteen collected, then the final", ESC "[" + std::string(14, '1') + "mx"},
      {"sixteen: abandoned, the letter printed", ESC "[" + std::string(15, '1') + "mx"},
      {"a final right after the introducer", ESC "(Bx" ESC "#8x"},
      {"controls and ESC are collected", ESC "[1\r\n;" ESC "31mx"},
      {"byte 255 as the final", ESC "[1;\xff\xffx"},
      {"no introducer", ESC "7x" ESC "8y"},
      {"cut by the batch's end", "x" ESC "[1;3"},
  };
  // No expected screens are listed, because the ways of cutting one input are compared with each
  // other.
  for (const auto& c : cases) ExpectEverySplitAlike(c.name, ToBytes(c.input));
  // A character of several bytes left open ends at the ESC, before the sequence.
  ExpectEverySplitAlike("an open UTF-8 character", ToBytes("\xd0" ESC "[31mx"),
                        [](TerminalRig& rig) { rig.term.SetCharset(charset::Kind::Utf8); });
}

// --- state beyond the screen ---------------------------------------------------------

TEST(EscapeSequences, TabStopsFillInOrderAndTheTableIsBounded) {
  TerminalRig rig;
  // Set 21 stops at columns 1 to 21: every slot.
  for (int col = 1; col <= vt100::TabSlots; ++col) {
    // H counts columns from 1, so col + 1 places the cursor on column col before the stop is set.
    rig.Feed(ESC "[1;" + std::to_string(col + 1) + "H" ESC "H");
    EXPECT_EQ(rig.term.State().CursorCol, col);  // ESC H does not move the cursor
  }
  // The count is also the next slot to fill, so at 21 the table is full.
  ASSERT_EQ(rig.term.State().TabCount, 21);
  for (int i = 0; i < vt100::TabSlots; ++i) EXPECT_EQ(rig.term.State().TabStops[i], i + 1);

  // A 22nd is dropped: nothing is written past the table.
  rig.Feed(ESC "[1;31H" ESC "H");
  EXPECT_EQ(rig.term.State().TabCount, 21);
  EXPECT_EQ(rig.term.State().TabStops[20], 21);

  // ESC [ g clears 20 of the 21 slots and keeps counting.
  rig.Feed(ESC "[g");
  for (int i = 0; i < 20; ++i) EXPECT_EQ(rig.term.State().TabStops[i], 0);
  EXPECT_EQ(rig.term.State().TabStops[20], 21);
  EXPECT_EQ(rig.term.State().TabCount, 21);
  // The carriage return puts the cursor on column 0, and with slots 0 to 19 zeroed there is no
  // other stop to its right. The move table's case that clears its one stop ends on column 0 the
  // same way, as slot 20 was never set there.
  rig.Feed("\r\t");
  EXPECT_EQ(rig.term.State().CursorCol, 21);  // slot 20 is the fallback of tab

  // Below the bound, a stop set after clearing goes into the next slot, not slot 0.
  TerminalRig fresh;
  // The stops at columns 8 and 16 take slots 0 and 1. Clearing zeroes them but leaves the count at
  // 2, so the stop at column 4 lands in slot 2.
  fresh.Feed(ESC "[1;9H" ESC "H" ESC "[1;17H" ESC "H" ESC "[3g" ESC "[1;5H" ESC "H");
  EXPECT_EQ(fresh.term.State().TabCount, 3);
  EXPECT_EQ(fresh.term.State().TabStops[0], 0);
  EXPECT_EQ(fresh.term.State().TabStops[2], 4);
}

TEST(EscapeSequences, ScrollRegionTopAndClipArea) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Row {
    const char* input;
    // In pixels, 16 to a row, worked out as (parameter - 1) * 16 and rounded last: 5 gives 64, a
    // missing parameter reads 0 and gives -16, and 1.53125 gives 8.5, which rounds to 8. Values
    // beyond 32 bits stop at kMax or kMin.
    std::int32_t top;
    // Its first letter tells whether row 0 moved: A is the row's own text, B is the text of row 1
    // scrolled up.
    std::string row0After;  // after a line feed on row 24 of a filled screen
  };
  const Row rows[] = {
      {ESC "[5;20r", 64, "A"},          // rows 0 to 3 stay
      {ESC "[r", -16, "B"},             // one row above the screen: everything scrolls
      {ESC "[0r", -16, "B"},
      {ESC "[1r", 0, "B"},
      {ESC "[1.53125r", 8, "B"},        // 8.5 pixels, halves to even; row 0 moves
      {ESC "[5.5r", 72, "A"},           // inside row 4: rows 0 to 3 stay, row 4 moves
      {ESC "[99999999999999r", kMax, "A"},
      {ESC "[-9999999999999r", kMin, "B"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    TerminalRig rig;
    // A rectangle no case expects, so the comparison below fails unless the sequence itself sets
    // the clip area.
    Poke(rig.term).ClipRect = {1, 2, 3, 4};
    rig.Feed(row.input);
    // Only the top comes from the host. The bottom stays at 400, the full 25 rows, even for 5;20.
    EXPECT_EQ(rig.term.State().ScrollRect, (PixelRect{0, row.top, 640, 400}));
    EXPECT_EQ(rig.term.State().ClipRect, rig.term.State().ScrollRect);

    rig.Feed(FilledScreen() + "\n");
    EXPECT_EQ(rig.ModelRow(0), Padded(std::string(80, row.row0After[0])));
    // A top inside a row moves the same rows on the screen as in the model.
    for (int r = 0; r < vt100::Rows; ++r) EXPECT_EQ(rig.surface.RowText(r), rig.ModelRow(r)) << r;
    // The last row is blanked in all these cases, even where the top is kMax, far below the
    // screen.
    EXPECT_EQ(rig.ModelRow(24), Padded(""));
  }
}

TEST(EscapeSequences, ScrollingBelowARegionSetByTheHost) {
  TerminalRig rig;
  // The region is set after the fill and the cursor is still on row 24, so the line feed scrolls
  // at once. Rows 0 to 3 keep A to D, row 4 takes the F of row 5, and row 23 ends with Y.
  rig.Feed(FilledScreen() + ESC "[5;25r" + "\n");
  for (int r = 0; r < 4; ++r) EXPECT_EQ(rig.ModelRow(r), std::string(80, 'A' + r));
  for (int r = 4; r < 24; ++r) EXPECT_EQ(rig.ModelRow(r), std::string(80, 'A' + r + 1));
  for (int r = 0; r < 25; ++r) EXPECT_EQ(rig.surface.RowText(r), rig.ModelRow(r)) << r;
}

TEST(EscapeSequences, TraceLinesForWhatIsNotUnderstood) {
  if constexpr (!trace::Enabled) GTEST_SKIP() << "trace is compiled out of this build";
  struct Row {
    const char* name;
    std::string input;
    std::size_t lines;
  };
  const Row rows[] = {
      {"unrecognised byte after ESC", ESC "=", 1},
      {"unrecognised final", ESC "[6n", 1},
      {"letter above 127 as a final", ESC "[\xe9", 1},
      {"abandoned sequence", ESC "[1;2;3;4;5;6;7;8m", 1},
      {"understood sequences", ESC "[5;5H" ESC "[2J" ESC "[1;31m" ESC "7" ESC "[r", 0},
  };
  std::vector<std::string> lines;
  // The sink copies each line into a string, so nothing depends on the view staying valid after
  // the call.
  trace::SetSink([&](std::string_view line) { lines.emplace_back(line); });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    lines.clear();
    // Tracing is switched on through the rig's host before the input is fed; the second run below
    // leaves it off and must give an equal outcome and no lines.
    const Outcome traced =
        FeedSplit(ToBytes(row.input), {}, [](TerminalRig& rig) { rig.host.traceVt100 = true; });
    EXPECT_EQ(lines.size(), row.lines);

    // Tracing changes nothing the user sees.
    lines.clear();
    EXPECT_EQ(FeedSplit(ToBytes(row.input)), traced);
    EXPECT_TRUE(lines.empty());
  }
  // The sink refers to the local lines, so it has to be removed before the test returns. An ASSERT
  // in the loop could return early and leave it installed, hence EXPECT throughout.
  trace::SetSink({});
}

// Host output made of the pieces of sequences, in any order: the cursor stays on the
// screen and nothing undefined happens (the tests run under the sanitizers).
TEST(EscapeSequences, ArbitraryBytesKeepTheCursorOnTheScreen) {
  const std::string pieces[] = {ESC, "[", "(", "#", ";", "-", ".", "?", "0", "1", "2", "9",
                                "99999", "A", "B", "C", "D", "H", "J", "K", "m", "r", "g",
                                "7", "8", "E", "M", "s", "u", "\r", "\n", "\t", "\b", "x",
                                "\xe9", "\xff", "\xd7"};
  // The seed is fixed and the generator's output is set by the C++ standard, so a failing run can
  // be repeated exactly.
  std::mt19937 random(4);
  // One terminal for all batches: half-finished sequences, tab stops and scroll regions carry over
  // into the next batch, which reaches states a new terminal would not.
  TerminalRig rig;
  for (int batch = 0; batch < 2000; ++batch) {
    std::string input;
    for (int i = 0; i < 40; ++i) input += pieces[random() % std::size(pieces)];
    rig.Feed(input);
    ASSERT_GE(rig.term.State().CursorRow, 0);
    ASSERT_LE(rig.term.State().CursorRow, 24);
    ASSERT_GE(rig.term.State().CursorCol, 0);
    ASSERT_LE(rig.term.State().CursorCol, 79);
    ASSERT_LE(rig.term.State().TabCount, 21);
    // Sixteen characters is where a sequence is abandoned, so the buffer may never hold more.
    ASSERT_LE(rig.term.State().EscBuffer.size(), 16u);
  }
  EXPECT_TRUE(rig.sender.sends.empty());
}

// --- the number rule ------------------------------------------------------------------

TEST(NumberRule, ReadNumberAndRoundHalfEven) {
  const double inf = std::numeric_limits<double>::infinity();
  // Reading skips leading blanks, takes a sign, digits and a point, and stops at the first
  // character that does not fit; with no digits the result is 0. There are no exponents, so
  // "1e400" is 1, and a blank after the sign ends the number, so "- 5" is 0.
  const std::pair<const char*, double> reads[] = {
      {"", 0},        {"10H", 10},       {"  7", 7},     {"\t7", 7},       {"-3A", -3},
      {"+4", 4},      {"2.5", 2.5},      {".5", 0.5},    {"5.", 5},        {"?25h", 0},
      {"m", 0},       {"- 5", 0},        {"1e400", 1},   {"1.5;2", 1.5},   {"0.5K", 0.5},
      {"99999999999999999999", 1e20},    {"-0", 0},
  };
  for (const auto& [text, value] : reads) EXPECT_EQ(vt100::ReadNumber(text), value) << text;
  // 400 nines exceed the largest double, so the result is infinity and not an error; RoundHalfEven
  // then has to bring it into range.
  EXPECT_EQ(vt100::ReadNumber(std::string(400, '9')), inf);
  EXPECT_EQ(vt100::ReadNumber("-" + std::string(400, '9')), -inf);
  EXPECT_EQ(vt100::ReadNumber("0." + std::string(400, '0') + "1"), 0);

  // A half goes to the even neighbour, so 1.5 and 2.5 both give 2. Values out of range stop at the
  // 32-bit limits and NaN gives 0, cases where a plain conversion to an integer would be
  // undefined.
  const std::pair<double, std::int32_t> rounds[] = {
      {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4, 2}, {2.6, 3},
      {1e300, std::numeric_limits<std::int32_t>::max()},
      {-inf, std::numeric_limits<std::int32_t>::min()},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& [value, rounded] : rounds) EXPECT_EQ(vt100::RoundHalfEven(value), rounded) << value;
}

TEST(NumberRule, NextParamSplitsAtTheFirstSemicolon) {
  // NextParam shortens the caller's view as it goes: it returns the text before the semicolon and
  // drops both from the front. Two semicolons in a row therefore give an empty parameter, and the
  // last one keeps its final letter, "4m", at which ReadNumber stops.
  std::string_view params = "1;;4m";
  EXPECT_EQ(vt100::Terminal::NextParam(params), "1");
  EXPECT_EQ(params, ";4m");
  EXPECT_EQ(vt100::Terminal::NextParam(params), "");
  EXPECT_EQ(vt100::Terminal::NextParam(params), "4m");
  EXPECT_EQ(params, "");
}

}  // namespace
