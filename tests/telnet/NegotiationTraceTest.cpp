// The negotiation trace: the lines the engine writes, and proof that writing them
// changes nothing that is sent or shown.
#include <gtest/gtest.h>

#include "Poke.h"
#include "TerminalRig.h"
#include "TraceCapture.h"

namespace {

using Lines = std::vector<std::string>;

// Feeds telnet byte streams to a terminal rig and compares the trace lines caught on the way with
// exact texts. One test runs the same stream with tracing off and on and compares the outcomes,
// one checks the lines command by command, and one puts the engine in a state it has no handler
// for. Lines are compared whole, so the 67 spaces this helper puts before RECEIVED count as much
// as the words. What depends on lines being written is guarded by trace::Enabled, since a build
// may leave tracing out.
std::string Received(std::string_view rest) { return std::string(67, ' ') + "RECEIVED" + std::string(rest); }

// Everything that can write a line, between text and the replies that follow it.
const ByteString kEveryTracedEvent =
    ByteString{} + "login: " + Bytes({255, 253, 39, 255, 253, 200, 255, 251, 39, 255, 251, 200}) +
    Bytes({255, 252, 39, 255, 252, 200, 255, 254, 39, 255, 254, 200, 255, 254, 240}) + "\x1b[1mbold" +
    Bytes({255, 250, 24, 1, 255, 240, 255, 250, 32, 1, 255, 240, 255, 253, 24, 255, 253, 31}) + "\r\n$ ";

TEST(NegotiationTrace, TracingChangesNothingSentOrShown) {
  TraceCapture capture;
  const Outcome off = FeedSplit(kEveryTracedEvent, {}, [](TerminalRig& rig) { rig.engine.SendConnectOffer(); });
  // Checked before the traced run starts, because both runs write to the same capture.
  EXPECT_TRUE(capture.lines.empty());
  const Outcome on = FeedSplit(kEveryTracedEvent, {}, [](TerminalRig& rig) {
    // Switched on before the offer, so the whole exchange runs traced, as the other run does it
    // untraced.
    rig.traceTelnet = true;
    rig.engine.SendConnectOffer();
  });
  EXPECT_EQ(on, off);
  // Seven characters of "login: " and four of "bold": the commands and the escape sequence between
  // them take no cell.
  EXPECT_EQ(off.model.substr(0, 11), "login: bold");
  EXPECT_EQ(capture.lines.empty(), !trace::Enabled);
}

TEST(NegotiationTrace, LinesForTracedOptionsAndSubnegotiations) {
  if constexpr (!trace::Enabled) GTEST_SKIP() << "trace lines are compiled out of this build";
  // Only the lines are compared here, so an empty list means nothing was traced, not that nothing
  // was sent. A subnegotiation gives one line for each byte collected, with its slot: 24, 0, 65
  // gives SB(0) = 24, SB(1) = 0, SB(2) = 65.
  const struct {
    const char* name;
    ByteString input;
    Lines lines;
  } rows[] = {
      {"DO 39", Bytes({255, 253, 39}), {Received(" DO : UNKNOWN39"), "SENT: WONT 39"}},
      {"DO of an unknown code", Bytes({255, 253, 200}),
       {Received(" DO : UNKNOWN CMD 200"), "SENT: WONT UNKNOWN CMD 200"}},
      {"WILL 39", Bytes({255, 251, 39}), {"SENT: DONT 39"}},
      {"WILL of an unknown code", Bytes({255, 251, 200}),
       {Received(" WILL : UNKNOWN CMD 200"), "SENT: DONT UNKNOWN CMD 200"}},
      {"WONT 39", Bytes({255, 252, 39}), {"SENT: DONT 39"}},
      {"WONT 240", Bytes({255, 252, 240}),
       {Received(" WONT : UNKNOWN CMD 240"), "SENT: DONT UNKNOWN CMD 240"}},
      {"DONT 39", Bytes({255, 254, 39}), {"SENT: WONT 39"}},
      {"DONT of an unknown code", Bytes({255, 254, 2}),
       {Received(" DONT : UNKNOWN CMD 2"), "SENT: WONT UNKNOWN CMD 2"}},
      {"DONT 240", Bytes({255, 254, 240}), {Received(" SE"), "SENT: SE_ACK 240"}},
      {"named options answer silently",
       Bytes({255, 253, 24, 255, 253, 37, 255, 251, 1, 255, 251, 34, 255, 252, 3, 255, 254, 0}), {}},
      {"terminal-type SEND", Bytes({255, 250, 24, 1, 255, 240}),
       {"SB(0) = 24", "SB(1) = 1", "SENT: SB TERMTYPE VT100"}},
      {"terminal-speed SEND", Bytes({255, 250, 32, 1, 255, 240}),
       {"SB(0) = 32", "SB(1) = 1", "SENT: SB TERMSPEED 38400"}},
      {"a terminal-type IS from the host is collected, not answered", Bytes({255, 250, 24, 0, 65, 255, 240}),
       {"SB(0) = 24", "SB(1) = 0", "SB(2) = 65"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new capture and a new rig for each row keep lines, option flags and collected bytes from
    // reaching the next one.
    TraceCapture capture;
    TerminalRig rig;
    rig.traceTelnet = true;
    rig.Feed(row.input);
    EXPECT_EQ(capture.lines, row.lines);
  }
}

TEST(NegotiationTrace, AStateWithoutHandlerDropsTheByteAndSaysSo) {
  TraceCapture capture;
  TerminalRig rig;
  rig.traceTelnet = true;
  // Written straight into the engine's state, since the test wants a value that has no handler.
  Poke(rig.engine).TelnetState = 3;
  rig.Feed("x");
  // The engine stays in the state it was put in: dropping the byte does not bring it back to data.
  EXPECT_EQ(rig.engine.State().TelnetState, 3);
  EXPECT_EQ(rig.ModelRow(0), Padded(""));
  if constexpr (trace::Enabled) {
    EXPECT_EQ(capture.lines, Lines{"Invalid 'next (3)' processing routine in cmd loop"});
  }
}

}  // namespace
