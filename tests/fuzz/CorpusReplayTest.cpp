// The fuzz checks in the ordinary test run: every seed and every input that once
// broke something goes through them again, and the checks show they catch faults.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ReceivePathCheck.h"
#include "TelnetCodes.h"
#include "Poke.h"
#include "TerminalRig.h"

namespace {

namespace fs = std::filesystem;
using namespace receive_check;

// The seeds, and the inputs that once broke something (kept apart so they stay
// whatever the seeds become).
std::vector<fs::path> Inputs() {
  std::vector<fs::path> files;
  for (const char* folder : {"corpus", "regressions"}) {
    const fs::path dir = fs::path(BRINDLE_FUZZ_DIR) / folder;
    if (!fs::exists(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
        files.push_back(entry.path());
      }
    }
  }
  return files;
}

ByteString ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteString(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each input once as it is and once under every way the first byte can feed it.
TEST(FuzzCorpus, EverySeedAndFormerFindingHolds) {
  const std::vector<fs::path> files = Inputs();
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    ByteString input = ReadFile(file);
    ASSERT_FALSE(input.empty()) << file;
    for (int flags : {-1, 0x00, 0x01, 0x07, 0x0b, 0x14, 0x26, 0xff}) {
      if (flags >= 0) input[0] = static_cast<std::uint8_t>(flags);
      const auto broken = RunInput(input.data(), input.size());
      EXPECT_FALSE(broken) << file.filename() << " with first byte " << flags << ": " << *broken;
    }
  }
}

// Streams of lines that scroll the screen, through every check of the receive path in
// one batch and cut small. Lines at the last row are drawn by one loop of the grid's,
// and in the classic emulation those with a screenful of lines after them in the batch
// on the grid alone, the model only moving its rows (the later lines write every row
// it shows): the model, the grid and the history must be what a byte at a time makes
// of them, at the edges of that too.
TEST(FuzzCorpus, LinesThatScrollAwayAgreeWithAByteAtATime) {
  // `count` lines ended by CR LF, line k of `length(k)` printable characters.
  const auto lines = [](int count, auto length) {
    std::string out;
    for (int k = 0; k < count; ++k) {
      const int n = length(k);
      for (int c = 0; c < n; ++c) out.push_back(static_cast<char>('!' + (k * 7 + c) % 94));
      out += "\r\n";
    }
    return out;
  };
  const auto two = [](int) { return 2; };
  const auto full = [](int) { return 80; };
  // A screen of bold text, each line after an escape, so that none is taken ahead:
  // what a row the model no longer needs shows until it is written again.
  std::string bottom;
  for (int r = 0; r < 25; ++r) bottom += "\x1b[1m" + lines(1, [r](int) { return 40 + r; });
  bottom += "\x1b[0m";
  struct Case {
    const char* name;
    std::string stream;
  };
  const Case cases[] = {
      {"short lines from the top of a cleared screen",
       "\x1b[2J\x1b[H" + lines(100, [](int k) { return k % 7; })},
      {"as many lines as the screen has rows", bottom + lines(25, two)},
      {"one line more", bottom + lines(26, two)},
      {"two lines more", bottom + lines(27, two)},
      {"empty lines", bottom + lines(60, [](int) { return 0; })},
      {"lines of a full row, and one longer among them",
       bottom + lines(40, full) + lines(1, [](int) { return 81; }) + lines(40, full)},
      {"lines in colour", bottom + "\x1b[1;31m" + lines(70, two)},
      {"ended by a lone carriage return, a lone line feed, an escape and a command",
       bottom + lines(40, two) + "ab\rcd" + lines(40, two) + "ef\ngh" + lines(40, two) +
           "\x1b[1m" + lines(40, two) + "\xff\xf1" + lines(40, two)},
      {"a line cut off by the end", bottom + lines(40, two) + "abc"},
      {"more lines than are looked at together", bottom + lines(2100, two)},
      {"in a scroll region below the top row", bottom + "\x1b[5r" + lines(60, two)},
      {"after a character of two bytes in UTF-8, wide in its cell",
       bottom + "\xe4\xb8\xad\xc3\xa9" + lines(60, two)},
      // The xterm emulation's modes that print or feed lines otherwise, which the
      // classic terminal reads as escapes of its own.
      {"on xterm's other screen", bottom + "\x1b[?1049h" + lines(60, two) + "\x1b[?1049l" + lines(60, two)},
      {"in xterm's new line mode", bottom + "\x1b[20h" + lines(60, two)},
      {"in xterm's insert mode", bottom + "\x1b[4h" + lines(60, two)},
      {"in xterm's line drawing set", bottom + "\x1b(0" + lines(60, two)},
      {"lines as wide as xterm's screen", bottom + lines(40, [](int k) { return 78 + k % 3; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole, in batches of 100 and of 4096 bytes, minimized, repainted after each batch.
    for (const std::uint8_t flags : {0x00, 0x06, 0x07, 0x08, 0x46}) {
      ByteString input{flags};
      AppendText(input, c.stream);
      const auto broken = RunInput(input.data(), input.size());
      EXPECT_FALSE(broken) << "first byte " << int(flags) << ": " << *broken;
    }
  }
}

// The checks themselves: a fault planted in a rig is reported.
TEST(FuzzChecks, CatchPlantedFaults) {
  struct Plant {
    const char* name;
    void (*plant)(TerminalRig&);
    std::optional<std::string> (*check)(const TerminalRig&);
  };
  const auto state = [](const TerminalRig& r) { return CheckState(r.term, r.engine); };
  const auto model = [](const TerminalRig& r) { return CheckModel(r.term); };
  const auto screen = [](const TerminalRig& r) { return CheckScreen(r.term, r.surface); };
  const Plant plants[] = {
      {"cursor past the last column", [](TerminalRig& r) { Poke(r.term).CursorCol = 80; }, state},
      {"cursor above the screen", [](TerminalRig& r) { Poke(r.term).CursorRow = -1; }, state},
      {"saved row past the screen", [](TerminalRig& r) { Poke(r.term).SavedRow = 25; }, state},
      {"receive state 3", [](TerminalRig& r) { Poke(r.engine).TelnetState = 3; }, state},
      {"SubnegCount past the slots", [](TerminalRig& r) { Poke(r.engine).SubnegCount = 12; }, state},
      {"TabCount past the table", [](TerminalRig& r) { Poke(r.term).TabCount = 22; }, state},
      {"escape buffer grown",
       [](TerminalRig& r) { Poke(r.term).EscBuffer.assign(17, '1'); }, state},
      {"clip rectangle apart", [](TerminalRig& r) { Poke(r.term).ClipRect.Top = 16; }, state},
      {"IAC stored in a cell", [](TerminalRig& r) { Poke(r.term).ScreenText[3][4] = 255; }, model},
      {"attribute 9 recorded", [](TerminalRig& r) { Poke(r.term).ScreenAttr[0][0] = 9; }, model},
      {"model and screen apart", [](TerminalRig& r) { Poke(r.term).ScreenText[24][79] = 'x'; },
       screen},
      {"cursor block left behind",
       [](TerminalRig& r) {
         Poke(r.term).CursorCol = 5;  // moved without hiding the block at 0,0
       },
       screen},
  };
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.name);
    TerminalRig rig;
    ASSERT_FALSE(CheckAll(rig.term, rig.engine, rig.surface));
    p.plant(rig);
    EXPECT_TRUE(p.check(rig));
  }
}

// The comparison of the two paths: two rigs fed alike agree, and a difference planted
// in the second in any one respect is reported.
TEST(FuzzChecks, TheTwoPathsMustAgreeInEveryRespect) {
  using namespace telnet;
  struct Plant {
    const char* name;
    void (*plant)(TerminalRig&, std::vector<ByteString>&);
  };
  const Plant plants[] = {
      {"nothing", [](TerminalRig&, std::vector<ByteString>&) {}},
      {"a reply more", [](TerminalRig&, std::vector<ByteString>& replies) { replies.push_back({IAC, WONT, 1}); }},
      {"a reply split in two",
       [](TerminalRig&, std::vector<ByteString>& replies) {
         replies.back().pop_back();
         replies.push_back({SE});
       }},
      {"the receive state", [](TerminalRig& r, std::vector<ByteString>&) { Poke(r.engine).TelnetState = StateCommand; }},
      {"a character of the model", [](TerminalRig& r, std::vector<ByteString>&) { Poke(r.term).ScreenText[24][79] = 'x'; }},
      {"an attribute of the model", [](TerminalRig& r, std::vector<ByteString>&) { Poke(r.term).ScreenAttr[0][0] = 31; }},
      {"the cursor's column", [](TerminalRig& r, std::vector<ByteString>&) { ++Poke(r.term).CursorCol; }},
      {"the cursor hidden", [](TerminalRig& r, std::vector<ByteString>&) { r.term.CursorTimerTick(); }},
      {"a cell's colour",
       [](TerminalRig& r, std::vector<ByteString>&) {
         r.surface.SetTextColor({128, 0, 0});
         r.surface.TextOut(0, 0, reinterpret_cast<const std::uint8_t*>("h"), 1);
       }},
      {"a bell", [](TerminalRig& r, std::vector<ByteString>&) { r.surface.Beep(); }},
  };
  const ByteString input = Bytes({IAC, SB, 24, 1, IAC, SE}) + "hello\r\n\x1b[1;31mred";
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.name);
    TerminalRig byByte;
    TerminalRig batched;
    byByte.host.receiving = true;
    byByte.term.CursorHold(true);
    for (std::uint8_t b : input) byByte.engine.Dispatch(b);
    byByte.term.CursorHold(false);
    byByte.host.receiving = false;
    batched.Feed(input);
    std::vector<ByteString> replies = byByte.sender.sends;
    std::vector<ByteString> batchedReplies = batched.sender.sends;
    ASSERT_EQ(replies.size(), 1u);
    p.plant(batched, batchedReplies);
    const auto apart = CompareOutcomes({byByte.term, byByte.engine, byByte.surface, replies},
                                       {batched.term, batched.engine, batched.surface, batchedReplies});
    EXPECT_EQ(apart.has_value(), std::string(p.name) != "nothing") << apart.value_or("");
  }
}

TEST(FuzzChecks, RepliesDecodeIntoMessagesOrNot) {
  using namespace telnet;
  struct Row {
    const char* name;
    std::vector<ByteString> sends;
    bool wellFormed;
  };
  const Row rows[] = {
      {"nothing", {}, true},
      {"options and a subnegotiation split over sends",
       {{IAC, WILL, 32}, {IAC, SB, 32, 0}, Bytes({}) + "57600,57600", {IAC, SE}, {IAC, WONT, 200}},
       true},
      {"a command cut short", {{IAC, DO}}, false},
      {"data where a command belongs", {{'a', 'b', 'c'}}, false},
      {"IAC NOP", {{IAC, 241, 0}}, false},
      {"a subnegotiation never closed", {{IAC, SB, 24, 0, 'x'}}, false},
      {"IAC inside a subnegotiation", {{IAC, SB, 24, 0, IAC, IAC, IAC, SE}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DecodeReplies(row.sends).has_value(), row.wellFormed);
  }
  const auto decoded = DecodeReplies(rows[1].sends);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, (std::vector<Message>{{WILL, 32, {}},
                                            {SB, 32, Bytes({0}) + "57600,57600"},
                                            {WONT, 200, {}}}));
}

TEST(FuzzChecks, OnlyMessagesTheClientSendsPass) {
  using namespace telnet;
  struct Row {
    Message message;
    bool allowed;
  };
  const Row rows[] = {
      {{WILL, 24, {}}, true},
      {{WILL, 240, {}}, true},
      {{WILL, 1, {}}, false},   // the client never echoes
      {{WILL, 31, {}}, false},  // only with the connect offer
      {{DO, 3, {}}, true},
      {{DO, 24, {}}, false},
      {{WONT, 77, {}}, true},
      {{DONT, 77, {}}, true},
      {{SB, 31, {0, 80, 0, 24}}, true},
      {{SB, 31, {0, 80, 0, 25}}, false},
      {{SB, 24, Bytes({0}) + "DEC-VT100"}, true},
      {{SB, 24, Bytes({1}) + "VT100"}, false},
      {{SB, 37, {0, 0, 0, 0}}, true},
      {{SB, 36, {0}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.message.command) + " " + std::to_string(row.message.option));
    EXPECT_EQ(!CheckMessage(row.message), row.allowed);
  }
}

// The xterm mode's own tables: what the telnet engine may send in it, and what the
// terminal may answer as data.
TEST(FuzzChecks, OnlyWhatXtermModeSendsPasses) {
  using namespace telnet;
  struct Row {
    Message message;
    bool allowed;
  };
  const Row messages[] = {
      {{WILL, 0, {}}, true},   // BINARY
      {{DO, 0, {}}, true},
      {{WILL, 24, {}}, true},
      {{WILL, 1, {}}, false},
      {{DO, 24, {}}, false},
      {{SB, 24, Bytes({0}) + "XTERM-256COLOR"}, true},
      {{SB, 24, Bytes({0}) + "VT100"}, false},
      {{SB, 31, {0, 80, 0, 24}}, true},
      {{SB, 31, {0, 80, 0, 25}}, false},
      {{SB, 32, Bytes({0}) + "57600,57600"}, true},
  };
  for (const Row& row : messages) {
    SCOPED_TRACE(std::to_string(row.message.command) + " " + std::to_string(row.message.option));
    EXPECT_EQ(!CheckXtermMessage(row.message), row.allowed);
  }
  struct Reply {
    const char* bytes;
    bool allowed;
  };
  const Reply replies[] = {
      {"[0n", true},        {"[?62;22c", true}, {"[>0;10;0c", true},
      {"[1;1R", true},      {"[24;80R", true},  {"[25;1R", false},
      {"[1;81R", false},    {"[0;1R", false},   {"[01;1R", false},
      {"[1;1R[0n", false}, {"[?1;2c", false}, {"]11;rgb:0/0/0", false},
      {"", false},          {"", false},
  };
  for (const Reply& row : replies) {
    SCOPED_TRACE(row.bytes);
    ByteString bytes;
    AppendText(bytes, row.bytes);
    EXPECT_EQ(!CheckXtermDataReply(bytes), row.allowed);
  }
}

}  // namespace
