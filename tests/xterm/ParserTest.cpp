// The xterm parser: what reaches the terminal for each family of host bytes, fed whole,
// split at every byte boundary and a byte at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Parser.h"

// These are macros rather than constants so that they join with the literals next to them. A hex
// escape takes in every hex digit that follows it, which is why the inputs break their literals:
// "\x18" "7" is two bytes, while "\x187" would be a single escape too large for a char.
#define ESC "\x1b"
#define ST ESC "\\"

namespace {

using charset::Kind;
using namespace std::string_literals;

// Control, DEL and high bytes become \xNN, so E9 turns into the four characters \xE9 and a failure
// message stays readable. Quotes and backslashes pass unchanged, so the result cannot be turned
// back into the bytes with certainty. Expected lines must be written in this same form.
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    // Where char is signed, E9 would be negative and print as FFFFFFE9, cut off by the buffer. The
    // cast keeps it at two digits.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    }
  }
  return out + "\"";
}

// Records each call as a line. Printed ASCII is gathered into one line until another
// call comes, since feeding in pieces may cut a run anywhere.
class Recorder {
 public:
  // The run is checked before it is gathered: an empty run or a byte outside 0x20 to 0x7E adds a
  // marker line that no table row expects, so a breach of the callback's contract fails whatever
  // test is running.
  void PrintAscii(const std::uint8_t* run, std::size_t n) {
    ++asciiCalls;
    if (n == 0) Add("<empty print>");
    for (std::size_t i = 0; i < n; ++i) {
      if (run[i] < 0x20 || run[i] > 0x7E) Add("<not printable ASCII>");
    }
    pending_.append(reinterpret_cast<const char*>(run), n);
  }
  void PrintChar(char32_t ch) {
    char buf[24];
    // At least four hex digits, more when needed: U+00E9 but U+1F600.
    std::snprintf(buf, sizeof buf, "char U+%04X", static_cast<unsigned>(ch));
    Add(buf);
  }
  void Execute(std::uint8_t c0) { Add("exec " + std::to_string(c0)); }
  // A CSI marker has no place in an ESC sequence, so a nonzero Prefix here is shown as a marker
  // line that fails the comparison.
  void EscDispatch(const xterm::Intermediates& im, std::uint8_t final) {
    std::string line = "esc";
    if (im.Prefix != 0) line += " <prefix>";
    Add(line + Intermediates(im) + " " + static_cast<char>(final));
    // Called after the line is recorded, so whatever the callback makes the parser report comes
    // after this sequence. The callback runs while Feed is still working through its input, which
    // is how the tests change the parser from inside an action.
    if (onEsc) onEsc(final);
  }
  // Writes the parameters back in the form they were sent. Bit i of SubMask means a colon stood
  // before parameter i, and bit i of GivenMask means it had digits. For 38:2::10 the values are
  // 38, 2, 0, 10, SubMask is 0b1110 and GivenMask 0b1011, which gives "38:2::10".
  void CsiDispatch(const xterm::Params& p, const xterm::Intermediates& im, std::uint8_t final) {
    // Kept as a copy so that a test can look at the parameters after Feed has returned.
    lastParams = p;
    std::string line = "csi";
    if (im.Prefix != 0) line += std::string(" ") + static_cast<char>(im.Prefix);
    if (p.Count > 0) line += " ";
    for (int i = 0; i < p.Count; ++i) {
      const std::uint32_t bit = 1u << i;
      if (i > 0) line += (p.SubMask & bit) ? ':' : ';';
      const std::uint16_t v = p.Value[static_cast<std::size_t>(i)];
      if (p.GivenMask & bit) {
        line += std::to_string(v);
      } else if (v != 0) {
        // An empty parameter must hold 0. Anything else is made visible, since the plain text form
        // would hide it.
        line += "<empty but " + std::to_string(v) + ">";
      }
    }
    // Nothing past Count may be left from an earlier sequence.
    for (int i = p.Count; i < xterm::Params::Max; ++i) {
      if (p.Value[static_cast<std::size_t>(i)] != 0) line += " <stale value>";
    }
    // With 32 parameters every mask bit is in use, and shifting a 32-bit value by 32 is undefined,
    // hence the first test. With Count 2, a mask of 0b100 shifts down to 1 and is reported as
    // stale.
    if (p.Count < 32 && ((p.SubMask | p.GivenMask) >> p.Count) != 0) line += " <stale mask>";
    Add(line + Intermediates(im) + " " + static_cast<char>(final));
  }
  void OscDispatch(std::string_view payload) { Add("osc " + Quote(payload)); }

  // Flushes first, because text at the end of the input has no later call to turn it into a line.
  std::vector<std::string> Lines() {
    Flush();
    return lines_;
  }

  // Counts calls before the runs are joined. The lines cannot show how often the parser called, so
  // run length is tested through this.
  int asciiCalls = 0;
  xterm::Params lastParams;
  std::function<void(std::uint8_t)> onEsc;

 private:
  // Gives each intermediate a leading space. The space character itself becomes SP, as it could
  // not be told from the separator.
  static std::string Intermediates(const xterm::Intermediates& im) {
    std::string out;
    for (int i = 0; i < im.Count; ++i) {
      const std::uint8_t b = im.Bytes[static_cast<std::size_t>(i)];
      out += b == ' ' ? std::string(" SP") : std::string(" ") + static_cast<char>(b);
    }
    return out;
  }
  void Flush() {
    // Without this, two controls in a row would have an empty print line between them.
    if (pending_.empty()) return;
    lines_.push_back("print " + Quote(pending_));
    pending_.clear();
  }
  void Add(std::string line) {
    // Text gathered so far came before this call, so it must become a line first or the order
    // would be lost.
    Flush();
    lines_.push_back(std::move(line));
  }

  std::vector<std::string> lines_;
  // Printed text not yet in lines_; it is later than everything there.
  std::string pending_;
};

// Feeds `in` in pieces ending at `ends` (the last is in.size()), each piece in a heap
// block of its own size so that a read past a piece's end is caught.
std::vector<std::string> FeedPieces(const std::string& in, Kind kind,
                                    const std::vector<std::size_t>& ends) {
  // One parser takes all the pieces, so a sequence or character cut between two of them has to
  // survive in its state. The ends must rise and stay within the input, or to - from would wrap
  // round.
  Recorder rec;
  xterm::Parser<Recorder> parser(rec);
  parser.SetCharset(kind);
  std::size_t from = 0;
  for (const std::size_t to : ends) {
    // The block is freed at the end of each turn of the loop, so this also catches a parser that
    // keeps a pointer into one piece and reads it during the next.
    const auto piece = std::make_unique_for_overwrite<std::uint8_t[]>(to - from);
    std::memcpy(piece.get(), in.data() + from, to - from);
    parser.Feed(piece.get(), to - from);
    from = to;
  }
  return rec.Lines();
}

std::vector<std::string> RunWhole(const std::string& in, Kind kind = Kind::Windows1252) {
  return FeedPieces(in, kind, {in.size()});
}

// The whole stream, every split into two and a byte at a time all give `expected`.
void ExpectEverySplit(const std::string& in, Kind kind, const std::vector<std::string>& expected) {
  EXPECT_EQ(RunWhole(in, kind), expected) << "fed whole";
  // Cuts run from 1 to size - 1, since a cut at either end would just repeat the whole feed. The
  // four bytes of ESC [ 0 m give three cuts, so five runs with the whole and the bytewise feed.
  for (std::size_t cut = 1; cut < in.size(); ++cut) {
    const auto got = FeedPieces(in, kind, {cut, in.size()});
    if (got != expected) {
      EXPECT_EQ(got, expected) << "split after byte " << cut;
      // One failing cut is enough; the later ones would mostly repeat the same long message.
      break;
    }
  }
  std::vector<std::size_t> bytes;
  // Ends 1, 2, ..., size make every piece one byte long.
  for (std::size_t i = 1; i <= in.size(); ++i) bytes.push_back(i);
  EXPECT_EQ(FeedPieces(in, kind, bytes), expected) << "a byte at a time";
}

// One input and the exact lines it must give. An input holding a NUL needs the s suffix, as a
// plain literal would be cut at that byte. The kind comes last so that rows may leave it out and
// get Windows-1252.
struct Row {
  std::string name;
  std::string in;
  std::vector<std::string> calls;
  Kind kind = Kind::Windows1252;
};

void CheckRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectEverySplit(row.in, row.kind, row.calls);
  }
}

// Numbers(1, 3) is "1;2;3". The same text serves as input and as expected output, because Recorder
// writes parameters the way they are sent.
std::string Numbers(int first, int last) {
  std::string out;
  for (int i = first; i <= last; ++i) out += (i > first ? ";" : "") + std::to_string(i);
  return out;
}

constexpr Kind kUtf8 = Kind::Utf8;
constexpr Kind k1252 = Kind::Windows1252;
constexpr Kind k437 = Kind::Cp437;

// --- printing ---------------------------------------------------------------------

TEST(XtermParser, Printing) {
  // For broken UTF-8, bytes that could still have become a character give one U+FFFD together, as
  // E2 82 before x does. A byte that cannot follow is looked at afresh: 80 may not come after E0,
  // so E0 80 gives two. In C3 7F A9 the DEL closes C3 and vanishes, which leaves A9 as a stray
  // with its own U+FFFD.
  CheckRows({
      {"ASCII text", "hello, world ~", {"print \"hello, world ~\""}},
      {"DEL is dropped from text", "ab\x7f" "cd\x7f", {"print \"abcd\""}},
      {"the printable bounds, inside runs longer than eight bytes",
       "        \x1f~~~~~~~\x7f~~~~~~~~\x80xxxxxxx",
       {"print \"        \"", "exec 31", "print \"~~~~~~~~~~~~~~~\"", "char U+20AC",
        "print \"xxxxxxx\""}},
      {"UTF-8 of two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       {"char U+00E9", "char U+20AC", "char U+1F600"}, kUtf8},
      {"UTF-8 between ASCII", "a\xC3\xA9" "b", {"print \"a\"", "char U+00E9", "print \"b\""},
       kUtf8},
      {"UTF-8: a stray continuation byte", "\x80" "a", {"char U+FFFD", "print \"a\""}, kUtf8},
      {"UTF-8: an overlong form", "\xC0\xAF", {"char U+FFFD", "char U+FFFD"}, kUtf8},
      {"UTF-8: E0 80 is overlong at its second byte", "\xE0\x80",
       {"char U+FFFD", "char U+FFFD"}, kUtf8},
      {"UTF-8: a surrogate", "\xED\xA0\x80", {"char U+FFFD", "char U+FFFD", "char U+FFFD"},
       kUtf8},
      {"UTF-8: above U+10FFFF", "\xF4\x90\x80\x80",
       {"char U+FFFD", "char U+FFFD", "char U+FFFD", "char U+FFFD"}, kUtf8},
      {"UTF-8: F5 and FF never start a character", "\xF5\xFF",
       {"char U+FFFD", "char U+FFFD"}, kUtf8},
      {"UTF-8: a character cut short by ASCII", "\xE2\x82" "x", {"char U+FFFD", "print \"x\""},
       kUtf8},
      {"UTF-8: a character cut short by a new one", "\xE2\xC3\xA9",
       {"char U+FFFD", "char U+00E9"}, kUtf8},
      {"UTF-8: DEL cuts a character short", "\xC3\x7f\xA9", {"char U+FFFD", "char U+FFFD"},
       kUtf8},
      {"UTF-8: C1 controls are consumed, not acted on", "\xC2\x9B" "1m\xC2\x85\xC2\x9F",
       {"print \"1m\""}, kUtf8},
      {"UTF-8: U+00A0 is the first printed after C1", "\xC2\x9F\xC2\xA0", {"char U+00A0"}, kUtf8},
      {"1252: the bytes above 127", "\x80\x93\xE9\xFF",
       {"char U+20AC", "char U+201C", "char U+00E9", "char U+00FF"}, k1252},
      {"1252: an undefined position is a box", "\x81", {"char U+25A1"}, k1252},
      {"1252: 9B is a character, not CSI", "\x9B" "1m", {"char U+203A", "print \"1m\""}, k1252},
      {"1252: the UTF-8 of e acute is two characters", "\xC3\xA9",
       {"char U+00C3", "char U+00A9"}, k1252},
      {"437: the bytes above 127", "\x80\xB0\xDB\xFF",
       {"char U+00C7", "char U+2591", "char U+2588", "char U+00A0"}, k437},
      {"437: 9B is a character, not CSI", "\x9B" "1m", {"char U+00A2", "print \"1m\""}, k437},
      {"437: bytes below 32 are still controls", "\x01", {"exec 1"}, k437},
  });
}

// Text is looked at eight bytes at a time: a run ends at its first byte that does not
// print, wherever it lies among the eight, whatever lies after it.
TEST(XtermParser, ARunEndsAtItsFirstByteThatDoesNotPrint) {
  // Each byte is paired with the line it gives in Windows-1252. DEL would not fit this table,
  // because it makes no call and the text on both sides of it would join.
  const struct {
    char byte;
    const char* action;
  } stops[] = {{'\x00', "exec 0"}, {'\x1f', "exec 31"}, {'\x80', "char U+20AC"},
               {'\xff', "char U+00FF"}};
  std::vector<Row> rows;
  for (const auto& stop : stops) {
    for (int at = 0; at < 8; ++at) {
      const std::string before = std::string("abcdefgh").substr(0, static_cast<std::size_t>(at));
      // A second stop right after the first: what its borrow or carry does to the bytes
      // above it must not move where the run ends.
      const std::string in = before + stop.byte + stop.byte + "ijklmnopq";
      std::vector<std::string> expected;
      // With the stop in first place there is no text before it, and an empty run must not be
      // reported.
      if (at > 0) expected.push_back("print " + Quote(before));
      expected.push_back(stop.action);
      expected.push_back(stop.action);
      expected.push_back("print \"ijklmnopq\"");
      rows.push_back({std::string(stop.action) + " after " + std::to_string(at) + " printed", in,
                      expected, k1252});
    }
  }
  CheckRows(rows);
}

TEST(XtermParser, AsciiArrivesInRunsAsLongAsTheInput) {
  Recorder rec;
  xterm::Parser<Recorder> parser(rec);
  std::string text;
  // 0x20 + i % 95 goes through 0x20 to 0x7E, all the printable ASCII, so nothing breaks the run.
  for (int i = 0; i < 1000; ++i) text += static_cast<char>(0x20 + i % 95);
  parser.Feed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  EXPECT_EQ(rec.asciiCalls, 1);

  const std::string broken = "abcdefghijklmnopqrstuvwxyz\r\n0123456789\x7f" "ABCDEFGHIJ";
  parser.Feed(reinterpret_cast<const std::uint8_t*>(broken.data()), broken.size());
  // The three new runs are the small letters up to CR, the digits up to DEL and the capitals after
  // it. DEL makes no call but still cuts a run in two.
  EXPECT_EQ(rec.asciiCalls, 1 + 3);
  // The first line spans both feeds and the last spans the DEL, because no other call came between
  // those runs.
  const std::vector<std::string> expected = {"print " + Quote(text + "abcdefghijklmnopqrstuvwxyz"),
                                            "exec 13", "exec 10",
                                            "print \"0123456789ABCDEFGHIJ\""};
  EXPECT_EQ(rec.Lines(), expected);
}

// --- C0 controls ------------------------------------------------------------------

TEST(XtermParser, C0Controls) {
  // A control inside a CSI or ESC sequence acts at once and leaves the sequence open: ESC [ 1 CR 2
  // H gives exec 13 first and then csi 12 H, with the digits still one number. Inside strings the
  // controls are dropped instead.
  CheckRows({
      {"in text", "a\rb\nc\x07\x08\t\x00\x19\x1c\x1f"s,
       {"print \"a\"", "exec 13", "print \"b\"", "exec 10", "print \"c\"", "exec 7", "exec 8",
        "exec 9", "exec 0", "exec 25", "exec 28", "exec 31"}},
      {"CAN and SUB in text do nothing", "a\x18" "b\x1a" "c", {"print \"abc\""}},
      {"an open UTF-8 character ends before the control acts", "\xC3\r\xE2\x82\x1a" "x",
       {"char U+FFFD", "exec 13", "char U+FFFD", "print \"x\""}, kUtf8},
      {"ESC ends an open UTF-8 character", "\xC3" ESC "[m", {"char U+FFFD", "csi m"}, kUtf8},
      {"inside CSI parameters", ESC "[1\r2H", {"exec 13", "csi 12 H"}},
      {"inside CSI, before parameters and after intermediates", ESC "[\n1 \bq",
       {"exec 10", "exec 8", "csi 1 SP q"}},
      {"after ESC", ESC "\r" "7", {"exec 13", "esc 7"}},
      {"after an ESC intermediate", ESC "(\nB", {"exec 10", "esc ( B"}},
      {"inside an ignored CSI", ESC "[1?\r2Hx", {"exec 13", "print \"x\""}},
      {"ignored inside OSC", ESC "]0;a\r\n\x01" "b\x07", {"osc \"0;ab\""}},
      {"ignored inside DCS", ESC "Pq\r\n#0" ST "x", {"print \"x\""}},
  });
}

// --- ESC sequences ----------------------------------------------------------------

TEST(XtermParser, EscapeSequences) {
  // Where a sequence must be dropped or aborted, a character after it has to come out as text,
  // which shows that the parser is back in ground and has swallowed no more than it should.
  CheckRows({
      {"finals from 0 to ~", ESC "7" ESC "8" ESC "c" ESC "=" ESC "0" ESC "~" ESC "D",
       {"esc 7", "esc 8", "esc c", "esc =", "esc 0", "esc ~", "esc D"}},
      {"one intermediate", ESC "(B" ESC "#8" ESC "%G" ESC " F",
       {"esc ( B", "esc # 8", "esc % G", "esc SP F"}},
      {"two intermediates", ESC "$(C", {"esc $ ( C"}},
      {"a third intermediate: consumed, not dispatched", ESC "$((Cx", {"print \"x\""}},
      {"[ after an intermediate is a final", ESC "([", {"esc ( ["}},
      {"ESC \\ alone is a sequence", ST, {"esc \\"}},
      {"DEL and bytes above 127 after ESC are ignored", ESC "\x7f\xE9" "7", {"esc 7"}},
      {"ESC ESC starts afresh", ESC ESC "7", {"esc 7"}},
      {"ESC ( ESC starts afresh", ESC "(" ESC "(0", {"esc ( 0"}},
      {"CAN aborts", ESC "\x18" "7", {"print \"7\""}},
      {"SUB aborts after an intermediate", ESC "(\x1a" "B", {"print \"B\""}},
      {"intermediates do not carry into the next", ESC "(B" ESC "7", {"esc ( B", "esc 7"}},
  });
}

// --- CSI --------------------------------------------------------------------------

TEST(XtermParser, CsiParameters) {
  // A thousand separators make 1001 empty parameters. The first 32 are kept, and those have 31
  // separators between them.
  const std::string semis(1000, ';');
  // A value above 65535 stays at 65535; cut to 16 bits, 65536 would become 0. Digits after the
  // 32nd parameter must go nowhere: if they were added to the last one kept, 32 followed by ;33
  // would read as 3233.
  CheckRows({
      {"no parameters", ESC "[m", {"csi m"}},
      {"0 is given", ESC "[0m", {"csi 0 m"}},
      {"two empty parameters", ESC "[;m", {"csi ; m"}},
      {"empty first", ESC "[;5H", {"csi ;5 H"}},
      {"empty last", ESC "[5;H", {"csi 5; H"}},
      {"several", ESC "[1;31;44m", {"csi 1;31;44 m"}},
      {"leading zeros", ESC "[0007A", {"csi 7 A"}},
      {"finals @ and ~", ESC "[2@" ESC "[3~", {"csi 2 @", "csi 3 ~"}},
      {"65535 is kept", ESC "[65535A", {"csi 65535 A"}},
      {"65536 saturates", ESC "[65536A", {"csi 65535 A"}},
      {"far beyond saturates", ESC "[" + std::string(300, '9') + ";2H", {"csi 65535;2 H"}},
      {"saturation is per parameter", ESC "[99999;1;70000m", {"csi 65535;1;65535 m"}},
      {"20 parameters, past 16", ESC "[" + Numbers(1, 20) + "m", {"csi " + Numbers(1, 20) + " m"}},
      {"32 parameters, all kept", ESC "[" + Numbers(1, 32) + "m", {"csi " + Numbers(1, 32) + " m"}},
      {"past 32: dropped, the last kept one untouched", ESC "[" + Numbers(1, 40) + "m",
       {"csi " + Numbers(1, 32) + " m"}},
      {"1000 separators", ESC "[" + semis + "m", {"csi " + std::string(31, ';') + " m"}},
      {"sub-parameters", ESC "[38:2::10:20:30m", {"csi 38:2::10:20:30 m"}},
      {"sub-parameters between parameters", ESC "[1;4:3;38:5:196m", {"csi 1;4:3;38:5:196 m"}},
      {"a leading colon", ESC "[:5m", {"csi :5 m"}},
      {"a sub-parameter past 32 is dropped", ESC "[" + Numbers(1, 32) + ":7m",
       {"csi " + Numbers(1, 32) + " m"}},
      {"DEL and bytes above 127 are ignored", ESC "[1\x7f;\xE9" "2H", {"csi 1;2 H"}},
      {"parameters do not carry into the next", ESC "[1;2:3;4m" ESC "[m" ESC "[;m",
       {"csi 1;2:3;4 m", "csi m", "csi ; m"}},
  });
}

TEST(XtermParser, CsiMarkersAndIntermediates) {
  // The recorded order is marker, parameters, intermediates, final, with a space between them, so
  // ESC [ ? 2004 $ p becomes "csi ? 2004 $ p".
  CheckRows({
      {"? marker", ESC "[?1049h", {"csi ? 1049 h"}},
      {"> = < markers", ESC "[>c" ESC "[=c" ESC "[<0;10;5M",
       {"csi > c", "csi = c", "csi < 0;10;5 M"}},
      {"a marker and parameters", ESC "[?1;1000;1006h", {"csi ? 1;1000;1006 h"}},
      {"one intermediate", ESC "[2 q" ESC "[!p", {"csi 2 SP q", "csi ! p"}},
      {"a marker and an intermediate", ESC "[?2004$p", {"csi ? 2004 $ p"}},
      {"two intermediates", ESC "[1 !p", {"csi 1 SP ! p"}},
      {"markers do not carry into the next", ESC "[?1h" ESC "[2h", {"csi ? 1 h", "csi 2 h"}},
  });
}

TEST(XtermParser, CsiIgnored) {
  // A malformed sequence is swallowed up to its final byte and makes no call. The x after the
  // final must print: had the parser returned to ground too early, the rest of the sequence would
  // show up as text, and too late, the x would be missing.
  CheckRows({
      {"a marker after digits", ESC "[1?hx", {"print \"x\""}},
      {"a second marker", ESC "[??1hx", {"print \"x\""}},
      {"a third intermediate", ESC "[1 !#px", {"print \"x\""}},
      {"a digit after an intermediate", ESC "[ 1qx", {"print \"x\""}},
      {"a separator after an intermediate", ESC "[1$;px", {"print \"x\""}},
      {"a marker after an intermediate", ESC "[1$?px", {"print \"x\""}},
      {"digits and markers are consumed to the final", ESC "[1?2;3:4<=>?@x", {"print \"x\""}},
      {"ESC restarts", ESC "[12" ESC "[3A", {"csi 3 A"}},
      {"ESC restarts as an ESC sequence", ESC "[1;2" ESC "7", {"esc 7"}},
      {"ESC restarts an ignored CSI", ESC "[1?2" ESC "[5B", {"csi 5 B"}},
      {"CAN aborts", ESC "[12\x18" "A", {"print \"A\""}},
      {"SUB aborts after an intermediate", ESC "[1 \x1a" "q", {"print \"q\""}},
      {"CAN aborts an ignored CSI", ESC "[1?\x18" "h", {"print \"h\""}},
  });
}

// --- strings ----------------------------------------------------------------------

TEST(XtermParser, OscStrings) {
  // Sized from the parser's own limit, so the rows for the longest string and for one byte more
  // follow that limit if it changes.
  const std::string full(xterm::Parser<Recorder>::MaxOsc, 'a');
  CheckRows({
      {"ended by BEL", ESC "]0;title\x07", {"osc \"0;title\""}},
      {"ended by ST", ESC "]2;t i t l e" ST, {"osc \"2;t i t l e\""}},
      {"empty", ESC "]\x07", {"osc \"\""}},
      {"text around it is printed, the string is not", "a" ESC "]0;t\x07" "b",
       {"print \"a\"", "osc \"0;t\"", "print \"b\""}},
      {"bytes above 127 are kept as they came", ESC "]0;\xC3\xA9\x07", {"osc \"0;\\xC3\\xA9\""},
       kUtf8},
      {"9C is not ST", ESC "]0;a\x9C" "b\x07", {"osc \"0;a\\x9Cb\""}},
      {"DEL is dropped", ESC "]0;a\x7f" "b\x07", {"osc \"0;ab\""}},
      {"CAN aborts it", ESC "]0;t\x18" "x", {"print \"x\""}},
      {"SUB aborts it", ESC "]0;t\x1a" "x", {"print \"x\""}},
      {"ESC and a sequence abandon it", ESC "]0;t" ESC "[1m", {"csi 1 m"}},
      {"ESC and an ESC final abandon it", ESC "]0;t" ESC "7", {"esc 7"}},
      {"ESC ESC \\: abandoned, then a lone ST", ESC "]0;t" ESC ST, {"esc \\"}},
      {"a control after ESC is carried out, the string abandoned", ESC "]0;t" ESC "\r\\",
       {"exec 13", "esc \\"}},
      {"DEL between ESC and \\ is ignored", ESC "]0;t" ESC "\x7f\\", {"osc \"0;t\""}},
      {"a string of the longest kept", ESC "]" + full + "\x07", {"osc \"" + full + "\""}},
      {"one byte longer: consumed, not dispatched", ESC "]" + full + "b\x07" "x",
       {"print \"x\""}},
      {"a long one ended by ST, then a short one", ESC "]" + full + "bb" ST ESC "]0;t\x07",
       {"osc \"0;t\""}},
  });
}

TEST(XtermParser, DcsSosPmApcStrings) {
  // These strings have no callback, so what the tests can see is the absence of calls and the text
  // after the end. The closing ST must not show up as "esc \", nor the BEL inside a DCS as exec 7.
  CheckRows({
      {"DCS ended by ST", ESC "Pq#0;2;0;0;0#0~~@@$-" ST "ok", {"print \"ok\""}},
      {"BEL does not end a DCS", ESC "P1$r\x07still" ST "ok", {"print \"ok\""}},
      {"DCS with parameters, intermediates and bytes above 127",
       ESC "P1;2:3 !|\xC3\xA9\x9C" ST "ok", {"print \"ok\""}, kUtf8},
      {"APC", ESC "_Gf=100;AAAA" ST "ok", {"print \"ok\""}},
      {"PM", ESC "^private" ST "ok", {"print \"ok\""}},
      {"SOS", ESC "Xstart of string" ST "ok", {"print \"ok\""}},
      {"CAN aborts", ESC "Pabc\x18" "ok", {"print \"ok\""}},
      {"SUB aborts", ESC "_abc\x1a" "ok", {"print \"ok\""}},
      {"ESC and a sequence end it", ESC "Pabc" ESC "[1mok", {"csi 1 m", "print \"ok\""}},
      {"DEL between ESC and \\ is ignored here too", ESC "Pa" ESC "\x7f\\ok", {"print \"ok\""}},
      {"a control after ESC", ESC "^a" ESC "\n7", {"exec 10", "esc 7"}},
  });
}

// --- the rest of the interface ----------------------------------------------------

TEST(XtermParser, ParamsDefaultRule) {
  Recorder rec;
  xterm::Parser<Recorder> parser(rec);
  const std::string in = ESC "[0;5;;7H";
  parser.Feed(reinterpret_cast<const std::uint8_t*>(in.data()), in.size());
  const xterm::Params& p = rec.lastParams;
  ASSERT_EQ(p.Count, 4);
  EXPECT_EQ(p.At(0, 1), 1);  // 0 takes the default
  EXPECT_EQ(p.At(1, 1), 5);
  EXPECT_EQ(p.At(2, 1), 1);  // empty takes it
  EXPECT_EQ(p.At(3, 1), 7);
  EXPECT_EQ(p.At(4, 9), 9);  // absent takes it
  // An index below zero is treated as absent too, not used to reach into the array.
  EXPECT_EQ(p.At(-1, 9), 9);
  // Parameters 0, 1 and 3 had digits and parameter 2 did not. At gives the default for both 0 and
  // empty, so this mask is what tells them apart.
  EXPECT_EQ(p.GivenMask, 0b1011u);
}

// Keeps a parser and its recorder alive over several feeds, so that a test can call the parser
// between them. FeedPieces cannot do that.
class Fed {
 public:
  Fed() : parser(rec) {}
  void Feed(const std::string& in) {
    parser.Feed(reinterpret_cast<const std::uint8_t*>(in.data()), in.size());
  }
  // Declared before parser because members are built in this order and the parser is constructed
  // from rec.
  Recorder rec;
  xterm::Parser<Recorder> parser;
};

TEST(XtermParser, CharsetCountsFromTheNextByte) {
  {
    SCOPED_TRACE("another set ends an open UTF-8 character");
    Fed f;
    f.parser.SetCharset(kUtf8);
    f.Feed("\xC3");
    // C3 is still waiting for its second byte. The change of set closes it as U+FFFD, and A9 is
    // then a Windows-1252 character of its own.
    f.parser.SetCharset(k1252);
    f.Feed("\xA9");
    EXPECT_EQ(f.rec.Lines(), (std::vector<std::string>{"char U+FFFD", "char U+00A9"}));
  }
  {
    SCOPED_TRACE("the same set again leaves it open");
    Fed f;
    f.parser.SetCharset(kUtf8);
    f.Feed("\xC3");
    f.parser.SetCharset(kUtf8);
    f.Feed("\xA9");
    EXPECT_EQ(f.rec.Lines(), (std::vector<std::string>{"char U+00E9"}));
  }
  {
    SCOPED_TRACE("a set chosen by an action counts within the same feed");
    Fed f;
    // The callback changes the set while Feed is running, so the parser has to use the new set for
    // the very next byte. If Feed kept the set it began with, C3 A9 would come out as U+00C3 and
    // U+00A9.
    f.rec.onEsc = [&f](std::uint8_t final) {
      if (final == 'G') f.parser.SetCharset(kUtf8);
      if (final == '@') f.parser.SetCharset(k1252);
    };
    f.Feed("\xE9" ESC "%G\xC3\xA9" ESC "%@\xE9");
    EXPECT_EQ(f.rec.Lines(), (std::vector<std::string>{"char U+00E9", "esc % G", "char U+00E9",
                                                       "esc % @", "char U+00E9"}));
  }
}

TEST(XtermParser, Reset) {
  {
    SCOPED_TRACE("inside a CSI");
    Fed f;
    f.Feed(ESC "[12;");
    EXPECT_FALSE(f.parser.InGround());
    f.parser.Reset();
    EXPECT_TRUE(f.parser.InGround());
    // After the reset "3H" is plain text, and the new CSI has no parameters, so nothing of the 12
    // is left.
    f.Feed("3H" ESC "[H");
    EXPECT_EQ(f.rec.Lines(), (std::vector<std::string>{"print \"3H\"", "csi H"}));
  }
  {
    SCOPED_TRACE("inside an OSC and a DCS");
    // The third start stops right after an ESC inside an OSC, where the parser is waiting to see
    // whether a backslash follows. In all three cases the BEL must then act as a control and not
    // end a string.
    for (const std::string start : {ESC "]0;ti", ESC "Pq#", ESC "]0;t" ESC}) {
      Fed f;
      f.Feed(start);
      f.parser.Reset();
      f.Feed("tle\x07");
      EXPECT_EQ(f.rec.Lines(), (std::vector<std::string>{"print \"tle\"", "exec 7"}));
    }
  }
  {
    SCOPED_TRACE("an open UTF-8 character is dropped");
    Fed f;
    f.parser.SetCharset(kUtf8);
    f.Feed("\xE2\x82");
    // The two bytes of the open character vanish without a U+FFFD, unlike on a change of set,
    // which reports them.
    f.parser.Reset();
    f.Feed("\xC3\xA9");
    EXPECT_EQ(f.rec.Lines(), (std::vector<std::string>{"char U+00E9"}));
  }
  {
    SCOPED_TRACE("from an action, within the same feed");
    Fed f;
    f.rec.onEsc = [&f](std::uint8_t final) {
      // Reset runs inside the dispatch. When it returns, Feed must go on with the b as text and
      // not put back the state it had before the call.
      if (final == 'c') f.parser.Reset();
    };
    f.Feed("a" ESC "c" "b" ESC "[1m");
    EXPECT_EQ(f.rec.Lines(),
              (std::vector<std::string>{"print \"a\"", "esc c", "print \"b\"", "csi 1 m"}));
    EXPECT_TRUE(f.parser.InGround());
  }
}

// --- random bytes -----------------------------------------------------------------

// Random ways to cut a stream, each piece at least a byte.
std::vector<std::size_t> RandomEnds(std::size_t n, std::mt19937& rng) {
  std::vector<std::size_t> ends;
  std::size_t at = 0;
  while (at < n) {
    // Each step is 1 to 17 bytes, held to n, so the last end is n exactly, as FeedPieces needs. An
    // input of no bytes gives no ends.
    at = std::min(n, at + 1 + rng() % 17);
    ends.push_back(at);
  }
  return ends;
}

TEST(XtermParser, NothingInsideAStringIsPrinted) {
  // The seed is fixed and the standard fixes what mt19937 produces, so a failing stream comes back
  // on every run.
  std::mt19937 rng(20240611);
  for (const char opener : {']', 'P', 'X', '^', '_'}) {
    for (int round = 0; round < 60; ++round) {
      std::string payload;
      const std::size_t n = rng() % 400;
      for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b;
        do {
          b = static_cast<std::uint8_t>(rng());
        } while (b == 0x18 || b == 0x1A || b == 0x1B || (opener == ']' && b == 0x07));
        payload += static_cast<char>(b);
      }
      const std::string in = std::string(ESC) + opener + payload + ST "ok";
      std::vector<std::string> expected;
      // The OSC is the one kind that reaches the terminal. Its payload has at most 399 bytes and
      // must stay within MaxOsc, or no osc line would come.
      if (opener == ']') {
        std::string kept;
        for (const char c : payload) {
          // Repeats the parser's rule for OSC bytes: C0 controls and DEL go, the rest stays. The
          // cast keeps bytes above 127 from counting as negative, and so as controls, where char
          // is signed.
          if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) kept += c;
        }
        expected.push_back("osc " + Quote(kept));
      }
      expected.push_back("print \"ok\"");
      SCOPED_TRACE(Quote(in));
      for (const Kind kind : {k1252, kUtf8, k437}) {
        EXPECT_EQ(RunWhole(in, kind), expected);
        EXPECT_EQ(FeedPieces(in, kind, RandomEnds(in.size(), rng)), expected);
      }
    }
  }
}

TEST(XtermParser, NothingInsideACsiIsPrinted) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string in = ESC "[";
    const std::size_t n = rng() % 40;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t b;
      // Five draws in eight give a parameter byte, 0x30 to 0x3F. The second case covers 0x7F to
      // 0xFF. No case gives a byte from 0x40 to 0x7E, so the m added later is the first final.
      switch (rng() % 8) {
        case 0: b = static_cast<std::uint8_t>(rng() % 0x20); break;  // C0
        case 1: b = static_cast<std::uint8_t>(0x7F + rng() % 0x81); break;  // DEL, high
        case 2: b = static_cast<std::uint8_t>(0x20 + rng() % 0x10); break;  // intermediates
        default: b = static_cast<std::uint8_t>(0x30 + rng() % 0x10); break;  // parameters
      }
      // CAN, SUB and ESC would leave the CSI early, and the bytes after them would then rightly be
      // printed.
      if (b == 0x18 || b == 0x1A || b == 0x1B) b = ';';
      in += static_cast<char>(b);
    }
    in += "mok";
    SCOPED_TRACE(Quote(in));
    const auto lines = RunWhole(in, kUtf8);
    // Stops here if there are no lines, since back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "print \"ok\"");
    int csis = 0;
    // Before the last line there may be controls acting inside the sequence and at most one csi.
    // There is none when the random bytes made the sequence malformed, so its absence is no
    // failure.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i].rfind("csi", 0) == 0) {
        ++csis;
      } else {
        EXPECT_EQ(lines[i].rfind("exec", 0), 0u) << lines[i];
      }
    }
    EXPECT_LE(csis, 1);
    EXPECT_EQ(FeedPieces(in, kUtf8, RandomEnds(in.size(), rng)), lines);
  }
}

// Streams heavy in the bytes that open, end and abort sequences: any cut gives the
// calls of the whole.
TEST(XtermParser, RandomStreamsSplitAnywhere) {
  // ESC stands three times among the 25 entries to make it more likely. The entries are single
  // bytes, so sizeof gives their number when one is picked.
  static constexpr std::uint8_t kLikely[] = {0x1B, 0x1B, 0x1B, '[', ']', 'P', '_', '\\', ';',
                                             ':', '?', ' ', '1', '9', 'm', 'H', 0x07, 0x18,
                                             0x0D, 0x7F, 0xC3, 0xA9, 0xE2, 0x9C, 'a'};
  std::mt19937 rng(42);
  for (int round = 0; round < 200; ++round) {
    std::string in;
    const std::size_t n = 1 + rng() % 600;
    for (std::size_t i = 0; i < n; ++i) {
      // One byte in three is drawn from all 256 values, the others from the list above.
      const bool anyByte = rng() % 3 == 0;
      in += static_cast<char>(anyByte ? static_cast<std::uint8_t>(rng())
                                      : kLikely[rng() % sizeof kLikely]);
    }
    SCOPED_TRACE(Quote(in));
    for (const Kind kind : {k1252, kUtf8, k437}) {
      // The whole feed serves as the reference, so this test shows that cuts make no difference,
      // not that the calls are right. The tables of rows check that.
      const auto whole = RunWhole(in, kind);
      EXPECT_EQ(FeedPieces(in, kind, RandomEnds(in.size(), rng)), whole);
      std::vector<std::size_t> bytes;
      for (std::size_t i = 1; i <= in.size(); ++i) bytes.push_back(i);
      EXPECT_EQ(FeedPieces(in, kind, bytes), whole);
    }
  }
}

}  // namespace
