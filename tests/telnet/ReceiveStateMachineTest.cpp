// The receive state machine: bytes in, sends and screen out. Rows are in decimal so
// they can be checked against the protocol's tables by eye.
#include <gtest/gtest.h>

#include "TerminalRig.h"

namespace {

using telnet::StateCommand;
using telnet::StateData;
using telnet::StateSubneg;

const ByteString kTermTypeReply = Bytes({255, 250, 24, 0}) + "DEC-VT100" + Bytes({255, 240});
const ByteString kWillSe = Bytes({255, 251, 240});
const ByteString kSpeedReply = Bytes({255, 250, 32, 0}) + "57600,57600" + Bytes({255, 240});

struct Case {
  const char* name;
  ByteString input;
  std::vector<ByteString> sends;
  std::string row0;          // screen row 0 afterwards (model and surface)
  std::uint8_t stateAfter;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"plain text", ByteString{} + "hello", {}, "hello", StateData},
      {"IAC IAC is no character", ByteString{} + "a" + Bytes({255, 255}) + "b", {}, "ab", StateData},
      {"IAC NOP swallowed, next byte is data", Bytes({255, 241}) + "x", {}, "x", StateData},
      {"IAC GA swallowed", Bytes({255, 249}) + "y", {}, "y", StateData},
      {"IAC with a byte below 240 swallowed", Bytes({255, 65}) + "z", {}, "z", StateData},
      {"IAC DM and AYT swallowed", Bytes({255, 242, 255, 246}) + "q", {}, "q", StateData},
      {"TERMINAL-TYPE SEND: one send of 15 bytes", Bytes({255, 250, 24, 1, 255, 240}),
       {kTermTypeReply}, "", StateData},
      {"TERMINAL-SPEED SEND: WILL SE, then the speed", Bytes({255, 250, 32, 1, 255, 240}),
       {kWillSe, kSpeedReply}, "", StateData},
      {"TERMINAL-TYPE IS from the host: nothing",
       Bytes({255, 250, 24, 0}) + "VT100" + Bytes({255, 240}), {}, "", StateData},
      {"NAWS subnegotiation from the host: nothing", Bytes({255, 250, 31, 0, 80, 0, 24, 255, 240}),
       {}, "", StateData},
      {"IAC SE with a fresh buffer: nothing", Bytes({255, 240}), {}, "", StateData},
      {"IAC IAC inside a subnegotiation ends it; the rest is data",
       Bytes({255, 250, 24, 1, 255, 255}) + "AB" + Bytes({255, 240}), {kTermTypeReply}, "AB",
       StateData},
      {"IAC DO inside a subnegotiation abandons it", Bytes({255, 250, 24, 255, 253, 200}) + "C",
       {Bytes({255, 252, 200})}, "C", StateData},
      {"subnegotiation longer than the buffer still ends at IAC",
       Bytes({255, 250, 24, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255, 240}) + "D",
       {kTermTypeReply}, "D", StateData},
      {"command cut off at IAC", ByteString{} + "E" + Bytes({255}), {}, "E", StateCommand},
      {"inside a subnegotiation at the end of the input", Bytes({255, 250, 24, 1}), {}, "",
       StateSubneg},
      // 255 is a letter of the screen's character set, so it ends the sequence.
      {"255 inside an escape sequence goes to the escape interpreter",
       ByteString{} + "\x1b[" + Bytes({255}) + "AF", {}, "AF", StateData},
      {"option commands are taken out of the stream", Bytes({255, 253, 1, 255, 251, 3}) + "G",
       {Bytes({255, 252, 1}), Bytes({255, 253, 3})}, "G", StateData},
  };
  return cases;
}

TEST(ReceiveStateMachine, TableOfStreams) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Outcome whole = FeedSplit(c.input);
    EXPECT_EQ(whole.sends, c.sends);
    EXPECT_EQ(whole.model.substr(0, vt100::Columns), Padded(c.row0));
    EXPECT_EQ(whole.surface.substr(0, vt100::Columns), Padded(c.row0));
    EXPECT_EQ(whole.state, c.stateAfter);
  }
}

TEST(ReceiveStateMachine, EverySplitGivesTheSameResult) {
  for (const Case& c : Cases()) ExpectEverySplitAlike(c.name, c.input);
}

TEST(ReceiveStateMachine, IacSeOutsideRepeatsTheLastSendReply) {
  TerminalRig rig;
  rig.Feed(Bytes({255, 250, 24, 1, 255, 240}));
  rig.Feed(Bytes({255, 240}));
  EXPECT_EQ(rig.sender.sends, (std::vector<ByteString>{kTermTypeReply, kTermTypeReply}));

  // A later IS overwrites slot 1, so the next stray SE answers nothing.
  rig.sender.sends.clear();
  rig.Feed(Bytes({255, 250, 24, 0, 255, 240, 255, 240}));
  EXPECT_TRUE(rig.sender.sends.empty());
  // Slots past a shorter subnegotiation keep older values.
  EXPECT_EQ(rig.engine.State().SubnegBuffer[0], 24);
  EXPECT_EQ(rig.engine.State().SubnegBuffer[1], 0);
}

TEST(ReceiveStateMachine, OversizedSubnegotiationIsBounded) {
  TerminalRig rig;
  ByteString input = Bytes({255, 250});
  input.insert(input.end(), 100000, 7);
  rig.Feed(input);
  EXPECT_EQ(rig.engine.State().TelnetState, StateSubneg);
  EXPECT_EQ(rig.engine.State().SubnegCount, telnet::TelnetEngine::SubnegSlots);
  rig.Feed(Bytes({255, 240}));
  rig.Feed("ok");
  EXPECT_EQ(rig.ModelRow(0), Padded("ok"));
  EXPECT_EQ(rig.surface.BeepCount(), 0);  // the 7s were never data
}

// A raw connection has no telnet: no offer, no answer, every byte is data for the
// terminal in force and the raw log, 255 included, and the telnet state is left as the
// last telnet connection left it.
TEST(RawConnection, EveryByteIsDataAndNothingIsAnswered) {
  struct Tap : telnet::DataTap {
    void TapData(const std::uint8_t* bytes, std::size_t count) override {
      data.insert(data.end(), bytes, bytes + count);
    }
    ByteString data;
  };
  const ByteString input = Bytes({255, 253, 24, 'A', 255, 255, 255, 250, 24, 1, 255, 240, 'B'});
  const struct {
    const char* name;
    charset::Kind kind;
    bool xterm;
    const char* row0;
  } rows[] = {
      {"classic, Windows-1252", charset::Kind::Windows1252, false, "ÿý↑Aÿÿÿú↑☺ÿðB"},
      {"classic, code page 437", charset::Kind::Cp437, false, " ²↑A   ·↑☺ ≡B"},
      {"classic, UTF-8", charset::Kind::Utf8, false, "��↑A����↑☺��B"},
      {"xterm, Windows-1252", charset::Kind::Windows1252, true, "ÿýAÿÿÿúÿðB"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TerminalRig rig;
    if (row.xterm) rig.UseXterm();
    rig.term.SetCharset(row.kind);
    rig.xterm.SetCharset(row.kind);
    rig.Feed(Bytes({255}));  // a telnet command cut off by the last connection
    rig.engine.UseRaw(true);
    rig.engine.SendConnectOffer();
    Tap tap;
    rig.tap = &tap;
    for (const std::uint8_t b : input) rig.Feed(ByteString{b});
    EXPECT_TRUE(rig.sender.sends.empty());
    EXPECT_EQ(tap.data, input);
    EXPECT_EQ(rig.Shown(0), row.row0);
    EXPECT_EQ(rig.engine.State().TelnetState, StateCommand);
  }
}

}  // namespace
