// The xterm emulation, family by family: what each sequence leaves on the screen, where
// it leaves the cursor, the colours and flags of chosen cells, and what it answers.
// Every row is fed whole, cut at every byte boundary and a byte at a time, and must
// show the same each way. Where a row pins a choice of xterm's that libvterm does not
// share, xterm 379 was asked (its screen read back by its HTML dump, CSI 10 i).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XtermRig.h"

// The sequences in the tables are glued together from adjacent string literals. A hex escape takes
// as many hex digits as follow it, so a literal is closed before a letter or digit that could be
// read as one more: "\x7f" "Cx" is DEL, C, x, while "\x7fCx" would be a single oversized escape.
// ESC "c" is sound for the same reason, since each literal is decoded before the joining.
#define ESC "\x1b"
#define CSI ESC "["
#define OSC ESC "]"
#define ST ESC "\\"
// Three bytes for one character, so cutting a stream at its byte boundaries also cuts inside the
// character.
#define WIDE "\xe4\xb8\xad"   // U+4E2D, two cells
#define WIDE2 "\xe6\x96\x87"  // U+6587
#define ACUTE "\xcc\x81"      // U+0301, a mark
// What the letter q turns into while the DEC graphics set is in use, so rows that designate that
// set expect HLINE where the stream has q.
#define HLINE "\xe2\x94\x80"  // U+2500, DEC graphics q

namespace {

using namespace std::string_literals;
using charset::Kind;
using xterm_test::XtermRig;

// Text without attributes is expected in kBlack on kWhite. Palette colour 0 is the same black, so
// a black cell alone does not tell the default foreground from colour 0. White is different: code
// 37 gives 229,229,229, so a kWhite background can be told from palette colour 7.
constexpr Color kBlack{0, 0, 0};
constexpr Color kWhite{255, 255, 255};
// The 205 shades are what codes 30 to 37 and 40 to 47 give, the 255 ones what 90 to 97 and 100 to
// 107 give. Bold moves a foreground from the first group to the second, so 1;31 is expected as
// kBrightRed and 41 with bold still as kRed.
constexpr Color kRed{205, 0, 0};
constexpr Color kBrightRed{255, 0, 0};
constexpr Color kGreen{0, 205, 0};
constexpr Color kYellow{205, 205, 0};
constexpr Color kBlue{0, 0, 238};
constexpr Color kBrightBlue{92, 92, 255};

// A cell's colours and font flags (FontBold, FontItalic, FontUnderline, FontStrike).
struct At {
  // Column first, then row, both from 0. Case below gives its cursor the other way round, row
  // first, and both are filled by position, so a swapped pair compiles without complaint.
  int col, row;
  // The colours as they end up in the cell, after bold, dim, hidden and reverse have been worked
  // in. Under 31;42;7 the expected pair is therefore green on red.
  Color fore, back;
  // Left out, this still checks something: the cell must then have none of the font flags.
  std::uint8_t flags = 0;
};

// One row of a family's table, filled by position: name, stream, screen, cursor row, cursor
// column, then the optional cells and encoding. A row that needs another encoding but checks no
// cells has to write {} for the cells to reach it.
struct Case {
  const char* name;
  // A plain literal converted to std::string ends at its first NUL. Rows that send NUL carry the s
  // suffix on their last literal, which applies to the whole joined string and keeps its full
  // length.
  std::string bytes;
  // Rows from the top, trailing blanks left out; rows not given are blank.
  std::vector<std::string> screen;
  // Counted from 0, while the parameters in the streams count from 1: CSI 2;3H followed by x
  // writes at row 1, column 2 and is expected to leave the cursor at 1, 3. After a character in
  // the last column the cursor stays on that column, so a full row of ten ends at 9 and not at 10.
  int row, col;  // the cursor
  std::vector<At> cells = {};
  Kind kind = Kind::Utf8;
};

std::string Repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Cells are compared as text so that a failed check prints all three components at once, such as
// "205,0,0" against "255,0,0".
std::string Rgb(Color c) {
  return std::to_string(c.Red) + "," + std::to_string(c.Green) + "," + std::to_string(c.Blue);
}

// Reads the cell straight from the rig's grid. The trace names column and row, since one table row
// may check several cells.
void ExpectCell(const XtermRig& rig, const At& at) {
  SCOPED_TRACE("cell " + std::to_string(at.col) + "," + std::to_string(at.row));
  const Cell& cell = rig.grid.At(at.col, at.row);
  EXPECT_EQ(Rgb(cell.Text), Rgb(at.fore));
  EXPECT_EQ(Rgb(cell.Back), Rgb(at.back));
  // Just the font bits count here; whatever else Flags holds for the cell does not fail the check.
  EXPECT_EQ(cell.Flags & FontFlags, at.flags);
  // Reverse video has to arrive as exchanged colours. A terminal that kept the colours and marked
  // the cell as inverted would fail here even if it looked the same on a window.
  EXPECT_FALSE(cell.Inverted);
}

// Runs a table against a screen of the given size. A case is judged twice: its end state after one
// feed is compared with the table, and then SplitThatDiffers looks for a way of cutting the same
// bytes that ends differently. The checks are EXPECTs, so one bad row does not hide those after
// it.
void RunFamily(int columns, int rows, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new terminal for each case, so modes, margins, tab stops and saved cursors of one row
    // cannot reach the next, and rows can be moved or removed freely.
    XtermRig rig(columns, rows, c.kind);
    rig.Feed(c.bytes);
    std::vector<std::string> screen = c.screen;
    // Pads the expected screen with empty rows to the full height, so rows a case leaves out must
    // really be blank. It cuts as well: a table row listing more lines than the screen has would
    // lose the extra ones without a failure.
    screen.resize(static_cast<std::size_t>(rows));
    EXPECT_EQ(rig.Screen(), screen);
    EXPECT_EQ(rig.term.CursorRow(), c.row);
    EXPECT_EQ(rig.term.CursorCol(), c.col);
    for (const At& at : c.cells) ExpectCell(rig, at);
    // The answer is text so that a failure can tell which split went wrong; the empty string means
    // none did.
    EXPECT_EQ(xterm_test::SplitThatDiffers(columns, rows, c.kind, c.bytes), "");
  }
}

// The rule behind most of these rows is the pending wrap. The tenth character leaves the cursor on
// column 9, and the next one first moves to a new row. BS or CR cancels that: after 0123456789 and
// BS the cursor is on column 8, so X replaces the 8. Resetting autowrap merely holds it back: X
// then overwrites column 9, and once autowrap is set again Y goes to row 1.
TEST(XtermTerminal, Printing) {
  RunFamily(10, 4, {
      {"text", "abc", {"abc"}, 0, 3},
      {"the last column keeps the cursor", "0123456789", {"0123456789"}, 0, 9},
      {"the next character wraps", "0123456789a", {"0123456789", "a"}, 1, 1},
      {"a wrap on the bottom row scrolls", CSI "4;1H0123456789ab", {"", "", "0123456789", "ab"}, 3,
       2},
      {"CR ends the pending wrap", "0123456789\rX", {"X123456789"}, 0, 1},
      {"BS from the pending wrap steps back", "0123456789\bX", {"01234567X9"}, 0, 9},
      {"BS stops at column 0", "\b\bX", {"X"}, 0, 1},
      {"without autowrap the last column is overwritten", CSI "?7l0123456789abc", {"012345678c"},
       0, 9},
      {"autowrap set again wraps from the last column", CSI "?7l0123456789" CSI "?7hX",
       {"0123456789", "X"}, 1, 1},
      {"autowrap reset keeps the wrap pending", "0123456789" CSI "?7lX" CSI "?7hY",
       {"012345678X", "Y"}, 1, 1},
      {"LF keeps the column", "ab\ncd", {"ab", "  cd"}, 1, 4},
      {"VT and FF move as LF", "a\vb\fc", {"a", " b", "  c"}, 2, 3},
      {"LF on the bottom row scrolls", CSI "4;1Ha\nb", {"", "", "a", " b"}, 3, 2},
      {"LNM: LF returns the carriage too", CSI "20ha\nb", {"a", "b"}, 1, 1},
      {"DEL, NUL and other C0 controls print nothing", "a\x7f\x00\x01\x05\x1c" "b"s, {"ab"}, 0, 2},
      {"IRM inserts", "abc\r" CSI "4hXY", {"XYabc"}, 0, 2},
      {"IRM pushes cells off the row", "0123456789\r" CSI "4hX", {"X012345678"}, 0, 1},
      {"IRM reset replaces again", "abc\r" CSI "4h" CSI "4lX", {"Xbc"}, 0, 1},
      {"text takes the colours in force", "a" CSI "31mb", {"ab"}, 0, 2,
       {{0, 0, kBlack, kWhite}, {1, 0, kRed, kWhite}}},
      {"a title is never drawn", OSC "2;title\x07x", {"x"}, 0, 1},
  });
}

// Three outcomes need telling apart. An abandoned sequence ends at CAN or SUB and its remaining
// bytes are text, so CSI 31 CAN m x shows "mx". A voided or unknown one is swallowed up to its
// final byte. A control inside a sequence acts at once and the sequence goes on: after "ab", CSI 1
// CR C returns to column 0, then moves right by one, so x replaces the b.
TEST(XtermTerminal, Sequences) {
  RunFamily(10, 2, {
      {"a C0 control inside a CSI acts at once", "ab" CSI "1\rCx", {"ax"}, 0, 2},
      {"a C0 control inside an escape acts at once", "a" ESC "(\n0q", {"a", " " HLINE}, 1, 2},
      {"CAN abandons a sequence", CSI "31\x18mx", {"mx"}, 0, 2, {{1, 0, kBlack, kWhite}}},
      {"SUB abandons a sequence", "ab" CSI "2\x1aJx", {"abJx"}, 0, 4},
      {"ESC starts afresh", CSI "31" CSI "32mx", {"x"}, 0, 1, {{0, 0, kGreen, kWhite}}},
      {"DEL inside a CSI is ignored", CSI "2\x7f" "Cx", {"  x"}, 0, 3},
      {"DCS is never drawn", ESC "Pq#0;2;0;0;0#0~~" ST "x", {"x"}, 0, 1},
      {"SOS, PM and APC are never drawn", ESC "Xa" ST ESC "^b" ST ESC "_c" ST "x", {"x"}, 0, 1},
      {"a DCS ended by CAN", ESC "Pabc\x18x", {"x"}, 0, 1},
      {"OSC is never drawn", OSC "52;c;?\x07" OSC "8;;http://a" ST "x", {"x"}, 0, 1},
      {"an unknown CSI is consumed", CSI "?999;5zx" CSI ">1;2;3Wy", {"xy"}, 0, 2},
      {"an unknown escape is consumed", ESC "#9" ESC "%G" ESC " Fx", {"x"}, 0, 1},
      {"a marker after a parameter voids the CSI", CSI "2?5Hx", {"x"}, 0, 1},
      {"a third intermediate voids the CSI", CSI "1 !\"px", {"x"}, 0, 1},
      {"C1 controls in UTF-8 neither print nor act", "\xc2\x9b" "2Cx", {"2Cx"}, 0, 3},
      {"byte 0x9B in Windows-1252 prints", "\x9b" "x", {"\xe2\x80\xba" "x"}, 0, 2, {},
       Kind::Windows1252},
      {"huge parameters saturate", CSI "99999999999;99999999999Hx", {"", "         x"}, 1, 9},
  });
}

// Missing and zero parameters count as 1, and moves stop at the edges. Even a move that gets
// nowhere ends a pending wrap: after ten characters CUF cannot leave column 9, yet X then
// overwrites the 9 there. CUB from the same state goes to column 8. Rows that check only the
// cursor's position would miss this, which is why an X is printed after the move.
TEST(XtermTerminal, Cursor) {
  RunFamily(10, 4, {
      {"CUP", CSI "2;3Hx", {"", "  x"}, 1, 3},
      {"HVP", CSI "2;3fx", {"", "  x"}, 1, 3},
      {"CUP with nothing: home", CSI "3;3H" CSI "Hx", {"x"}, 0, 1},
      {"CUP with a column only", CSI ";5Hx", {"    x"}, 0, 5},
      {"CUP stops at the screen's edge", CSI "99;99Hx", {"", "", "", "         x"}, 3, 9},
      {"CUU", CSI "4;1H" CSI "Ax", {"", "", "x"}, 2, 1},
      {"CUU stops at the top", CSI "2;1H" CSI "9Ax", {"x"}, 0, 1},
      {"CUD", CSI "2Bx", {"", "", "x"}, 2, 1},
      {"CUD stops at the bottom", CSI "9Bx", {"", "", "", "x"}, 3, 1},
      {"CUF", CSI "3Cx", {"   x"}, 0, 4},
      {"CUF stops at the last column", CSI "99Cx", {"         x"}, 0, 9},
      {"CUB, 0 counting as 1", "abc" CSI "0Dx", {"abx"}, 0, 3},
      {"CUB ends the pending wrap", "0123456789" CSI "DX", {"01234567X9"}, 0, 9},
      {"CUF ends the pending wrap", "0123456789" CSI "CX", {"012345678X"}, 0, 9},
      {"CNL", CSI "1;5H" CSI "2Ex", {"", "", "x"}, 2, 1},
      {"CPL", CSI "3;5H" CSI "2Fx", {"x"}, 0, 1},
      {"CHA", "abc" CSI "6Gx", {"abc  x"}, 0, 6},
      {"HPA", CSI "6`x", {"     x"}, 0, 6},
      {"HPR", "a" CSI "2ax", {"a  x"}, 0, 4},
      {"VPA keeps the column", "ab" CSI "3dx", {"ab", "", "  x"}, 2, 3},
      {"VPR", "ab" CSI "2ex", {"ab", "", "  x"}, 2, 3},
  });
}

// On twenty columns the initial stops in reach are 8 and 16, and a third tab ends on column 19.
// CBT from column 18 by two goes to 16, then 8. HT and CBT differ from CUF and CUB in one point:
// they leave a pending wrap alone, so after a full row the X is expected on the next one.
TEST(XtermTerminal, Tabs) {
  RunFamily(20, 2, {
      {"HT to every eighth column", "\tx\ty", {"        x       y"}, 0, 17},
      {"HT stops at the last column", "\t\t\tx", {"                   x"}, 0, 19},
      {"HTS", CSI "4G" ESC "H\r\tx", {"   x"}, 0, 4},
      {"TBC 0 clears the stop under the cursor", CSI "9G" CSI "g\r\tx", {"                x"}, 0,
       17},
      {"TBC 3 clears every stop", CSI "3g\tx", {"                   x"}, 0, 19},
      {"TBC 1 clears nothing", CSI "1g\tx", {"        x"}, 0, 9},
      {"CHT", CSI "2Ix", {"                x"}, 0, 17},
      {"CBT", CSI "19G" CSI "2Zx", {"        x"}, 0, 9},
      {"CBT stops at column 0", CSI "5G" CSI "9Zx", {"x"}, 0, 1},
      {"HT keeps the pending wrap", "01234567890123456789\tX", {"01234567890123456789", "X"}, 1, 1},
      {"CBT keeps the pending wrap", "01234567890123456789" CSI "ZX",
       {"01234567890123456789", "X"}, 1, 1},
      {"RIS brings the stops back", CSI "3g" ESC "c\tx", {"        x"}, 0, 9},
  });
}

// Puts one letter on each of four rows and ends without a line break, so nothing has scrolled yet
// and the cursor is at row 3, column 1. The Resize test uses it too.
#define ABCD "a\r\nb\r\nc\r\nd"

// CSI 2;3r makes rows 1 and 2 the region. A line feed on row 2 then drops b, moves c up and leaves
// a and d in place. Origin mode changes how row parameters are read, not how the expected cursor
// is given: with it on, CUP 2;2 goes to screen row 2, column 1, and the table says row 2.
TEST(XtermTerminal, MarginsAndScrolling) {
  // In the row where SU keeps the pending wrap, the digits move twice. They fill row 3, SU lifts
  // them to row 2, and the X still has a wrap due on the bottom row, which scrolls the screen once
  // more. That is why they are expected on row 1, with an empty row between them and the X.
  RunFamily(10, 4, {
      {"DECSTBM homes the cursor", ABCD CSI "2;3rx", {"x", "b", "c", "d"}, 0, 1},
      {"LF at the bottom margin scrolls the region", ABCD CSI "2;3r" CSI "3;1H\nX",
       {"a", "c", "X", "d"}, 2, 1},
      {"IND", ABCD CSI "2;3r" CSI "3;1H" ESC "DX", {"a", "c", "X", "d"}, 2, 1},
      {"NEL", ABCD CSI "2;3r" CSI "3;5H" ESC "EX", {"a", "c", "X", "d"}, 2, 1},
      {"LF below the region stops at the bottom", ABCD CSI "2;3r" CSI "4;1H\n\nX",
       {"a", "b", "c", "X"}, 3, 1},
      {"RI at the top margin scrolls the region down", ABCD CSI "2;3r" CSI "2;1H" ESC "MX",
       {"a", "X", "b", "d"}, 1, 1},
      {"RI above the region stops at the top", ABCD CSI "3;4r" CSI "1;1H" ESC "MX",
       {"X", "b", "c", "d"}, 0, 1},
      {"DECOM: CUP counts from the region", ABCD CSI "2;3r" CSI "?6h" CSI "2;2HX",
       {"a", "b", "cX", "d"}, 2, 2},
      {"DECOM: CUP stops at the region's bottom", ABCD CSI "2;3r" CSI "?6h" CSI "9;1HX",
       {"a", "b", "X", "d"}, 2, 1},
      {"DECOM: VPA counts from the region", ABCD CSI "2;3r" CSI "?6h" CSI "2dX",
       {"a", "b", "X", "d"}, 2, 1},
      {"DECOM set homes to the region", ABCD CSI "2;3r" CSI "4;4H" CSI "?6hX",
       {"a", "X", "c", "d"}, 1, 1},
      {"DECOM reset homes to the screen", ABCD CSI "2;3r" CSI "?6h" CSI "?6lX",
       {"X", "b", "c", "d"}, 0, 1},
      {"a region of one line is refused, the cursor stays", ABCD CSI "4;4H" CSI "3;3rX",
       {"a", "b", "c", "d  X"}, 3, 4},
      {"DECSTBM alone: the whole screen", ABCD CSI "2;3r" CSI "r" CSI "4;1H\nX",
       {"b", "c", "d", "X"}, 3, 1},
      {"CUU stops at the top margin", ABCD CSI "2;3r" CSI "3;1H" CSI "5AX", {"a", "X", "c", "d"},
       1, 1},
      {"CUU above the region goes to the top", ABCD CSI "3;4r" CSI "2;1H" CSI "5AX",
       {"X", "b", "c", "d"}, 0, 1},
      {"CUD stops at the bottom margin", ABCD CSI "2;3r" CSI "2;1H" CSI "5BX",
       {"a", "b", "X", "d"}, 2, 1},
      {"SU scrolls the region", ABCD CSI "2;3r" CSI "S", {"a", "c", "", "d"}, 0, 0},
      {"SD scrolls the region down", ABCD CSI "2;3r" CSI "T", {"a", "", "b", "d"}, 0, 0},
      {"SU keeps the pending wrap", CSI "4;1H0123456789" CSI "SX", {"", "0123456789", "", "X"}, 3,
       1},
      {"CSI 0 T is xterm's mouse tracking, not a scroll", ABCD CSI "0T", {"a", "b", "c", "d"}, 3,
       1},
      {"IL, the cursor to column 0", ABCD CSI "2;3r" CSI "2;2H" CSI "L", {"a", "", "b", "d"}, 1, 0},
      {"IL outside the region does nothing", ABCD CSI "2;3r" CSI "4;2H" CSI "L",
       {"a", "b", "c", "d"}, 3, 1},
      {"DL", ABCD CSI "2;3r" CSI "2;1H" CSI "M", {"a", "c", "", "d"}, 1, 0},
      {"DL of more than the region", ABCD CSI "2;3r" CSI "2;1H" CSI "9M", {"a", "", "", "d"}, 1, 0},
  });
}

// Fills all thirty cells of a 10 by 3 screen and ends with the wrap pending on the last row. One
// more printed character would scroll, so rows that use it either move the cursor first or test
// what becomes of that wrap.
#define ROWS3 "0123456789\r\nabcdefghij\r\nABCDEFGHIJ"

// The cell under the cursor belongs to the erased part in both directions: at column 3, EL 0
// leaves "abc" and EL 1 leaves "efghij" after four blanks. The cursor stays where it was. For the
// pending wrap a Y is printed afterwards: had the wrap survived, the Y would scroll the screen
// instead of replacing the J in column 9.
TEST(XtermTerminal, Erasing) {
  RunFamily(10, 3, {
      {"EL 0", ROWS3 CSI "2;4H" CSI "K", {"0123456789", "abc", "ABCDEFGHIJ"}, 1, 3},
      {"EL 1", ROWS3 CSI "2;4H" CSI "1K", {"0123456789", "    efghij", "ABCDEFGHIJ"}, 1, 3},
      {"EL 2", ROWS3 CSI "2;4H" CSI "2K", {"0123456789", "", "ABCDEFGHIJ"}, 1, 3},
      {"ED 0", ROWS3 CSI "2;4H" CSI "J", {"0123456789", "abc"}, 1, 3},
      {"ED 1", ROWS3 CSI "2;4H" CSI "1J", {"", "    efghij", "ABCDEFGHIJ"}, 1, 3},
      {"ED 2", ROWS3 CSI "2;4H" CSI "2J", {}, 1, 3},
      {"ED 3 leaves the screen", ROWS3 CSI "3J", {"0123456789", "abcdefghij", "ABCDEFGHIJ"}, 2, 9},
      {"ECH", ROWS3 CSI "2;3H" CSI "3X", {"0123456789", "ab   fghij", "ABCDEFGHIJ"}, 1, 2},
      {"ECH past the row's end", ROWS3 CSI "2;9H" CSI "9X",
       {"0123456789", "abcdefgh", "ABCDEFGHIJ"}, 1, 8},
      {"ICH", ROWS3 CSI "2;3H" CSI "2@", {"0123456789", "ab  cdefgh", "ABCDEFGHIJ"}, 1, 2},
      {"ICH past the row's end", ROWS3 CSI "2;3H" CSI "99@", {"0123456789", "ab", "ABCDEFGHIJ"}, 1,
       2},
      {"DCH", ROWS3 CSI "2;3H" CSI "2P", {"0123456789", "abefghij", "ABCDEFGHIJ"}, 1, 2},
      {"DCH past the row's end", ROWS3 CSI "2;3H" CSI "99P", {"0123456789", "ab", "ABCDEFGHIJ"}, 1,
       2},
      {"EL ends the pending wrap", ROWS3 CSI "KY", {"0123456789", "abcdefghij", "ABCDEFGHIY"}, 2,
       9},
      {"ECH ends the pending wrap", ROWS3 CSI "XY", {"0123456789", "abcdefghij", "ABCDEFGHIY"}, 2,
       9},
      {"ED ends the pending wrap", ROWS3 CSI "JY", {"0123456789", "abcdefghij", "ABCDEFGHIY"}, 2,
       9},
      {"ICH ends the pending wrap", ROWS3 CSI "@Y", {"0123456789", "abcdefghij", "ABCDEFGHIY"}, 2,
       9},
      // Erasing takes the background in force, without reverse, and no font flags.
      {"erased cells take the background", CSI "31;43;4;7m" CSI "2;4H" CSI "K", {}, 1, 3,
       {{5, 1, kBlack, kYellow}, {0, 0, kBlack, kWhite}}},
      {"inserted and scrolled-in cells too", CSI "44m" CSI "S" CSI "@", {}, 0, 0,
       {{0, 0, kBlack, kBlue}, {9, 2, kBlack, kBlue}, {1, 0, kBlack, kWhite}}},
  });
}

// A wide character must never be left as half: whatever hits one of its cells blanks the other.
// Written at column 1 over two wide ones, a third covers columns 1 and 2, so columns 0 and 3 turn
// blank. The same goes for the row's end: ICH would move the one in columns 8 and 9 to 9 and 10,
// so it is dropped and column 9 stays blank. Marks take no cell, and a character keeps at most two
// of them.
TEST(XtermTerminal, WideAndCombiningCharacters) {
  RunFamily(10, 3, {
      {"a wide character takes two cells", WIDE "x", {WIDE "x"}, 0, 3},
      {"one that does not fit the last column wraps whole", "012345678" WIDE, {"012345678", WIDE},
       1, 2},
      {"without autowrap it is left out", CSI "?7l012345678" WIDE, {"012345678"}, 0, 9},
      {"from the pending wrap it starts the next row", "0123456789" WIDE, {"0123456789", WIDE}, 1,
       2},
      {"over its right half: the left half goes", WIDE "\bx", {" x"}, 0, 2},
      {"over its left half: the right half goes", WIDE "\rx", {"x"}, 0, 1},
      {"a wide one over two halves", WIDE WIDE2 CSI "1;2H" WIDE, {" " WIDE}, 0, 3},
      {"ECH on a right half erases the whole", WIDE WIDE2 CSI "1;2H" CSI "X", {"  " WIDE2}, 0, 1},
      {"DCH on a right half", WIDE WIDE2 "x" CSI "1;2H" CSI "P", {" " WIDE2 "x"}, 0, 1},
      {"ICH pushing one past the row's end", "12345678" WIDE CSI "1;2H" CSI "@", {"1 2345678"}, 0,
       1},
      {"ICH on a right half erases the whole", WIDE WIDE2 "x" CSI "1;2H" CSI "@",
       {"   " WIDE2 "x"}, 0, 1},
      {"ICH on a left half moves it whole", WIDE "\xc3\xa9" CSI "1;1H" CSI "@",
       {" " WIDE "\xc3\xa9"}, 0, 0},
      {"DCH on a left half", WIDE "\xc3\xa9" CSI "1;1H" CSI "P", {" \xc3\xa9"}, 0, 0},
      {"a mark joins the character before", "e" ACUTE "x", {"e" ACUTE "x"}, 0, 2},
      {"a mark at the pending wrap joins the last column", "012345678e" ACUTE "z",
       {"012345678e" ACUTE, "z"}, 1, 1},
      {"a mark with nothing before is dropped", ACUTE "x", {"x"}, 0, 1},
      {"a third mark is dropped", "e" ACUTE "\xcc\x82\xcc\x83", {"e" ACUTE "\xcc\x82"}, 0, 1},
      {"a mark joins a wide character", WIDE ACUTE "x", {WIDE ACUTE "x"}, 0, 3},
      {"ill-formed UTF-8 shows U+FFFD", "a\xff" "b\xe4\xb8" "c",
       {"a\xef\xbf\xbd" "b\xef\xbf\xbd" "c"}, 0, 5},
      {"an open character ends at a control", "\xe4\r" "b", {"b"}, 0, 1},
      {"code page 437", "\xc9\xcd\xbb", {"\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"}, 0, 3, {},
       Kind::Cp437},
      {"Windows-1252", "\x80\xe9", {"\xe2\x82\xac\xc3\xa9"}, 0, 2, {}, Kind::Windows1252},
  });
}

// Text of several characters in UTF-8, which the terminal prints a run at a time where
// nothing but plain characters comes: the edges of such a run.
TEST(XtermTerminal, Utf8Text) {
// These three take two bytes but one cell each, so expected columns count characters and not
// bytes: E_ACUTE, seven digits and WIDE are 1 + 7 + 2 = 10 cells, a full row. They are undefined
// again at the end of the test.
#define E_ACUTE "\xc3\xa9"  // U+00E9
#define U_UML "\xc3\xbc"    // U+00FC
#define ZHE "\xd0\x96"      // U+0416, a cluster
  // Two rows need counting. Among the ill-formed bytes, the cut-off E4 B8 gives one U+FFFD and the
  // surrogate ED A0 80 gives three, so with the three letters the cursor ends at 7. In the REP row
  // the cells are 1 for a, 3 for the accented letter, 4 for two wide ones and 2 for the last
  // letter: ten, hence the cursor on column 9 with the wrap pending.
  RunFamily(10, 3, {
      {"mixed text", E_ACUTE "a" ZHE " " WIDE "b", {E_ACUTE "a" ZHE " " WIDE "b"}, 0, 7},
      {"a wide character filling the row leaves the wrap pending",
       E_ACUTE "1234567" WIDE "x", {E_ACUTE "1234567" WIDE, "x"}, 1, 1},
      {"a wide character at the last column wraps whole", E_ACUTE "12345678" WIDE,
       {E_ACUTE "12345678", WIDE}, 1, 2},
      {"without autowrap it is left out", CSI "?7l" E_ACUTE "12345678" WIDE "x",
       {E_ACUTE "12345678x"}, 0, 9},
      {"a mark joins the character before it", E_ACUTE ACUTE ZHE ACUTE "x",
       {E_ACUTE ACUTE ZHE ACUTE "x"}, 0, 3},
      {"a mark at the pending wrap joins the wide character", E_ACUTE "1234567" WIDE ACUTE "x",
       {E_ACUTE "1234567" WIDE ACUTE, "x"}, 1, 1},
      {"a pending wrap before the text", "0123456789" E_ACUTE ZHE, {"0123456789", E_ACUTE ZHE},
       1, 2},
      {"without autowrap the last column is overwritten", CSI "?7l0123456789" E_ACUTE U_UML,
       {"012345678" U_UML}, 0, 9},
      {"over a right half: the left half goes", WIDE CSI "1;2H" E_ACUTE ZHE, {" " E_ACUTE ZHE},
       0, 3},
      {"over the left half in the next to last column", "12345678" WIDE CSI "1;9H" E_ACUTE U_UML,
       {"12345678" E_ACUTE U_UML}, 0, 9},
      {"a wide one over two halves", WIDE WIDE2 CSI "1;2H" E_ACUTE WIDE, {" " E_ACUTE WIDE}, 0,
       4},
      {"C1 controls in UTF-8 are neither printed nor acted on", E_ACUTE "\xc2\x85\xc2\x9b" U_UML,
       {E_ACUTE U_UML}, 0, 2},
      {"ill-formed bytes between characters", E_ACUTE "\xe4\xb8" U_UML "\xed\xa0\x80" ZHE,
       {E_ACUTE "\xef\xbf\xbd" U_UML "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" ZHE}, 0, 7},
      {"insert mode", "abc\r" CSI "4h" E_ACUTE WIDE, {E_ACUTE WIDE "abc"}, 0, 3},
      {"DEC graphics in GL: ASCII between is translated", ESC "(0" E_ACUTE "q" ZHE,
       {E_ACUTE HLINE ZHE}, 0, 3},
      {"a single shift is spent on the next character", ESC "*0" ESC "N" E_ACUTE "q" ESC "Nq",
       {E_ACUTE "q" HLINE}, 0, 3},
      {"REP repeats the last character of the text", "a" E_ACUTE CSI "2b" WIDE CSI "b" ZHE CSI "b",
       {"a" E_ACUTE E_ACUTE E_ACUTE WIDE WIDE ZHE ZHE}, 0, 9},
  });
#undef E_ACUTE
#undef U_UML
#undef ZHE
}

// One character after each SGR: its colours and flags.
TEST(XtermTerminal, GraphicRendition) {
  // The stream here sets attributes and nothing else; the character that shows them is added when
  // the row is made into a Case below. Rows should therefore print nothing themselves, or the x
  // would not be at column 0.
  struct Sgr {
    const char* name;
    std::string bytes;
    Color fore, back;
    std::uint8_t flags = 0;
  };
  // Bold comes before dim and dim before reverse. Dim takes 205 to 137; with bold the colour is
  // first raised to 255 and then dimmed to 170; with reverse the dimmed 137 ends up behind the
  // text. In the colon forms the number of values after 2 decides: three are r, g, b with empty
  // ones as 0, so 48:2::1:2 is 0,1,2, while with four the first is a colour space and is passed
  // over.
  const Sgr rows[] = {
      {"0 ends everything", CSI "1;3;4;9;31;42m" CSI "0m", kBlack, kWhite},
      {"nothing is 0", CSI "1;31m" CSI "m", kBlack, kWhite},
      {"1 bold", CSI "1m", kBlack, kWhite, FontBold},
      {"2 dims the colour to two thirds", CSI "2;31m", {137, 0, 0}, kWhite},
      {"2 with bold", CSI "2;1;31m", {170, 0, 0}, kWhite, FontBold},
      {"2 with a direct colour", CSI "2;38;2;90;60;30m", {60, 40, 20}, kWhite},
      {"2 then reverse", CSI "2;7;31m", kWhite, {137, 0, 0}},
      {"3 italic", CSI "3m", kBlack, kWhite, FontItalic},
      {"4 underline", CSI "4m", kBlack, kWhite, FontUnderline},
      {"21 double underline, drawn as underline", CSI "21m", kBlack, kWhite, FontUnderline},
      {"5 and 6 blink: not shown", CSI "5;6m", kBlack, kWhite},
      {"7 reverse", CSI "7m", kWhite, kBlack},
      {"7 with colours", CSI "31;42;7m", kGreen, kRed},
      {"8 hidden: the text in the background's colour", CSI "8;31;44m", kBlue, kBlue},
      {"9 strikethrough", CSI "9m", kBlack, kWhite, FontStrike},
      {"22 ends bold and dim", CSI "1;2;31m" CSI "22m", kRed, kWhite},
      {"23 ends italic", CSI "3m" CSI "23m", kBlack, kWhite},
      {"24 ends underline", CSI "4m" CSI "24m", kBlack, kWhite},
      {"24 ends double underline", CSI "21m" CSI "24m", kBlack, kWhite},
      {"27 ends reverse", CSI "7m" CSI "27m", kBlack, kWhite},
      {"28 ends hidden", CSI "8;31m" CSI "28m", kRed, kWhite},
      {"29 ends strikethrough", CSI "9m" CSI "29m", kBlack, kWhite},
      {"33", CSI "33m", kYellow, kWhite},
      {"37", CSI "37m", {229, 229, 229}, kWhite},
      {"44", CSI "44m", kBlack, kBlue},
      {"94", CSI "94m", kBrightBlue, kWhite},
      {"101", CSI "101m", kBlack, kBrightRed},
      {"bold shows 30 to 37 bright", CSI "1;31m", kBrightRed, kWhite, FontBold},
      {"bold after the colour", CSI "31m" CSI "1m", kBrightRed, kWhite, FontBold},
      {"bold leaves 90 to 97 as they are", CSI "1;94m", kBrightBlue, kWhite, FontBold},
      {"bold leaves 38;5 colours as they are", CSI "1;38;5;1m", kRed, kWhite, FontBold},
      {"bold after 38;5 leaves it too", CSI "38;5;1m" CSI "1m", kRed, kWhite, FontBold},
      {"bold leaves backgrounds as they are", CSI "1;41m", kBlack, kRed, FontBold},
      {"bold and reverse: the bright colour behind", CSI "1;31;7m", kWhite, kBrightRed, FontBold},
      {"38;5 from the cube", CSI "38;5;110m", {135, 175, 215}, kWhite},
      {"48;5 from the greys", CSI "48;5;244m", kBlack, {128, 128, 128}},
      {"38;5 from the sixteen", CSI "38;5;12m", kBrightBlue, kWhite},
      {"38;2", CSI "38;2;1;2;3m", {1, 2, 3}, kWhite},
      {"38:5", CSI "38:5:2m", kGreen, kWhite},
      {"38;5:n", CSI "38;5:3m", kYellow, kWhite},
      {"38:2:r:g:b", CSI "38:2:1:2:3m", {1, 2, 3}, kWhite},
      {"38:2::r:g:b", CSI "38:2::1:2:3m", {1, 2, 3}, kWhite},
      {"38:2 with a colour space", CSI "38:2:9:1:2:3m", {1, 2, 3}, kWhite},
      {"38;2;r:g:b", CSI "38;2;1:2:3m", {1, 2, 3}, kWhite},
      {"48:2 with three values: r, g, b", CSI "48:2::1:2m", kBlack, {0, 1, 2}},
      {"48:2 with two values sets nothing", CSI "48:2:1:2m", kBlack, kWhite},
      {"48;2 short of values: they are 0", CSI "48;2;1m", kBlack, {1, 0, 0}},
      {"48;2 alone is black", CSI "48;2m", kBlack, kBlack},
      {"48;5 alone is colour 0", CSI "48;5m", kBlack, kBlack},
      {"48:5 alone sets nothing", CSI "48:5m", kBlack, kWhite},
      {"an index past 255 sets nothing", CSI "48;5;300m", kBlack, kWhite},
      {"a component past 255 sets nothing", CSI "48;2;1;300;3m", kBlack, kWhite},
      {"48:5:n takes its trailing sub-parameters", CSI "48:5:1:32m", kBlack, kRed},
      {"after a ';' colour the next parameter is a code", CSI "48;2;1;2;3;4m", kBlack, {1, 2, 3},
       FontUnderline},
      {"38:5 without an index, then 2 is dim", CSI "31m" CSI "38:5;2m", {137, 0, 0}, kWhite},
      {"an unknown kind of colour", CSI "38;7;1m", kBlack, kWhite, FontBold},
      // xterm 379 takes sub-parameters on 38 and 48 only, and ignores any other code
      // that has them: 4:3 is no curly underline, 4:0 ends none.
      {"4:3 is ignored", CSI "4:3m", kBlack, kWhite},
      {"4:0 is ignored", CSI "4m" CSI "4:0m", kBlack, kWhite, FontUnderline},
      {"1:2 is ignored", CSI "1:2m", kBlack, kWhite},
      {"31:5 is ignored, the code after it is not", CSI "31:5;32m", kGreen, kWhite},
      {"39", CSI "31;44m" CSI "39m", kBlack, kBlue},
      {"49", CSI "31;44m" CSI "49m", kRed, kWhite},
      {"unknown codes change nothing", CSI "31;10;50;60;73m", kRed, kWhite},
      {"more than sixteen codes", CSI "0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;31m", kRed, kWhite},
      {"a 33rd code is dropped", CSI + Repeated("0;", 32) + "31m", kBlack, kWhite},
      {"a colour cut by the 32nd parameter", CSI + Repeated("0;", 30) + "48;5;1m", kBlack, kBlack},
      {"codes on both sides of a colour by number", CSI "1;38;5;2;4m", kGreen, kWhite,
       FontBold | FontUnderline},
      {"leading zeros", CSI "0031m", kRed, kWhite},
      {"65567 saturates: no 31", CSI "65567m", kBlack, kWhite},
  };
  // The rows are turned into ordinary cases so that they also get the cursor check and the
  // comparison of split feeds. Each name pointer is copied from a literal, which outlives both
  // tables.
  std::vector<Case> cases;
  for (const Sgr& row : rows) {
    // The added x lands in column 0, so the expected screen and cursor are the same for all rows,
    // and just the colours and flags of cell 0,0 vary.
    cases.push_back(
        {row.name, row.bytes + "x", {"x"}, 0, 1, {{0, 0, row.fore, row.back, row.flags}}});
  }
  // One row of four columns is enough for a single x, and keeps the many split feeds small.
  RunFamily(4, 1, cases);
}

// Many more combinations than a host's screen has, each one met again after others:
// whichever way the terminal comes to a pen, a combination shows as it says.
TEST(XtermTerminal, GraphicRenditionOfEveryCombination) {
  // Unlike the table tests, this keeps one terminal throughout, so that whatever it remembers of
  // earlier attributes is put to use. A new rig inside the loop would defeat the test.
  XtermRig rig(4, 1);
  const xterm::Palette palette = xterm::Palette::Xterm();
  // The second pass runs backwards, so a combination is met again with different neighbours before
  // it: 0 to 255 first, then 255 down to 0.
  for (int pass = 0; pass < 2; ++pass) {
    for (int n = 0; n < 8 * 8 * 4; ++n) {
      const int i = pass == 0 ? n : 8 * 8 * 4 - 1 - n;
      // The number is taken apart into two colours of eight values and two switches. For i = 200:
      // fore is 200 % 8 = 0, back is 25 % 8 = 1, bold is 3 % 2 = 1 and underline is 1, which makes
      // the sequence 0;30;41;1;4.
      const int fore = i % 8, back = i / 8 % 8;
      const bool bold = i / 64 % 2, underline = i / 128 % 2;
      // The leading 0 clears what the previous round set. Without it bold and underline would stay
      // on for combinations that do not name them.
      const std::string sgr = CSI "0;" + std::to_string(30 + fore) + ";" + std::to_string(40 + back) +
                              (bold ? ";1" : "") + (underline ? ";4" : "") + "m";
      // Leaves out the ESC character, so the trace is readable, as in [0;30;41;1;4m.
      SCOPED_TRACE(sgr.substr(1));
      // CR puts each x back on column 0, the one cell that is checked, and keeps the row from
      // filling up and wrapping.
      rig.Feed("\r" + sgr + "x");
      const std::uint8_t flags = (bold ? FontBold : 0) | (underline ? FontUnderline : 0);
      // Bold picks the foreground from the second eight entries, so bold 31 is expected as entry
      // 9. The background keeps its own entry whether bold is on or not.
      ExpectCell(rig, {0, 0, palette.Indexed[static_cast<std::size_t>(fore + (bold ? 8 : 0))],
                       palette.Indexed[static_cast<std::size_t>(back)], flags});
    }
  }
  // Another palette: the same attributes come to its colours, even those just used.
  rig.Feed(CSI "0;31m" CSI "0m");
  // Only entry 1 and the default background change. The default foreground stays black, which the
  // last check relies on.
  xterm::Palette other = palette;
  other.Indexed[1] = {1, 2, 3};
  other.Background = {4, 5, 6};
  rig.term.SetPalette(other);
  // The x tests the changed red. The reset and EL after it fill the rest of the row from column 1
  // with the changed default background, so the second check covers erased cells as well as
  // printed ones.
  rig.Feed("\r" CSI "0;31mx" CSI "0m" CSI "K");
  ExpectCell(rig, {0, 0, {1, 2, 3}, {4, 5, 6}});
  ExpectCell(rig, {1, 0, kBlack, {4, 5, 6}});
}

// The byte after ESC chooses the slot: ( for G0, ) for G1, * for G2, + for G3, and - for a
// 96-character set in G1. Designating is not using: the rows for G1 to G3 need a shift before the
// q changes. SO, LS2 and LS3 last, while SS2 and SS3 cover one character, so of "qq" just the
// first is a line. In Latin-1, q is 0x71 and becomes 0xF1.
TEST(XtermTerminal, CharacterSets) {
  RunFamily(10, 2, {
      {"DEC graphics in G0", ESC "(0lqkx" ESC "(Bq",
       {"\xe2\x94\x8c" HLINE "\xe2\x94\x90\xe2\x94\x82q"}, 0, 5},
      {"the blank and the rest of the graphics", ESC "(0_`a~",
       {"\xc2\xa0\xe2\x97\x86\xe2\x96\x92\xc2\xb7"}, 0, 4},
      {"SO invokes G1, SI G0", ESC ")0\x0eq\x0fq", {HLINE "q"}, 0, 2},
      {"LS2", ESC "*0" ESC "nq", {HLINE}, 0, 1},
      {"LS3", ESC "+0" ESC "oq", {HLINE}, 0, 1},
      {"SS2 for one character", ESC "*0" ESC "Nqq", {HLINE "q"}, 0, 2},
      {"SS3 for one character", ESC "+0" ESC "Oqq", {HLINE "q"}, 0, 2},
      {"the United Kingdom set", ESC "(A#a", {"\xc2\xa3" "a"}, 0, 2},
      {"Latin-1, a 96-character set", ESC "-A\x0eq", {"\xc3\xb1"}, 0, 1},
      {"another final designates ASCII", ESC "(0" ESC "(Kq", {"q"}, 0, 1},
      {"the graphics set leaves other characters alone", ESC "(0\xc3\xa9" "1", {"\xc3\xa9" "1"}, 0,
       2},
      {"IRM with graphics", "ab\r" CSI "4h" ESC "(0q", {HLINE "ab"}, 0, 1},
  });
}

// Each row changes what was saved before restoring it, since otherwise a restore that did nothing
// would pass. For origin mode the proof is the CSI H that follows: with the mode back on, home is
// the top of the region, so x lands on row 1 and not on row 0. For the pending wrap it is the X,
// which goes to a new row and leaves the 9 in place.
TEST(XtermTerminal, SaveAndRestore) {
  RunFamily(10, 4, {
      {"DECSC and DECRC: position and attributes",
       CSI "2;3H" CSI "31m" ESC "7" CSI "0m" CSI "H" ESC "8x",
       {"", "  x"}, 1, 3, {{2, 1, kRed, kWhite}}},
      {"CSI s and CSI u", CSI "2;3H" CSI "31m" CSI "s" CSI "0m" CSI "H" CSI "ux", {"", "  x"}, 1, 3,
       {{2, 1, kRed, kWhite}}},
      {"DECRC restores origin mode", CSI "2;3r" CSI "?6h" ESC "7" CSI "?6l" ESC "8" CSI "Hx",
       {"", "x"}, 1, 1},
      {"DECRC restores the character sets", ESC "(0" ESC "7" ESC "(B" ESC "8q", {HLINE}, 0, 1},
      {"DECRC restores the pending wrap", "0123456789" ESC "7\r\n" ESC "8X", {"0123456789", "X"},
       1, 1},
      {"DECRC with nothing saved: home, plain attributes", CSI "31m" CSI "3;3H" ESC "8x", {"x"}, 0,
       1,
       {{0, 0, kBlack, kWhite}}},
  });
}

// Modes 47 and 1047 share the cursor between the screens, while 1049 saves and restores it. They
// also clear at different times: 47 does not, 1047 on leaving, 1049 on entering. In the row that
// sets 1049 twice, the second save happens at row 2, column 4 of the alternate screen and must not
// replace the main screen's, or the C would appear there instead of at home.
TEST(XtermTerminal, AlternateScreen) {
  RunFamily(10, 3, {
      {"47: the other screen, blank at first; the cursor stays", "main" CSI "?47h", {}, 0, 4},
      {"47 reset shows the main screen again", "main" CSI "?47hX" CSI "?47l", {"main"}, 0, 5},
      {"1047 shows what the other screen had", CSI "?47hABC" CSI "?47l" CSI "?1047h", {"ABC"}, 0,
       3},
      {"1047 reset clears it on leaving", CSI "?1047hABC" CSI "?1047l" CSI "?47h", {}, 0, 3},
      {"1049 saves the cursor and clears", "M" CSI "?1049hABC" CSI "?1049l", {"M"}, 0, 1},
      {"1049 clears every time", CSI "?1049hABC" CSI "?1049l" CSI "?1049h", {}, 0, 0},
      {"1049 reset restores the cursor on the main screen too", "ab" CSI "?1049lx", {"xb"}, 0, 1},
      {"1049 set again saves on the alternate screen",
       CSI "?1049hA" CSI "3;5H" CSI "?1049hB" CSI "?1049lC",
       {"C"}, 0, 1},
      {"each screen its own saved cursor",
       CSI "2;2H" ESC "7" CSI "?47h" CSI "3;3H" ESC "7" CSI "?47l" ESC "8x",
       {"", " x"}, 1, 2},
  });
}

// REP works only right after a printed character; a control, another sequence, a string or REP
// itself leaves nothing to repeat. The long counts are checked by their remainder: 1 + 65535 =
// 65536 characters on rows of ten leave 6 on the last row, and wide ones, five to a row, leave 1
// and the cursor on column 2. A count off by one would show in that last row.
TEST(XtermTerminal, ResetsAlignmentAndRepeat) {
  RunFamily(10, 3, {
      {"DECALN fills with E in plain colours and homes", CSI "41mab" ESC "#8",
       {"EEEEEEEEEE", "EEEEEEEEEE", "EEEEEEEEEE"}, 0, 0, {{0, 0, kBlack, kWhite}}},
      {"DECALN resets the margins", CSI "1;2r" ESC "#8" CSI "3;1H\nX",
       {"EEEEEEEEEE", "EEEEEEEEEE", "X"}, 2, 1},
      {"RIS", "abc" CSI "31m" CSI "?7l" ESC "cx", {"x"}, 0, 1, {{0, 0, kBlack, kWhite}}},
      {"DECSTR: attributes and autowrap back, the screen and cursor kept",
       "ab" CSI "31m" CSI "?7l" CSI "!pcdefghijkl", {"abcdefghij", "kl"}, 1, 2,
           {{2, 0, kBlack, kWhite}}},
      {"DECSTR forgets the saved cursor", CSI "2;2H" ESC "7" CSI "!p" ESC "8x", {"x"}, 0, 1},
      {"REP repeats the last character", "a" CSI "3b", {"aaaa"}, 0, 4},
      {"REP wraps", "a" CSI "12b", {"aaaaaaaaaa", "aaa"}, 1, 3},
      {"REP 0 is 1", "a" CSI "0b", {"aa"}, 0, 2},
      {"REP after a control repeats nothing", "a\r\n" CSI "3b", {"a"}, 1, 0},
      {"REP after another sequence repeats nothing", "a" CSI "31m" CSI "3b", {"a"}, 0, 1},
      {"REP after NUL repeats nothing", "a\x00" CSI "3b"s, {"a"}, 0, 1},
      {"REP after a string repeats nothing", "a" OSC "0;t\x07" CSI "3b", {"a"}, 0, 1},
      {"REP after REP repeats nothing", "a" CSI "2b" CSI "2b", {"aaa"}, 0, 3},
      {"REP with nothing printed yet", CSI "3bx", {"x"}, 0, 1},
      {"REP of a wide character", WIDE CSI "2b", {WIDE WIDE WIDE}, 0, 6},
      {"REP repeats the base without its marks", "e" ACUTE CSI "2b", {"e" ACUTE "ee"}, 0, 3},
      {"REP of a graphics character", ESC "(0q" CSI "2b", {HLINE HLINE HLINE}, 0, 3},
      {"REP in insert mode", "xy\r" CSI "4ha" CSI "2b", {"aaaxy"}, 0, 3},
      // 65536 characters in all, each of them counted.
      {"REP of 65535", "a" CSI "65535b", {"aaaaaaaaaa", "aaaaaaaaaa", "aaaaaa"}, 2, 6},
      {"REP of 65535 wide ones", WIDE CSI "65535b",
       {WIDE WIDE WIDE WIDE WIDE, WIDE WIDE WIDE WIDE WIDE, WIDE}, 2, 2},
      {"REP past 65535 stops there", "a" CSI "99999999b", {"aaaaaaaaaa", "aaaaaaaaaa", "aaaaaa"},
       2, 6},
  });
}

// Rows that leave the screen go to the history only from a region at the top of the
// main screen, as xterm saves lines.
TEST(XtermTerminal, History) {
  // The expected history is listed from the oldest line to the newest, without trailing blanks. An
  // empty list means that no line at all was kept, not that the check is left out.
  struct Row {
    const char* name;
    std::string bytes;
    std::vector<std::string> history;
  };
  // The screen has three rows, so five lines push out 1 and 2. A region over rows 0 and 1 does the
  // same with two line feeds from its bottom while the 3 beneath stays. DL at the top also removes
  // lines, but deletes them instead of scrolling them out, so nothing is kept.
  const Row rows[] = {
      {"scrolling the whole screen", "1\r\n2\r\n3\r\n4\r\n5", {"1", "2"}},
      {"a wrap at the bottom", "1\r\n2\r\n0123456789x", {"1"}},
      {"a region at the top", "1\r\n2\r\n3" CSI "1;2r" CSI "2;1H\n\n", {"1", "2"}},
      {"a region below the top keeps nothing", "1\r\n2\r\n3" CSI "2;3r" CSI "3;1H\n\n", {}},
      {"SU at the top", "1\r\n2" CSI "2S", {"1", "2"}},
      {"DL keeps nothing", "1\r\n2" CSI "H" CSI "2M", {}},
      {"the alternate screen keeps nothing", CSI "?1049h1\r\n2\r\n3\r\n4\r\n5" CSI "S", {}},
      {"ED 3 clears it", "1\r\n2\r\n3\r\n4\r\n5" CSI "3J", {}},
      {"ED 2 leaves it", "1\r\n2\r\n3\r\n4" CSI "2J", {"1"}},
      {"RIS leaves it", "1\r\n2\r\n3\r\n4" ESC "c", {"1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    XtermRig rig(10, 3);
    rig.Feed(row.bytes);
    const xterm_test::Snapshot s = xterm_test::Take(rig);
    std::vector<std::string> history;
    // History lines come as code points, possibly with blanks at the end, and are brought into the
    // form the table uses: UTF-8, cut after the last character that is not a space. A line of
    // blanks becomes an empty string but still counts as a line.
    for (const std::u32string& line : s.history) {
      std::string text;
      for (char32_t ch : line) charset::AppendUtf8(ch, text);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      history.push_back(text);
    }
    EXPECT_EQ(history, row.history);
    EXPECT_EQ(xterm_test::SplitThatDiffers(10, 3, Kind::Utf8, row.bytes), "");
  }
}

// A single terminal goes through all the sizes, so each step starts from the state the previous
// one left. Inserting a feed or a resize changes the expected values of everything after it.
TEST(XtermTerminal, Resize) {
  XtermRig rig(10, 4);
  // The cursor is put on row 3, below the region, with margins still set. Both matter for what
  // follows: the cursor's row decides which lines stay, and the old margins have to be gone after
  // the resize.
  rig.Feed(ABCD CSI "2;3r" CSI "4;2H");
  rig.term.Resize(8, 2);
  // The cursor's line stays on the screen; those above it go to the history.
  EXPECT_EQ(rig.Screen(), (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(rig.term.CursorRow(), 1);
  EXPECT_EQ(rig.term.CursorCol(), 1);
  // The distance between the first line kept and the first line on the screen is the length of the
  // history: a and b, the two rows that no longer fit.
  EXPECT_EQ(rig.grid.ScreenLine() - rig.grid.FirstLine(), 2u);
  // The margins are the whole screen again: LF at the bottom scrolls it.
  rig.Feed("\nX");
  // The line feed moved c to the history as the third line and kept the cursor on column 1, hence
  // the blank before the X.
  EXPECT_EQ(rig.Screen(), (std::vector<std::string>{"d", " X"}));
  // A taller screen takes lines back from the history.
  rig.term.Resize(12, 4);
  // Two more rows are filled from the newest end of the history, so b and c return and a stays
  // behind. The cursor moves down with its line, from row 1 to row 3.
  EXPECT_EQ(rig.Screen(), (std::vector<std::string>{"b", "c", "d", " X"}));
  EXPECT_EQ(rig.term.CursorRow(), 3);
  // A size of zero is raised to one column and one row, so there is still a cell for the cursor.
  rig.term.Resize(0, 0);
  EXPECT_EQ(rig.grid.Columns(), 1);
  EXPECT_EQ(rig.grid.Rows(), 1);
  // On one column each letter already fills the row, and the wide character needs two cells that
  // no row can offer. Feeding it has to come to an end all the same, with the cursor on the only
  // cell.
  rig.Feed("abc" WIDE);
  EXPECT_EQ(rig.term.CursorCol(), 0);
  EXPECT_EQ(rig.term.CursorRow(), 0);
}

TEST(XtermTerminal, Modes) {
  using xterm::CursorShape;
  using xterm::Modes;
  // The expected modes are written with designated initializers, so a row names just what differs
  // from a freshly made Modes and {} stands for the defaults. The names have to follow the order
  // in which Modes declares its members.
  struct Row {
    const char* name;
    std::string bytes;
    Modes modes;
  };
  // MouseTracking holds the number of the mode in force, so there is one at a time and no set of
  // flags. That is why resetting 1002 while 1000 is on ends tracking altogether. The SGR report
  // format is a separate switch and can be set without any tracking.
  const Row rows[] = {
      {"DECCKM", CSI "?1h", {.ApplicationCursor = true}},
      {"DECCKM reset", CSI "?1h" CSI "?1l", {}},
      {"DECKPAM", ESC "=", {.ApplicationKeypad = true}},
      {"DECKPNM", ESC "=" ESC ">", {}},
      {"bracketed paste", CSI "?2004h", {.BracketedPaste = true}},
      {"X10 mouse", CSI "?9h", {.MouseTracking = 9}},
      {"normal mouse tracking", CSI "?1000h", {.MouseTracking = 1000}},
      {"button-event tracking", CSI "?1002h", {.MouseTracking = 1002}},
      {"any-event tracking", CSI "?1003h", {.MouseTracking = 1003}},
      {"resetting another mouse mode ends tracking", CSI "?1000h" CSI "?1002l", {}},
      {"SGR mouse reports", CSI "?1006h", {.MouseSgr = true}},
      {"several in one", CSI "?1;1002;1006;2004h",
       {.ApplicationCursor = true, .BracketedPaste = true,
                                                     .MouseTracking = 1002, .MouseSgr = true}},
      {"DECTCEM", CSI "?25l", {.CursorVisible = false}},
      {"blinking off", CSI "?12l", {.CursorBlinks = false}},
      {"DECSCUSR 0", CSI "4 q" CSI "0 q", {}},
      {"DECSCUSR 2", CSI "2 q", {.CursorBlinks = false}},
      {"DECSCUSR 3", CSI "3 q", {.Shape = CursorShape::Underline}},
      {"DECSCUSR 4", CSI "4 q", {.Shape = CursorShape::Underline, .CursorBlinks = false}},
      {"DECSCUSR 5", CSI "5 q", {.Shape = CursorShape::Bar}},
      {"DECSCUSR 6", CSI "6 q", {.Shape = CursorShape::Bar, .CursorBlinks = false}},
      {"DECSCUSR 7 is no shape", CSI "4 q" CSI "7 q",
       {.Shape = CursorShape::Underline, .CursorBlinks = false}},
      {"DECSTR", CSI "?1h" ESC "=" CSI "?25l" CSI "!p", {}},
      {"RIS", CSI "?1h" ESC "=" CSI "?25l" CSI "?1000;1006;2004h" CSI "6 q" ESC "c", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    XtermRig rig(10, 2);
    rig.Feed(row.bytes);
    const Modes& m = rig.term.GetModes();
    // Compared member by member, so a failure names the mode that is off. A member added to Modes
    // needs a line here, or the tables will not notice it.
    EXPECT_EQ(m.ApplicationCursor, row.modes.ApplicationCursor);
    EXPECT_EQ(m.ApplicationKeypad, row.modes.ApplicationKeypad);
    EXPECT_EQ(m.BracketedPaste, row.modes.BracketedPaste);
    EXPECT_EQ(m.MouseTracking, row.modes.MouseTracking);
    EXPECT_EQ(m.MouseSgr, row.modes.MouseSgr);
    EXPECT_EQ(m.CursorVisible, row.modes.CursorVisible);
    EXPECT_EQ(m.Shape, row.modes.Shape);
    EXPECT_EQ(m.CursorBlinks, row.modes.CursorBlinks);
    // The window hears of every change, to redraw the cursor or read the keys anew.
    EXPECT_GT(rig.host.modeChanges, 0);
    EXPECT_EQ(xterm_test::SplitThatDiffers(10, 2, Kind::Utf8, row.bytes), "");
  }
}

TEST(XtermTerminal, TitleAndBell) {
  struct Row {
    const char* name;
    std::string bytes;
    // The titles handed to the host, in order. {""} means that one empty title was set, {} that
    // the host was told nothing; OSC 2 with a semicolon and without one differ in just this.
    std::vector<std::string> titles;
    Kind kind = Kind::Utf8;
  };
  // There are two limits. A title of 300 characters is cut to 200 and still reported, while a
  // string of 5000 is too much for the parser and is dropped whole. Byte 0x9B is part of the title
  // in Windows-1252, where it is a printable character, whereas C1 characters read from UTF-8 are
  // removed.
  const Row rows[] = {
      {"OSC 0", OSC "0;hello\x07", {"hello"}},
      {"OSC 2 ended by ST", OSC "2;hello" ST, {"hello"}},
      {"an empty title", OSC "2;\x07", {""}},
      {"OSC 1 names the icon: no title", OSC "1;icon\x07", {}},
      {"no semicolon: nothing", OSC "2\x07", {}},
      {"controls are left out", OSC "2;a\x01" "b\x7f" "c\x07", {"abc"}},
      {"at most 200 characters", OSC "2;" + std::string(300, 'x') + "\x07",
       {std::string(200, 'x')}},
      {"read as UTF-8", OSC "2;\xc3\xa9t\xc3\xa9\x07", {"\xc3\xa9t\xc3\xa9"}},
      {"C1 characters are left out", OSC "2;a\xc2\x85" "b\x07", {"ab"}},
      {"read as Windows-1252", OSC "2;\x80\xe9\x9b\x07", {"\xe2\x82\xac\xc3\xa9\xe2\x80\xba"},
       Kind::Windows1252},
      {"too long for the parser: nothing", OSC "2;" + std::string(5000, 'x') + "\x07", {}},
      {"CAN abandons it", OSC "2;abc\x18" "d", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    XtermRig rig(10, 2, row.kind);
    rig.Feed(row.bytes);
    EXPECT_EQ(rig.host.titles, row.titles);
    // Setting a title must not make the terminal send anything to the host.
    EXPECT_TRUE(rig.replies.sends.empty());
    EXPECT_EQ(xterm_test::SplitThatDiffers(10, 2, row.kind, row.bytes), "");
  }
  XtermRig rig(10, 2);
  // Three BELs, of which two ring: the one in the text and the one inside the CSI. The middle one
  // ends the title. The interrupted CSI 1 C still moves right by one, from column 2 to 3, which
  // leaves the gap before the x.
  rig.Feed("a\x07" "b" OSC "2;x\x07" CSI "1\x07" "Cx");
  EXPECT_EQ(rig.host.bells, 2);  // BEL ending a string rings nothing
  EXPECT_EQ(rig.Shown(0), "ab x");
}

// Replies, and only these: DSR 5 and 6, DA1 and DA2, each in one send.
TEST(XtermTerminal, Replies) {
  struct Row {
    const char* name;
    std::string bytes;
    // One element for each send, so an answer broken into two sends fails even if the bytes are
    // right.
    std::vector<std::string> replies;
  };
  // DSR 6 answers in the terms CUP takes, counted from 1. With the wrap pending that is column 10,
  // the last one, and not 11. In origin mode the row counts from the region: CUP 2;3 with the
  // region starting at row 2 is the third row of the screen, but the answer is 2;3 again.
  const Row rows[] = {
      {"DSR 5", CSI "5n", {CSI "0n"}},
      {"DSR 6 at home", CSI "6n", {CSI "1;1R"}},
      {"DSR 6", CSI "3;7H" CSI "6n", {CSI "3;7R"}},
      {"DSR 6 with the wrap pending", "0123456789" CSI "6n", {CSI "1;10R"}},
      {"DSR 6 in origin mode counts from the region", CSI "2;4r" CSI "?6h" CSI "2;3H" CSI "6n",
       {CSI "2;3R"}},
      {"DA1", CSI "c", {CSI "?62;22c"}},
      {"DA1 with 0", CSI "0c", {CSI "?62;22c"}},
      {"DA2", CSI ">c", {CSI ">0;10;0c"}},
      {"DA2 with 0", CSI ">0c", {CSI ">0;10;0c"}},
      {"one send each", CSI "5n" CSI "c" CSI ">c", {CSI "0n", CSI "?62;22c", CSI ">0;10;0c"}},
      {"a query cut by a control still answers", CSI "5\rn", {CSI "0n"}},
      {"a query abandoned by CAN does not", CSI "5\x18n", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    XtermRig rig(10, 4);
    rig.Feed(row.bytes);
    EXPECT_EQ(rig.Replies(), row.replies);
    EXPECT_EQ(xterm_test::SplitThatDiffers(10, 4, Kind::Utf8, row.bytes), "");
  }

  // What xterm would answer and this terminal never does: reports of colours, the
  // clipboard, the window, modes, settings and capabilities, the answerback.
  const std::string silent[] = {
      OSC "52;c;?\x07",
      OSC "52;p;?" ST,
      OSC "10;?\x07",
      OSC "11;?" ST,
      OSC "12;?\x07",
      OSC "4;1;?\x07",
      OSC "104\x07",
      OSC "l\x07",
      "\x05",  // ENQ
      CSI ">q",  // XTVERSION
      CSI ">0q",
      CSI "?1$p",  // DECRQM
      CSI "4$p",
      CSI "?2026$p",
      ESC "P$qm" ST,  // DECRQSS
      ESC "P$qr" ST,
      ESC "P+q544e" ST,  // XTGETTCAP
      CSI "18t",
      CSI "19t",
      CSI "21t",
      CSI "20t",
      CSI "14t",
      CSI "16t",
      CSI "13t",
      CSI "11t",
      CSI "22;0t",
      CSI "?6n",  // DECXCPR
      CSI "?15n",
      CSI "?25n",
      CSI "?26n",
      CSI "?996n",
      CSI "1c",
      CSI "=c",  // DA3
      CSI ">1c",
      ESC "Z",  // DECID
      CSI "x",  // DECREQTPARM
      CSI "1x",
      CSI "1$w",  // DECRQPSR
      CSI "2$w",
      CSI "1;1;1;1;1;1*y",  // DECRQCRA
      CSI "?u",
      CSI "?1;2S",  // XTSMGRAPHICS
      CSI ">4;?m",
      CSI "?5W",
      CSI "7n",
      CSI "0n",
  };
  // These are fed to a new terminal one by one, so an answer can be traced to the query that
  // caused it.
  for (const std::string& bytes : silent) {
    // Drops the first byte, which is ESC in all entries but ENQ. That one is a single byte long,
    // so its label is empty, which substr allows; an empty entry in the list would make it throw.
    SCOPED_TRACE(bytes.substr(1));
    XtermRig rig(10, 4);
    rig.Feed(bytes);
    // The x shows that the query was consumed completely: it has to be the only thing on the row.
    // Bytes leaking out as text would stand before it, and a string still open would swallow it.
    rig.Feed("x");
    EXPECT_TRUE(rig.replies.sends.empty());
    EXPECT_EQ(rig.Shown(0), "x");
  }
}

}  // namespace
