// The reference the xterm emulation is compared with: libvterm 0.1.4 read back as
// xterm shows it. Each expectation here was checked against xterm 379 (Debian 12)
// under Xvfb: its screen through its dump-html action and pixels, its replies read
// from its pty.
//
// Where libvterm 0.1.4 and xterm differ, and the reference shows libvterm's side (a
// comparison that meets one of these must leave it out, or expect xterm's side):
// - SGR 8, hidden: libvterm has no such attribute and shows the text; xterm shows
//   nothing there. (HiddenAndFaint pins it.)
// - SGR 2, faint: libvterm ignores it; xterm shows the foreground at about 2/3,
//   cd0000 as 890000, 0000ee as 00009f. ShownCell has no faint. (HiddenAndFaint)
// - A mark after its character: xterm composes the pair where Unicode has one
//   character for it (e + U+0301 is stored as U+00E9, xterm's precompose), libvterm
//   keeps both. Compare after composing, or use marks with no composed form.
// - Writing over one half of a wide character: xterm blanks the other half;
//   libvterm leaves it (a left half still claiming two cells, or a lone left half).
//   Erasing or deleting at a right half (ECH, DCH) likewise. (WideCharacterHalves)
// - CSI 6 n in origin mode (DECOM): xterm counts from the margins' top left,
//   libvterm from the screen's. (Replies)
// - CSI s and CSI u (save and restore the cursor): libvterm ignores them.
// - DECSTR (CSI ! p): libvterm ignores it; xterm resets attributes, autowrap and more.
// - CSI ? 47 h / l: libvterm ignores it; xterm switches screens (1047 and 1049 agree).
// - OSC 4 (set a palette colour): libvterm ignores it.
// - SGR 38:2::R:G:B, the colon form with its colour-space slot: libvterm reads the
//   slot as red (ff0a14 for 38:2::10:20:30); xterm gives 0a141e. 38:2:R:G:B agrees.
// - SGR 4:2 and other colon underline styles: libvterm underlines; xterm 379 does not.
// - DECFRA (CSI Pc;T;L;B;R $ x): xterm fills the rectangle; libvterm ignores it.
// - Replies: primary DA, xterm ESC[?64;1;2;6;9;15;16;17;18;21;22;28c, libvterm
//   ESC[?1;2c; secondary DA, xterm ESC[>41;379;0c, libvterm ESC[>0;100;0c; DECRQSS
//   for SGR, xterm ESCP1$r0m ESC\, libvterm ESCP1$rm ESC\; XTVERSION (CSI > q) and
//   DECRQM for ANSI modes (CSI 4 $ p, xterm ESC[4;2$y) libvterm does not answer.
// - More than 16 parameters: the reference keeps the first 16 (see the guard in
//   VtermReference.cpp); xterm keeps 30.
// Taken care of inside the reference, so no longer differences: the default colours
// and the palette; bold's brighter colour, which libvterm keeps after SGR 22;
// whole-screen reverse video (DECSCNM), where libvterm flips every cell and xterm
// swaps the default colours; REP, C1 characters in UTF-8, ill-formed UTF-8 and
// parameters past 65535, which the guard handles as xterm does.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "VtermReference.h"

namespace {
constexpr Color kBlack{0, 0, 0};
constexpr Color kWhite{255, 255, 255};
constexpr Color kRed{0xcd, 0, 0};
constexpr Color kBrightRed{0xff, 0, 0};
constexpr Color kGreen{0, 0xcd, 0};
constexpr Color kBlue{0, 0, 0xee};
constexpr Color kBrightBlue{0x5c, 0x5c, 0xff};

std::string Screen(const VtermReference& term) {
  std::string text;
  for (int row = 0; row < term.Rows(); ++row) text += term.RowText(row) + "|\n";
  return text;
}

TEST(VtermReferenceTest, XtermPalette) {
  struct Case {
    int index;
    Color color;
  };
  const Case cases[] = {
      {0, {0, 0, 0}},          {1, {0xcd, 0, 0}},        {4, {0, 0, 0xee}},
      {7, {0xe5, 0xe5, 0xe5}}, {8, {0x7f, 0x7f, 0x7f}},  {12, {0x5c, 0x5c, 0xff}},
      {15, {255, 255, 255}},   {16, {0, 0, 0}},          {17, {0, 0, 95}},
      {22, {0, 95, 0}},        {52, {95, 0, 0}},         {110, {135, 175, 215}},
      {196, {255, 0, 0}},      {231, {255, 255, 255}},   {232, {8, 8, 8}},
      {244, {128, 128, 128}},  {255, {238, 238, 238}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(XtermPaletteColor(c.index), c.color);
    VtermReference term(10, 2);
    term.Feed("\x1b[48;5;" + std::to_string(c.index) + "mx");
    EXPECT_EQ(term.Cell(0, 0).Back, c.color);
  }
}

// One character after each SGR, at column 0: its colours and flags as xterm shows them.
TEST(VtermReferenceTest, Attributes) {
  struct Case {
    const char* name;
    std::string_view bytes;
    Color fore, back;
    bool bold = false, italic = false, underline = false, strike = false;
  };
  const Case cases[] = {
      {"default", "x", kBlack, kWhite},
      {"31", "\x1b[31mx", kRed, kWhite},
      {"91", "\x1b[91mx", kBrightRed, kWhite},
      {"38;5;196", "\x1b[38;5;196mx", {255, 0, 0}, kWhite},
      {"38;2;1;2;3", "\x1b[38;2;1;2;3mx", {1, 2, 3}, kWhite},
      {"38:2:1:2:3", "\x1b[38:2:1:2:3mx", {1, 2, 3}, kWhite},
      {"42", "\x1b[42mx", kBlack, kGreen},
      {"101", "\x1b[101mx", kBlack, kBrightRed},
      {"7", "\x1b[7mx", kWhite, kBlack},
      {"31;42;7", "\x1b[31;42;7mx", kGreen, kRed},
      {"1;31", "\x1b[1;31mx", kBrightRed, kWhite, true},
      {"31 then 1", "\x1b[31m\x1b[1mx", kBrightRed, kWhite, true},
      // xterm's boldColors brightens only colours set by SGR 30 to 37.
      {"1;38;5;1", "\x1b[1;38;5;1mx", kRed, kWhite, true},
      {"1;38;2;205;0;0", "\x1b[1;38;2;205;0;0mx", kRed, kWhite, true},
      // libvterm alone would keep the bright blue after 22.
      {"1;34 then 22", "\x1b[1;34m\x1b[22mx", kBlue, kWhite},
      {"1;34", "\x1b[1;34mx", kBrightBlue, kWhite, true},
      {"1;41", "\x1b[1;41mx", kBlack, kRed, true},  // the background stays
      {"1;31;7", "\x1b[1;31;7mx", kWhite, kBrightRed, true},
      {"3", "\x1b[3mx", kBlack, kWhite, false, true},
      {"4", "\x1b[4mx", kBlack, kWhite, false, false, true},
      {"21", "\x1b[21mx", kBlack, kWhite, false, false, true},
      {"9", "\x1b[9mx", kBlack, kWhite, false, false, false, true},
      {"31 then 0", "\x1b[1;3;4;9;31m\x1b[0mx", kBlack, kWhite},
      {"31 then 39", "\x1b[31;44m\x1b[39mx", kBlack, kBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VtermReference term(10, 2);
    term.Feed(c.bytes);
    const ShownCell cell = term.Cell(0, 0);
    EXPECT_EQ(cell.Text, U"x");
    EXPECT_EQ(cell.Fore, c.fore);
    EXPECT_EQ(cell.Back, c.back);
    EXPECT_EQ(cell.Bold, c.bold);
    EXPECT_EQ(cell.Italic, c.italic);
    EXPECT_EQ(cell.Underline, c.underline);
    EXPECT_EQ(cell.Strike, c.strike);
  }
}

// libvterm 0.1.4's side of two differences from xterm (see the top of this file).
TEST(VtermReferenceTest, HiddenAndFaint) {
  VtermReference term(10, 2);
  term.Feed("\x1b[8mh\x1b[0;2;31mf");
  EXPECT_EQ(term.Cell(0, 0).Text, U"h");  // xterm: nothing shows
  EXPECT_EQ(term.Cell(0, 0).Fore, kBlack);
  EXPECT_EQ(term.Cell(1, 0).Fore, kRed);  // xterm: 890000
}

// DECSCNM swaps xterm's default colours; set colours and SGR 7 keep their meaning.
TEST(VtermReferenceTest, ReverseScreen) {
  VtermReference term(10, 2);
  term.Feed("a\x1b[31mr\x1b[42mg\x1b[0;7mv\x1b[0m\x1b[?5h");
  ASSERT_TRUE(term.ScreenReversed());
  EXPECT_EQ(term.Cell(0, 0).Fore, kWhite);
  EXPECT_EQ(term.Cell(0, 0).Back, kBlack);
  EXPECT_EQ(term.Cell(1, 0).Fore, kRed);
  EXPECT_EQ(term.Cell(1, 0).Back, kBlack);
  EXPECT_EQ(term.Cell(2, 0).Fore, kRed);
  EXPECT_EQ(term.Cell(2, 0).Back, kGreen);
  EXPECT_EQ(term.Cell(3, 0).Fore, kBlack);
  EXPECT_EQ(term.Cell(3, 0).Back, kWhite);
  EXPECT_EQ(term.Cell(5, 1).Back, kBlack);  // blanks too
  term.Feed("\x1b[?5l");
  EXPECT_EQ(term.Cell(0, 0).Back, kWhite);
}

TEST(VtermReferenceTest, WideAndCombiningCharacters) {
  VtermReference term(10, 3);
  term.Feed("\xe4\xb8\xad\xe6\x96\x87x\r\ne\xcc\x81z\r\n\xf0\x9f\x98\x80!");
  EXPECT_EQ(term.Cell(0, 0).Text, U"\u4e2d");
  EXPECT_EQ(term.Cell(0, 0).Width, 2);
  EXPECT_EQ(term.Cell(1, 0).Text, U"");
  EXPECT_EQ(term.Cell(2, 0).Text, U"\u6587");
  EXPECT_EQ(term.Cell(4, 0).Text, U"x");
  EXPECT_EQ(term.Cell(5, 0).Text, U" ");
  EXPECT_EQ(term.Cell(0, 1).Text, U"e\u0301");  // xterm: U+00E9
  EXPECT_EQ(term.Cell(0, 1).Width, 1);
  EXPECT_EQ(term.Cell(1, 1).Text, U"z");
  EXPECT_EQ(term.Cell(0, 2).Width, 2);
  EXPECT_EQ(term.Cell(2, 2).Text, U"!");
  EXPECT_EQ(term.RowText(0), "\xe4\xb8\xad\xe6\x96\x87x     ");

  // A wide character that does not fit the row's end goes to the next row whole.
  VtermReference edge(5, 2);
  edge.Feed("abcd\xe4\xb8\xad");
  EXPECT_EQ(edge.Cell(4, 0).Text, U" ");
  EXPECT_EQ(edge.Cell(0, 1).Text, U"\u4e2d");
}

// libvterm's side of a difference from xterm: xterm blanks the half left over.
TEST(VtermReferenceTest, WideCharacterHalves) {
  VtermReference right(10, 2);
  right.Feed("\xe4\xb8\xad\xe6\x96\x87\r\x1b[Cx");
  EXPECT_EQ(right.Cell(0, 0).Text, U"\u4e2d");  // xterm: a blank
  EXPECT_EQ(right.Cell(1, 0).Text, U"x");
  VtermReference left(10, 2);
  left.Feed("\xe4\xb8\xad\xe6\x96\x87\rx");
  EXPECT_EQ(left.Cell(0, 0).Width, 2);  // xterm: 1
  EXPECT_EQ(left.Cell(1, 0).Text, U"");  // xterm: a blank
}

TEST(VtermReferenceTest, CursorAndScreens) {
  VtermReference term(80, 24);
  term.Feed("\x1b[5;10Hx");
  EXPECT_EQ(term.CursorRow(), 4);
  EXPECT_EQ(term.CursorCol(), 10);
  EXPECT_EQ(term.Cell(9, 4).Text, U"x");
  term.Feed("\x1b[999;999H");
  EXPECT_EQ(term.CursorRow(), 23);
  EXPECT_EQ(term.CursorCol(), 79);
  term.Feed("\x1b[?25l");
  EXPECT_FALSE(term.CursorVisible());
  term.Feed("\x1b[?25h");
  EXPECT_TRUE(term.CursorVisible());

  // Printing the last column leaves the cursor there until the next character.
  term.Feed("\x1b[1;1H" + std::string(80, 'w'));
  EXPECT_EQ(term.CursorRow(), 0);
  EXPECT_EQ(term.CursorCol(), 79);
  term.Feed("v");
  EXPECT_EQ(term.Cell(0, 1).Text, U"v");

  // 1049: the cursor saved, a clear alternate screen, and both back after.
  term.Feed("\x1b[3;3H\x1b[?1049h");
  EXPECT_TRUE(term.AltScreen());
  EXPECT_EQ(term.Cell(9, 4).Text, U" ");
  term.Feed("\x1b[1;1Halt");
  EXPECT_EQ(term.RowText(0).substr(0, 3), "alt");
  term.Feed("\x1b[?1049l");
  EXPECT_FALSE(term.AltScreen());
  EXPECT_EQ(term.Cell(9, 4).Text, U"x");
  EXPECT_EQ(term.Cell(0, 0).Text, U"w");
  EXPECT_EQ(term.CursorRow(), 2);
  EXPECT_EQ(term.CursorCol(), 2);
}

TEST(VtermReferenceTest, Replies) {
  VtermReference term(80, 24);
  term.Feed("\x1b[3;7H\x1b[6n");
  EXPECT_EQ(term.Replies(), "\x1b[3;7R");
  EXPECT_EQ(term.Replies(), "");
  term.Feed("\x1b[5n");
  EXPECT_EQ(term.Replies(), "\x1b[0n");
  term.Feed("\x1b[c");
  EXPECT_EQ(term.Replies(), "\x1b[?1;2c");  // xterm: ESC[?64;1;2;6;9;15;16;17;18;21;22;28c
  term.Feed("\x1b[5;10r\x1b[?6h\x1b[2;3H\x1b[6n");
  EXPECT_EQ(term.Replies(), "\x1b[6;3R");  // xterm: ESC[2;3R
}

TEST(VtermReferenceTest, Resize) {
  VtermReference term(10, 3);
  term.Feed("abc\r\ndef");
  term.Resize(20, 5);
  EXPECT_EQ(term.Columns(), 20);
  EXPECT_EQ(term.Rows(), 5);
  EXPECT_EQ(term.RowText(0), "abc                 ");
  term.Feed("\x1b[5;20Hz");
  EXPECT_EQ(term.Cell(19, 4).Text, U"z");
  term.Resize(1, 0);
  EXPECT_EQ(term.Columns(), VtermReference::kMinColumns);
  EXPECT_EQ(term.Rows(), 1);
  term.Feed("\xe4\xb8\xad");  // fits two columns
  EXPECT_EQ(term.Cell(5, 5).Text, U" ");  // outside the screen: a blank
}

// REP as xterm does it: the character just printed again, wrapping, and nothing when
// anything but a character came before it.
TEST(VtermReferenceTest, Repeat) {
  struct Case {
    const char* name;
    std::string_view bytes;
    std::string row0, row1;
    int cursorRow, cursorCol;
  };
  const Case cases[] = {
      {"after a character", "a\x1b[3b", "aaaa      ", "          ", 0, 4},
      {"wraps", "a\x1b[12b", "aaaaaaaaaa", "aaa       ", 1, 3},
      {"count left out", "a\x1b[b", "aa        ", "          ", 0, 2},
      {"nothing before", "\x1b[3bx", "x         ", "          ", 0, 1},
      {"after a control", "a\r\n\x1b[3b", "a         ", "          ", 1, 0},
      {"after SGR", "a\x1b[31m\x1b[3b", "a         ", "          ", 0, 1},
      {"the base without its mark", "e\xcc\x81\x1b[2b", "e\xcc\x81" "ee       ",
       "          ", 0, 3},
      {"wide", "\xe4\xb8\xad\x1b[1b", "\xe4\xb8\xad\xe4\xb8\xad      ", "          ", 0, 4},
      {"after a mark alone", "\xcc\x81\x1b[2bx", "x         ", "          ", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VtermReference term(10, 3);
    term.Feed(c.bytes);
    EXPECT_EQ(term.RowText(0), c.row0);
    EXPECT_EQ(term.RowText(1), c.row1);
    EXPECT_EQ(term.CursorRow(), c.cursorRow);
    EXPECT_EQ(term.CursorCol(), c.cursorCol);
  }

  // A count past 65535 stops there, as xterm's does; the screen shows the same as
  // after 65535 repeats, however they are shortened.
  VtermReference term(80, 24);
  term.Feed("a\x1b[99999999b");
  EXPECT_EQ(term.CursorRow(), 23);
  EXPECT_EQ(term.CursorCol(), 65536 % 80);
  EXPECT_EQ(term.RowText(0), std::string(80, 'a'));
}

// Input that makes libvterm 0.1.4 itself hang or write out of bounds, and what xterm
// shows for it.
TEST(VtermReferenceTest, InputLibvtermCannotTake) {
  VtermReference term(20, 6);
  // 41 parameters: the first 16 are kept, so neither the 20th (31) nor the 41st (1)
  // takes effect (xterm takes the 20th and so makes this one red).
  term.Feed("\x1b[" + std::string(19, ';') + "31" + std::string(21, ';') + "1mx");
  EXPECT_EQ(term.Cell(0, 0).Fore, kBlack);
  EXPECT_FALSE(term.Cell(0, 0).Bold);
  term.Feed("\x1b[" + std::string(15, ';') + "31mr");
  EXPECT_EQ(term.Cell(1, 0).Fore, kRed);  // the 16th is still read

  // U+0085 and U+009B in UTF-8 show nothing and do nothing.
  term.Feed("\x1b[m\r\nab\xc2\x85" "c\xc2\x9b" "31md");
  EXPECT_EQ(term.RowText(1), "abc31md             ");

  // Ill-formed UTF-8 (xterm's U+FFFDs).
  term.Feed("\r\na\xff" "b\xc3" "c\xe4\xb8" "d\xc0\x80" "e\xed\xa0\x80" "f\xf5\x80" "g");
  EXPECT_EQ(term.RowText(2),
            "a\uFFFD" "b\uFFFD" "c\uFFFD" "d\uFFFD" "e\uFFFD" "f\uFFFD" "g       ");
  // A control inside a character ends it; what follows is a byte on its own.
  term.Feed("\r\n\xe4\n\xb8" "x");
  EXPECT_EQ(term.RowText(3), "\uFFFD                   ");
  EXPECT_EQ(term.RowText(4), " \uFFFDx                 ");
}

// Whole or a byte at a time, a stream shows the same: nothing of a sequence, a string
// or a character under way is lost or taken twice where a write ends.
TEST(VtermReferenceTest, SplitAnywhere) {
  const std::vector<std::string> streams = {
      "\x1b[1;31mred\x1b[0m \xe4\xb8\xad\xe6\x96\x87 e\xcc\x81 \xf0\x9f\x98\x80\r\n",
      "\x1b]0;title\x1b\\after\x1b]2;t\x07" "bel\x1bP$qm\x1b\\dcs",
      "x\x1b[" + std::string(30, ';') + "4m\x1b[38:2::1:2:3my\x1b[?1049h\x1b[2J",
      "a\x1b[5b\x1b(0lqk\x1b(B\x1b#8\x1b[3;5r\x1b[?6h\x1b[Hz\x1b[6n\x1b[c",
      "\xc2\x9b\xe4\n\xb8\xad\x18\x1b[31\x1a\x1b\x1b[32mq\x1b\x7f[m\x00\x7f!",
  };
  for (const std::string& stream : streams) {
    SCOPED_TRACE(stream);
    VtermReference whole(12, 6);
    VtermReference split(12, 6);
    whole.Feed(stream);
    for (char c : stream) split.Feed(std::string_view(&c, 1));
    EXPECT_EQ(Screen(split), Screen(whole));
    for (int row = 0; row < 6; ++row) {
      for (int col = 0; col < 12; ++col) {
        ASSERT_EQ(split.Cell(col, row), whole.Cell(col, row)) << col << "," << row;
      }
    }
    EXPECT_EQ(split.CursorCol(), whole.CursorCol());
    EXPECT_EQ(split.CursorRow(), whole.CursorRow());
    EXPECT_EQ(split.AltScreen(), whole.AltScreen());
    EXPECT_EQ(split.Replies(), whole.Replies());
  }
}
}  // namespace
