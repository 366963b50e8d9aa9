// The telnet engine in the xterm emulation: what it announces and agrees to, the window
// size it tells, and telnet commands kept out of the data. Each row is a stream the host
// sends after our offer, and the sends we answer with, one entry per send.
#include <gtest/gtest.h>

#include "TerminalRig.h"

namespace {

using Sends = std::vector<ByteString>;
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr int BINARY = 0, TTYPE = 24, NAWS = 31, SEND = 1;

const Sends kTermType = {Bytes({IAC, WILL, TTYPE}), Bytes({IAC, SB, TTYPE, 0}) + "XTERM-256COLOR" + Bytes({IAC, SE})};

void ConnectInXterm(TerminalRig& rig) {
  rig.UseXterm();
  rig.engine.SendConnectOffer();
}

TEST(XtermNegotiation, AnnouncesXtermAgreesToBinaryAndTellsTheRealSize) {
  struct Row {
    const char* name;
    ByteString input;
    Sends sends;
  };
  const std::vector<Row> rows = {
      {"terminal type, once, unasked", Bytes({IAC, DO, TTYPE, IAC, DO, TTYPE}), kTermType},
      {"terminal type on every SEND", Bytes({IAC, SB, TTYPE, SEND, IAC, SE, IAC, SB, TTYPE, SEND, IAC, SE}),
       {Bytes({IAC, SB, TTYPE, 0}) + "XTERM-256COLOR" + Bytes({IAC, SE}),
        Bytes({IAC, SB, TTYPE, 0}) + "XTERM-256COLOR" + Bytes({IAC, SE})}},
      {"BINARY both ways, each agreed once",
       Bytes({IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, BINARY}),
       {Bytes({IAC, WILL, BINARY}), Bytes({IAC, DO, BINARY})}},
      {"BINARY ended by the host both ways",
       Bytes({IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DONT, BINARY, IAC, WONT, BINARY, IAC, DONT, BINARY}),
       {Bytes({IAC, WILL, BINARY}), Bytes({IAC, DO, BINARY}), Bytes({IAC, WONT, BINARY}),
        Bytes({IAC, DONT, BINARY})}},
      {"the window size for every DO", Bytes({IAC, DO, NAWS, IAC, DO, NAWS}),
       {Bytes({IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE}), Bytes({IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE})}},
      {"other options refused as in classic", Bytes({IAC, DO, 39, IAC, WILL, 5}),
       {Bytes({IAC, WONT, 39}), Bytes({IAC, DONT, 5})}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome whole = FeedSplit(row.input, {}, ConnectInXterm);
    EXPECT_EQ(whole.sends, row.sends);
    for (std::size_t cut = 1; cut < row.input.size(); ++cut) {
      EXPECT_EQ(FeedSplit(row.input, {cut}, ConnectInXterm).sends, row.sends) << "split at " << cut;
    }
  }
}

TEST(XtermNegotiation, TheSizeGoesOutAfterEveryChangeOnceTheHostAskedForIt) {
  TerminalRig rig;
  ConnectInXterm(rig);
  rig.sender.sends.clear();
  rig.xterm.Resize(100, 30);
  rig.engine.SendWindowSize();
  EXPECT_TRUE(rig.sender.sends.empty()) << "told before the host's DO NAWS";
  rig.Feed(Bytes({IAC, DO, NAWS}));
  rig.xterm.Resize(255, 511);
  rig.engine.SendWindowSize();
  // 255 in a size is doubled, or the host would read it as IAC.
  EXPECT_EQ(rig.sender.sends, (Sends{Bytes({IAC, SB, NAWS, 0, 100, 0, 30, IAC, SE}),
                                      Bytes({IAC, SB, NAWS, 0, 255, 255, 1, 255, 255, IAC, SE})}));
  // A new connection asks again.
  rig.sender.sends.clear();
  rig.engine.SendConnectOffer();
  rig.sender.sends.clear();
  rig.engine.SendWindowSize();
  EXPECT_TRUE(rig.sender.sends.empty());
}

// Telnet commands are outside the data: a character or a sequence they cut goes on
// after them, and IAC IAC is the data byte 255.
TEST(XtermNegotiation, CommandsInsideTheDataCutNothing) {
  struct Row {
    const char* name;
    charset::Kind charset;
    ByteString input;
    std::string shown;  // row 0, in UTF-8
  };
  const std::vector<Row> rows = {
      {"a command inside a UTF-8 character", charset::Kind::Utf8,
       Bytes({'a', 0xE2, 0x82, IAC, 241, 0xAC, 'b'}), "a\u20ACb"},
      {"a negotiation inside a UTF-8 character", charset::Kind::Utf8,
       Bytes({0xE2, IAC, DO, 3, 0x82, IAC, SB, TTYPE, SEND, IAC, SE, 0xAC}), "\u20AC"},
      {"a command inside an escape sequence", charset::Kind::Utf8,
       Bytes({0x1B, '[', '3', IAC, 241, '1', 'm', 'r'}), "r"},
      {"IAC IAC in Windows-1252", charset::Kind::Windows1252, Bytes({'A', IAC, IAC, 'B'}), "A\u00FFB"},
      {"IAC IAC in code page 437", charset::Kind::Cp437, Bytes({'A', IAC, IAC, 'B'}), "A\u00A0B"},
      {"IAC IAC in UTF-8", charset::Kind::Utf8, Bytes({'A', IAC, IAC, 'B'}), "A\uFFFDB"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (std::size_t cut = 0; cut < row.input.size(); ++cut) {
      TerminalRig rig;
      ConnectInXterm(rig);
      rig.xterm.SetCharset(row.charset);
      rig.Feed(ByteString(row.input.begin(), row.input.begin() + static_cast<std::ptrdiff_t>(cut)));
      rig.Feed(ByteString(row.input.begin() + static_cast<std::ptrdiff_t>(cut), row.input.end()));
      EXPECT_EQ(rig.Shown(0), row.shown) << "split at " << cut;
      EXPECT_EQ(rig.engine.State().TelnetState, telnet::StateData);
    }
  }
  // A cut sequence still takes its effect: the r above is red.
  TerminalRig rig;
  ConnectInXterm(rig);
  rig.Feed(Bytes({0x1B, '[', '3', IAC, 241, '1', 'm', 'r'}));
  EXPECT_EQ(rig.surface.At(0, 0).Text, (Color{205, 0, 0}));
}

}  // namespace
