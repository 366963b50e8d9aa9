// The xterm emulation against libvterm: the same bytes to both, every cell (characters,
// colours, bold, italic, underline, strikethrough, width) and the cursor compared.
// Hand-written streams for each family, sessions recorded from real programs, and
// streams drawn from a grammar of sequences. Where the two part ways, xterm 379 decides:
// ReferenceCompare.cpp lists what libvterm does otherwise, and the cases below that
// meet such a difference say so beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ReferenceCompare.h"
#include "VtermReference.h"
#include "XtermRig.h"

// Sequences are spelled as adjacent string literals, which the compiler joins, so CSI "2;3H" is
// ESC, an opening bracket and then 2;3H. Escapes are resolved before the joining, which is why a
// letter from a to f after a hex escape starts a new literal: "\x0b" "d" is two bytes, while
// "\x0bd" would be read as one longer hex number.
#define ESC "\x1b"
#define CSI ESC "["
// Each of these takes several bytes, so feeding one byte at a time also cuts inside a character.
#define WIDE "\xe4\xb8\xad"
#define WIDE2 "\xe6\x96\x87"
#define ACUTE "\xcc\x81"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using xterm_test::CompareWithReference;
using xterm_test::Escaped;
using xterm_test::FindGaps;
using xterm_test::XtermRig;

// Empty when both show the same, otherwise a description of the difference. A true result
// therefore means the two part, which is how the known differences below are asserted.
std::optional<std::string> Compare(const XtermRig& rig, const VtermReference& ref,
                                   const xterm_test::ReferenceGaps& gaps) {
  return CompareWithReference(rig.grid, rig.term.CursorCol(), rig.term.CursorRow(), ref, gaps);
}

// Feeds both in the same pieces and compares after each; the first difference, or "".
std::string Difference(const std::string& bytes, int columns, int rows, std::size_t piece) {
  // Returns at the first difference, so later pieces are never fed. `piece` must not be 0 for a
  // stream that has bytes, or `at` would stand still; an empty stream skips the loop, so its size
  // of 0 does no harm. Only splitSkip is read here, so callers check gaps.skip themselves
  // beforehand.
  XtermRig rig(columns, rows, charset::Kind::Utf8);
  VtermReference ref(columns, rows);
  // Taken from the whole stream rather than from each piece, because the offsets of the inserts
  // count from the stream's first byte and a sequence may span pieces.
  const xterm_test::ReferenceGaps gaps = FindGaps(bytes, columns, rows);
  // A piece as long as the stream or longer is not a split, so such a run goes on despite
  // splitSkip. The empty string returned here means not compared, rather than found alike.
  if (piece < bytes.size() && !gaps.splitSkip.empty()) return "";
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    // substr shortens the last piece: 200 bytes in pieces of 97 start at 0, 97 and 194, and the
    // last holds 6.
    const std::string part = bytes.substr(at, piece);
    rig.Feed(part);
    xterm_test::FeedReference(ref, part, at, gaps);
    // Only where the whole stream may be compared: a gap later on may explain a
    // difference that shows before it.
    if (const auto apart = Compare(rig, ref, gaps)) {
      // Without the cap, a short last piece would report a position past the end, such as 291 for
      // that stream of 200 bytes.
      return *apart + " after byte " + std::to_string(std::min(bytes.size(), at + piece));
    }
  }
  return "";
}

// The default of ten columns lets the text 0123456789 fill a row exactly and leave the wrap
// pending. Cases that need more room for tabs or margins give their own size.
struct Stream {
  const char* name;
  std::string bytes;
  int columns = 10;
  int rows = 4;
};

// The checks are EXPECT, so one failing stream does not hide those after it.
void ExpectAlike(const std::vector<Stream>& streams) {
  for (const Stream& s : streams) {
    SCOPED_TRACE(std::string(s.name) + ": " + Escaped(s.bytes));
    // A stream meant to be compared must not turn into a skipped one, or the case would pass
    // without testing anything.
    EXPECT_EQ(FindGaps(s.bytes, s.columns, s.rows).skip, "");
    // Fed whole, the stream is compared once, at its end. Fed by single bytes, it is compared
    // after each one, which also covers half-finished sequences and characters, unless splitSkip
    // rules that out.
    EXPECT_EQ(Difference(s.bytes, s.columns, s.rows, s.bytes.size()), "");
    EXPECT_EQ(Difference(s.bytes, s.columns, s.rows, 1), "");
  }
}

// In the pending wrap case the tenth digit fills the row without moving to the next, so the
// carriage return goes back to the start of the same row and X replaces the 0.
TEST(XtermReference, Printing) {
  ExpectAlike({
      {"text and wrapping", "hello, world, and more text than a row holds\r\nnext"},
      {"the pending wrap", "0123456789\rX\r\n0123456789\nY"},
      {"scrolling at the bottom",
       "1\r\n2\r\n3\r\n4\r\n5\r\n6 and a long line that wraps twice over"},
      {"autowrap off", CSI "?7l0123456789abcdef\r\n" CSI "?7h0123456789ab"},
      {"controls", "a\tb\bc\x0b" "d\x0c" "e\x07" "f\r\ng"},
      {"insert mode", "abcdef\r" CSI "4hXY" CSI "4lZ\r\n0123456789" CSI "1;3H" CSI "4hQ"},
      {"line feed mode", CSI "20ha\nb\nc" CSI "20l\nd"},
      {"wide characters", WIDE WIDE2 "x" WIDE "\r\n012345678" WIDE "yz"},
      {"marks", "e" ACUTE "a\xcc\x88 " WIDE ACUTE "\r\n" ACUTE "x"},
      {"wide halves written over", WIDE WIDE2 WIDE "\r" CSI "Cx" CSI "4Gy\r\nz" WIDE CSI "D" WIDE2},
      {"emoji and fullwidth", "\xf0\x9f\x98\x80\xef\xbc\xa1\xef\xbc\xa2\xf0\x9f\x8e\x89" "end"},
      {"ill-formed UTF-8", "a\xff" "b\xc3" "c\xe4\xb8" "d\xf5" "e"},
  });
}

// Rows and columns in these sequences count from 1, and targets outside the screen stop at its
// edge: 99;99 on the 10 by 4 screen puts the c in the bottom right cell. The tab cases use 30
// columns because stops eight apart would leave only one inside ten.
TEST(XtermReference, CursorAndTabs) {
  ExpectAlike({
      {"CUP and friends", CSI "2;3Ha" CSI "Hb" CSI "99;99Hc" CSI "2Ad" CSI "3De" CSI "Bf" CSI "Cg"},
      {"CNL, CPL, CHA, HPA, VPA",
       CSI "2;5H" CSI "Ea" CSI "Fb" CSI "7Gc" CSI "3`d" CSI "4de" CSI "2ef" CSI "2ag"},
      {"moves end the pending wrap",
       "0123456789" CSI "Da\r\n0123456789" CSI "Cb" CSI "4;1H0123456789" CSI "Ac"},
      {"tabs", "\ta\tb\r\n" CSI "5G" ESC "H" CSI "3g" ESC "H\r\tc" CSI "g\r\td", 30},
      {"CHT and CBT", CSI "2Ia" CSI "Zb" CSI "9Zc" CSI "99Id", 30},
      {"huge counts", CSI "65535A" CSI "65535C" CSI "99999999B" CSI "65535Dx"},
  });
}

// Setting margins also homes the cursor, so most cases place it again afterwards. In the first,
// two line feeds at row 4 scroll rows 2 to 4 from b, c, d to d and two blanks, and X goes on row
// 4. Two reverse indexes at row 2 then push X out, leaving a, Y, a blank row, d and e.
TEST(XtermReference, MarginsAndScrolling) {
  // Five rows of text for a screen of five, so nothing has scrolled before the margins are set.
  const std::string abcd = "a\r\nb\r\nc\r\nd\r\ne";
  ExpectAlike({
      {"LF and RI inside margins", abcd + CSI "2;4r" CSI "4;1H\n\nX" CSI "2;1H" ESC "M" ESC "MY",
       10, 5},
      {"IND and NEL", abcd + CSI "2;4r" CSI "4;3H" ESC "D" ESC "EZ", 10, 5},
      {"below and above the region", abcd + CSI "2;3r" CSI "5;1H\n\nX" CSI "1;1H" ESC "MY", 10, 5},
      {"origin mode", abcd + CSI "2;4r" CSI "?6h" CSI "1;1HA" CSI "9;9HB" CSI "2dC" CSI "?6lD", 10,
       5},
      {"CUU and CUD inside the margins",
       abcd + CSI "2;4r" CSI "3;1H" CSI "AX" CSI "BY" CSI "5;1H" CSI "AZ", 10, 5},
      {"SU and SD", abcd + CSI "2;4r" CSI "S" CSI "2T" CSI "r" CSI "S", 10, 5},
      {"IL and DL", abcd + CSI "2;4r" CSI "3;1H" CSI "L" CSI "2;1H" CSI "2M" CSI "5;2H" CSI "L",
       10, 5},
      {"wrapping inside the region", CSI "2;3r" CSI "3;1H0123456789abcdefghijklmnop", 10, 5},
  });
}

// In the EL case, erasing from column 4 of the first row leaves 012, and erasing up to column 4 of
// the second, the cursor's cell included, leaves efghij.
TEST(XtermReference, Erasing) {
  // Fills the 10 by 4 screen to its last cell without scrolling, and leaves the wrap pending
  // there. The case that starts with CSI K right after it depends on that.
  const std::string rows = "0123456789\r\nabcdefghij\r\nABCDEFGHIJ\r\nklmnopqrst";
  ExpectAlike({
      {"EL", rows + CSI "1;4H" CSI "K" CSI "2;4H" CSI "1K" CSI "3;4H" CSI "2K"},
      {"ED 0", rows + CSI "2;4H" CSI "J"},
      {"ED 1", rows + CSI "2;4H" CSI "1J"},
      {"ED 2", rows + CSI "2;4H" CSI "2Jx"},
      {"ECH, ICH, DCH",
       rows + CSI "1;3H" CSI "3X" CSI "2;3H" CSI "2@" CSI "3;3H" CSI "2P" CSI "4;9H" CSI "9X"},
      {"CBT keeps the pending wrap", "0123456789" CSI "ZY\r\n" "0123456789" CSI "Z" ESC "(0q"},
      {"erasing ends the pending wrap",
       rows + CSI "KY" CSI "4;1H0123456789" CSI "1@Z" CSI "4;1H0123456789\nW"},
      {"with a background",
       CSI "44m" + rows + CSI "1;4H" CSI "K" CSI "41m" CSI "2;2H" CSI "2@" CSI "3P" CSI "J"},
      {"wide characters erased in part",
       WIDE WIDE2 WIDE "x\r\n" WIDE WIDE2 WIDE "y" CSI "1;2H" CSI "X" CSI "2;4H" CSI "P"},
  });
}

// A letter follows nearly every change, since a rendition shows only in cells written after it. In
// 0;1;38;5;1 the last 1 is the colour index that belongs to 38;5, not a second bold.
TEST(XtermReference, Rendition) {
  ExpectAlike({
      {"bold, italic, underline, strikethrough",
       CSI "1ma" CSI "3mb" CSI "4mc" CSI "9md" CSI "0me" CSI "21mf" CSI "0m"},
      {"ends", CSI "1;3;4;9mab" CSI "22mc" CSI "23md" CSI "24me" CSI "29mf"},
      {"the sixteen", CSI "31ma" CSI "42mb" CSI "93mc" CSI "104md" CSI "39;49me"},
      {"bold and the eight",
       CSI "1;31ma" CSI "22mb" CSI "1;91mc" CSI "0;1;38;5;1md" CSI "0;1;41me"},
      {"256 colours", CSI "38;5;196ma" CSI "48;5;22mb" CSI "38:5:110mc" CSI "48;5;244md"},
      {"direct colours", CSI "38;2;1;2;3ma" CSI "48;2;250;128;0mb" CSI "38:2:10:20:30mc"},
      {"reverse", CSI "7ma" CSI "31;42mb" CSI "27mc" CSI "0;7;1;34md"},
      {"hidden", CSI "8ma" CSI "31;44mb" CSI "28mc"},
      {"faint", CSI "2;31ma" CSI "2;7;32mb" CSI "22mc"},
      {"many at once", CSI "1;2;3;4;7;9;31;42;38;5;100;48;2;1;2;3mx" CSI "m"},
  });
}

// A control inside a sequence acts at once and the sequence then goes on: in the cut CUP the
// carriage return is carried out, and 2;3H still puts x on row 2, column 3. CAN drops the sequence
// instead, so the m after it is printed as text.
TEST(XtermReference, SetsModesAndScreens) {
  ExpectAlike({
      {"DEC graphics", ESC "(0lqqk\r\nx  x\r\nmqqj" ESC "(B lqk"},
      {"SO and SI, G2 and G3", ESC ")0\x0elqk\x0flqk" ESC "*0" ESC "Nq" ESC "+0" ESC "Oq"},
      {"the United Kingdom set", ESC "(A#1" ESC "(B#2"},
      {"DECSC and DECRC", CSI "2;3H" CSI "31m" ESC "7" CSI "0m" CSI "Hx" ESC "8q"},
      {"alternate screen 1049", "main" CSI "?1049halt" CSI "2;2Hx" CSI "?1049ly"},
      {"alternate screen 1047", "main" CSI "?1047halt" CSI "?1047l" CSI "?1047hz"},
      {"DECALN", "abc" ESC "#8x" CSI "4;1H\nX"},
      {"DECALN inside margins", CSI "2;3r" CSI "3;3H" ESC "#8y" CSI "4;1H\nX"},
      {"RIS", "abc" CSI "31m" CSI "2;3r" ESC "(0" ESC "cq\n"},
      {"cursor visibility", CSI "?25l" "a" CSI "?25h" "b"},
      {"REP", "a" CSI "3b\r\n" WIDE CSI "2b\r\n" "e" ACUTE CSI "b\r\nx" CSI "99b"},
      {"strings never drawn", ESC "]0;title" ESC "\\" "a" ESC "Pq#0~" ESC "\\" "b\x1b]2;t\x07" "c"},
      {"sequences cut by controls", CSI "2\r;3Hx" CSI "3\nCy" ESC "(\r0q"},
      {"CAN and SUB", CSI "31\x18mx" CSI "2\x1a" "Jy"},
  });
}

// Where libvterm and xterm part ways: the stream is not compared whole, and the reason
// is the one listed in ReferenceCompare.cpp. Each shows a real difference.
TEST(XtermReference, KnownDifferencesAreReallyThere) {
  struct Known {
    const char* name;
    std::string bytes;
    const char* skip;  // what FindGaps names, or "" where a gap only narrows it
  };
  // The case with a NUL needs the s suffix, which keeps the literal's full length. Converted from
  // a plain character pointer, the string would end at the NUL and hold only the a.
  const Known known[] = {
      {"CSI s and CSI u", CSI "2;2H" CSI "s" CSI "Hx" CSI "uy", "CSI s or CSI u"},
      {"DECSTR", CSI "31m" CSI "!px", "DECSTR"},
      {"47", "a" CSI "?47hb", "CSI ? 47 h or l"},
      {"REP after REP", "a" CSI "2b" CSI "2b", "REP not straight after a printed character"},
      {"REP after NUL", "a\x00" CSI "2b"s, "REP not straight after a printed character"},
      {"more than 16 parameters", CSI "0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;31mx",
       "more than 16 parameters"},
      {"APC", "a" ESC "_x" ESC "\\" "b", "an SOS, PM or APC string"},
      {"ill-formed UTF-8", "a\xed\xa0\x80" "b\xf4\x90\x80\x80" "c\xc0\x80" "d",
       "ill-formed UTF-8 that xterm shows as one U+FFFD"},
      {"a DECSTBM of one line", "a\r\nb\r\nc" CSI "2;2rX", "a DECSTBM of less than two lines"},
      {"CUU from below the region", "a\r\nb\r\nc\r\nd" CSI "2;3r" CSI "4;1H" CSI "9AX",
       "CUU or CUD stopped by a margin"},
      {"CUU inside the region", "a\r\nb\r\nc\r\nd" CSI "2;3r" CSI "3;1H" CSI "9AX",
       "CUU or CUD stopped by a margin"},
      {"CUD from above the region", "a\r\nb\r\nc\r\nd" CSI "2;3r" CSI "1;1H" CSI "9BX",
       "CUU or CUD stopped by a margin"},
      {"IL off column 0", "a\r\nb" CSI "1;2H" CSI "Lx", "IL or DL off column 0"},
      {"DECRC restores the character sets", ESC "(0" ESC "7" ESC "(B" ESC "8q",
       "DECRC that changes the character sets"},
  };
  for (const Known& k : known) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(FindGaps(k.bytes, 10, 4).skip, k.skip);
    // With no gaps set nothing is left out, so the difference itself has to show.
    xterm_test::ReferenceGaps none;
    XtermRig rig(10, 4);
    VtermReference ref(10, 4);
    rig.Feed(k.bytes);
    // Fed directly rather than through FeedReference, so no inserts help the reference along.
    ref.Feed(k.bytes);
    // Fails once the two agree, which tells the maintainer that this skip no longer has a
    // difference behind it.
    EXPECT_TRUE(Compare(rig, ref, none));
  }
  // Gaps that narrow the comparison rather than end it.
  struct Narrow {
    const char* name;
    std::string bytes;
    bool colours, flags;
  };
  // In 38:2::10:20:30 the empty field is the colour space. Taking it as red shifts the rest, so 10
  // becomes green and 20 blue. Only the colours part there, while 4:3 and DECALN touch the flags
  // too.
  const Narrow narrow[] = {
      {"4:3: xterm ignores it, libvterm underlines", CSI "4:3mx", true, true},
      {"38:2::R:G:B: libvterm reads the colour space as red", CSI "38:2::10:20:30mx", true, false},
      {"48;5 alone: xterm takes colour 0", CSI "48;5mx", true, false},
      {"48;2;1;300;3: xterm sets nothing", CSI "48;2;1;300;3mx", true, false},
      {"DECALN: xterm's E in plain colours", CSI "41m" ESC "#8", true, true},
  };
  for (const Narrow& n : narrow) {
    SCOPED_TRACE(n.name);
    const xterm_test::ReferenceGaps gaps = FindGaps(n.bytes, 10, 4);
    EXPECT_EQ(gaps.skip, "");
    EXPECT_EQ(gaps.colours, n.colours);
    EXPECT_EQ(gaps.flags, n.flags);
    xterm_test::ReferenceGaps none;
    XtermRig rig(10, 4);
    VtermReference ref(10, 4);
    rig.Feed(n.bytes);
    ref.Feed(n.bytes);
    // The pair shows that the gap is both needed and enough: a full comparison finds a difference,
    // and leaving out what the gaps name removes it.
    EXPECT_TRUE(Compare(rig, ref, none));
    EXPECT_FALSE(Compare(rig, ref, gaps));
  }
}

// Sessions of real programs as an xterm-256color host sends them (sessions/README).
TEST(XtermReference, RecordedSessions) {
  const fs::path dir = fs::path(BRINDLE_XTERM_TEST_DIR) / "sessions";
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".bin") continue;
    ++seen;
    // Binary mode keeps carriage returns and line feeds as recorded on platforms that translate
    // line ends.
    std::ifstream in(entry.path(), std::ios::binary);
    // Braces keep this a variable; with parentheses it would parse as a function declaration.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(FindGaps(bytes, 80, 24).skip, "");
    // In pieces of 7, which cut sequences and characters everywhere, and whole.
    EXPECT_EQ(Difference(bytes, 80, 24, 7), "");
    EXPECT_EQ(Difference(bytes, 80, 24, bytes.size()), "");
  }
  // A directory without recordings would otherwise pass, the loop having checked nothing.
  EXPECT_GT(seen, 0);
}

// Streams from the grammar, on screens small enough to wrap, scroll and fill often.
TEST(XtermReference, GrammarStreams) {
  struct Size {
    int columns, rows;
  };
  for (const Size size : {Size{12, 5}, Size{33, 9}, Size{80, 24}}) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
      // The column count is far below 7919, so no two of the 450 runs share a seed: seed 2 at 12
      // columns gives 15850. The size and seed in the failure message are enough to find the run
      // again.
      std::mt19937 rng(seed * 7919u + static_cast<unsigned>(size.columns));
      const std::string bytes = xterm_test::GrammarStream(rng, 120, size.columns, size.rows);
      // The generator promises streams that need no skip, and this holds it to that. ASSERT ends
      // the test at the first bad stream, which keeps the escaped dump to one.
      ASSERT_EQ(FindGaps(bytes, size.columns, size.rows).skip, "") << Escaped(bytes);
      const std::string apart = Difference(bytes, size.columns, size.rows, 97);
      ASSERT_EQ(apart,
          "") << size.columns << "x" << size.rows << " seed " << seed << ": " << Escaped(bytes);
    }
  }
}

}  // namespace
