// Option negotiation: the connect offer and the DO, WILL, WONT and DONT handlers.
// Each table row is a stream the host sends after our offer and the sends we must
// answer with, one entry per send, in decimal.
#include <gtest/gtest.h>

#include "TerminalRig.h"

namespace {

using Sends = std::vector<ByteString>;

// Plays what a host may send after our connect offer and checks each send made in answer. The
// small builders turn command and option numbers into a host's stream or into a list of expected
// sends, and RunTable runs a table of such pairs, one table for each of DO, WILL, WONT and DONT.
// What is answered can depend on flags left by earlier commands, so the order inside a stream
// matters. The last tests cover a second connection on the same engine and one long negotiation
// cut at different places.
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;

ByteString Cmd(int command, int option) { return Bytes({IAC, command, option}); }
// One command for each option, in one stream.
ByteString Cmds(int command, std::initializer_list<int> options) {
  ByteString out;
  for (int o : options) out = out + Cmd(command, o);
  return out;
}
// Keeps one entry for each command, where Cmds joins them: Replies(WONT, {0, 1}) asks for two
// sends of three bytes, and a single send of six would fail.
Sends Replies(int command, std::initializer_list<int> options) {
  Sends out;
  for (int o : options) out.push_back(Cmd(command, o));
  return out;
}
using ::operator+;
// Declaring this operator hides the global one for byte strings from lookup in this namespace,
// hence the using line above it.
Sends operator+(Sends a, const Sends& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const ByteString kOffer = Bytes({255, 253, 1, 255, 253, 3, 255, 251, 31, 255, 251, 24, 255, 251, 32});
// Each size is two bytes, high byte first: 0 80 is 80 columns and 0 24 is 24 rows.
const ByteString kWindowSize = Bytes({255, 250, 31, 0, 80, 0, 24, 255, 240});
// The name follows the WILL without waiting for the host's SEND. It is VT100 here, while a SEND is
// answered with DEC-VT100, as the whole negotiation below shows.
const Sends kTermType = {Bytes({255, 251, 24}), Bytes({255, 250, 24, 0}) + "VT100" + Bytes({255, 240})};
// The last three sends form one subnegotiation on the wire: its head, the text and the closing IAC
// SE. The answer to a SEND carries the same three parts in one send.
const Sends kTermSpeed = {Bytes({255, 251, 32}), Bytes({255, 250, 32, 0}), ByteString{} + "57600,57600",
                          Bytes({255, 240})};
const Sends kAuthentication = {Bytes({255, 251, 37}), Bytes({255, 250, 37, 0, 0, 0, 0, 255, 240})};

// Setup step for FeedSplit: it puts the flags where an offer leaves them. The rows do not list the
// offer's own bytes among the expected sends.
void Connect(TerminalRig& rig) { rig.engine.SendConnectOffer(); }

struct Row {
  const char* name;
  ByteString input;
  Sends sends;
};

// Each row gets its own FeedSplit call with the offer ahead of it, so rows can be added or moved
// freely.
void RunTable(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome out = FeedSplit(row.input, {}, Connect);
    EXPECT_EQ(out.sends, row.sends);
    // Back at data, so no command or subnegotiation is left half read.
    EXPECT_EQ(out.state, telnet::StateData);
    EXPECT_EQ(out.model, std::string(vt100::Columns * vt100::Rows, ' '));  // nothing shown
  }
}

TEST(ConnectOffer, IsOneSendOfFifteenBytes) {
  TerminalRig rig;
  rig.engine.SendConnectOffer();
  EXPECT_EQ(rig.sender.sends, Sends{kOffer});
}

// WONT 3 clears the memory of our WILL 3, which is why DO, WONT, DO gives WILL, DONT, WILL while
// two DOs in a row give one WILL. The byte after DO is taken as an option whatever its value: 255
// 253 255 is answered 255 252 255, not read as the start of a new command.
TEST(OptionNegotiation, HandleDo) {
  RunTable({
      {"DO SUPPRESS-GO-AHEAD: WILL once", Cmds(DO, {3, 3}), Replies(WILL, {3})},
      {"DO SUPPRESS-GO-AHEAD after WONT SUPPRESS-GO-AHEAD: WILL again",
       Cmd(DO, 3) + Cmd(WONT, 3) + Cmd(DO, 3), Replies(WILL, {3}) + Replies(DONT, {3}) + Replies(WILL, {3})},
      {"DO TERMINAL-TYPE: WILL and the unasked name, once per connection", Cmds(DO, {24, 24}), kTermType},
      {"DO NAWS: the size alone, every time", Cmds(DO, {31, 31}), {kWindowSize, kWindowSize}},
      {"DO TERMINAL-SPEED: four sends, every time", Cmds(DO, {32, 32}), kTermSpeed + kTermSpeed},
      {"DO AUTHENTICATION: WILL and the IS at once", Cmd(DO, 37), kAuthentication},
      {"every other option is refused",
       Cmds(DO, {0, 1, 2, 5, 6, 33, 34, 35, 36, 38, 39, 200, 240, 255}),
       Replies(WONT, {0, 1, 2, 5, 6, 33, 34, 35, 36, 38, 39, 200, 240, 255})},
  });
}

// The offer already sent DO 1 and DO 3, so a WILL for these is the host's consent and needs no
// reply. Options 24, 31 and 32 are ones we offer for our own side; the host offering them for its
// side is refused.
TEST(OptionNegotiation, HandleWill) {
  RunTable({
      {"WILL ECHO and WILL SUPPRESS-GO-AHEAD right after the offer: nothing", Cmds(WILL, {1, 3}), {}},
      {"WILL ECHO after WONT ECHO: DO ECHO again", Cmd(WONT, 1) + Cmd(WILL, 1) + Cmd(WILL, 1),
       Replies(DONT, {1}) + Replies(DO, {1})},
      {"WILL SUPPRESS-GO-AHEAD after WONT: still nothing", Cmd(WONT, 3) + Cmd(WILL, 3), Replies(DONT, {3})},
      {"every other option is refused", Cmds(WILL, {0, 5, 6, 24, 31, 32, 33, 37, 39, 200, 240}),
       Replies(DONT, {0, 5, 6, 24, 31, 32, 33, 37, 39, 200, 240})},
  });
}

// ECHO is remembered, so its second WONT finds it already off and stays silent. The DONT for
// option 3 does not depend on such a memory and is repeated.
TEST(OptionNegotiation, HandleWont) {
  RunTable({
      {"WONT ECHO: DONT ECHO once", Cmds(WONT, {1, 1}), Replies(DONT, {1})},
      {"WONT SUPPRESS-GO-AHEAD: DONT every time", Cmds(WONT, {3, 3}), Replies(DONT, {3, 3})},
      {"every other option gets DONT", Cmds(WONT, {0, 24, 31, 39, 200, 240}),
       Replies(DONT, {0, 24, 31, 39, 200, 240})},
  });
}

// DONT 1 is answered only after a WONT 1 has switched ECHO off, and then once. Code 240 is silent
// here, though DO, WILL and WONT 240 are refused like other options.
TEST(OptionNegotiation, HandleDont) {
  RunTable({
      {"DONT 240: nothing", Cmd(DONT, 240), {}},
      {"DONT ECHO right after the offer: nothing", Cmd(DONT, 1), {}},
      {"DONT ECHO after WONT ECHO: WONT ECHO once", Cmd(WONT, 1) + Cmds(DONT, {1, 1}),
       Replies(DONT, {1}) + Replies(WONT, {1})},
      {"DONT SUPPRESS-GO-AHEAD: never answered, even after WONT", Cmd(DONT, 3) + Cmd(WONT, 3) + Cmd(DONT, 3),
       Replies(DONT, {3})},
      {"every other option gets WONT", Cmds(DONT, {0, 24, 31, 32, 37, 39, 200, 255}),
       Replies(WONT, {0, 24, 31, 32, 37, 39, 200, 255})},
  });
}

TEST(OptionNegotiation, ANewConnectionStartsFromTheOfferFlags) {
  TerminalRig rig;
  rig.engine.SendConnectOffer();
  // Leave every flag the other way round: WILL SGA and the name sent, DO ECHO withdrawn.
  rig.Feed(Cmd(DO, 3) + Cmd(DO, 24) + Cmd(WONT, 1));
  // Drops the first connection's sends; the second offer is kept and heads the expected list.
  rig.sender.sends.clear();

  rig.engine.SendConnectOffer();
  // With flags left from before, DO 3 and DO 24 would stay silent and WILL 1 would draw a DO 1.
  rig.Feed(Cmd(DO, 3) + Cmd(DO, 24) + Cmd(WILL, 1) + Cmd(DONT, 1) + Cmd(WILL, 3) + Cmd(DONT, 3));
  EXPECT_EQ(rig.sender.sends, Sends{kOffer} + Replies(WILL, {3}) + kTermType);
}

// What real hosts open with, and what they send once answered, in one stream with
// text between the commands.
const ByteString kNegotiation =
    Cmd(DO, 1) + Cmd(DO, 31) + Cmd(WILL, 1) + Cmd(WILL, 3) + "$ " +                      // busybox
    Cmd(WILL, 37) + Cmd(WILL, 38) + Cmd(DO, 24) + Cmd(DO, 32) + Cmd(DO, 35) + Cmd(DO, 39) +  // inetutils
    Bytes({IAC, SB, 24, 1, IAC, SE, IAC, SB, 32, 1, IAC, SE}) + Cmd(DONT, 240) + Cmd(DO, 34) +
    Cmd(DO, 6) + Cmd(DO, 0) + "\r\n# " + Cmd(DO, 37) + Cmd(WONT, 1) + Cmd(DONT, 1) + "ok";

TEST(OptionNegotiation, AWholeNegotiationGivesTheSameSendsHoweverItIsSplit) {
  const Outcome whole = FeedSplit(kNegotiation, {}, Connect);
  // In stream order: WILL 1, WILL 3 and DONT 240 add nothing, and option 37 is refused as WILL but
  // accepted as DO. The final WONT 1 draws DONT 1, and only because of it is the DONT 1 that
  // follows answered.
  EXPECT_EQ(whole.sends,
            (Replies(WONT, {1}) + Sends{kWindowSize} + Replies(DONT, {37, 38}) + kTermType + kTermSpeed +
                Replies(WONT, {35, 39}) +
                Sends{Bytes({255, 250, 24, 0}) + "DEC-VT100" + Bytes({255, 240}), Bytes({255, 251, 240}),
                      Bytes({255, 250, 32, 0}) + "57600,57600" + Bytes({255, 240})} +
                Replies(WONT, {34, 6, 0}) + kAuthentication + Replies(DONT, {1}) + Replies(WONT, {1})));
  // The commands between "# " and "ok" leave no gap on the second row.
  EXPECT_EQ(whole.model.substr(0, 2 * vt100::Columns), Padded("$ ") + Padded("# ok"));
  ExpectEverySplitAlike("negotiation", kNegotiation, Connect);
}

}  // namespace
