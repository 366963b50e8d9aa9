// The real window and socket against real telnet servers on 127.0.0.1: the
// negotiation completes, the shell answers, and the host learned our window size
// and, where it asks, our terminal type.
#include <gtest/gtest.h>

#include <iostream>

#include "TelnetPeer.h"

namespace {

struct PeerCase {
  const char* kind;
  std::map<std::string, std::string> environment;
  // What `echo $TERM` must show; empty where the server does not ask for it.
  std::string term;
};

// inetutils starts from TERM=dumb, so vt100 can only come from the negotiation.
const PeerCase kCases[] = {
    {"busybox", {{"TERM", "vt100"}}, ""},
    {"inetutils", {{"TERM", "dumb"}}, "vt100"},
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.kind; }

struct ShellThroughPeer : ::testing::TestWithParam<PeerCase> {};

// Keeps the conversation for whoever reads the run: on standard output, and in the
// transcript folder when there is one.
void Report(const std::string& kind, PeerSession& session) {
  std::cout << "Conversation with " << kind << " telnetd:\n" << KeepTranscript(kind, session);
}

TEST_P(ShellThroughPeer, NegotiatesAndRunsCommands) {
  const PeerCase& c = GetParam();
  TelnetPeer peer(c.kind, c.environment);
  ASSERT_TRUE(peer.Start()) << peer.Error();
  PeerSession session(peer);
  ASSERT_TRUE(session.Connect());
  ASSERT_FALSE(session.Exchanges().empty());
  EXPECT_EQ(session.Exchanges().front().bytes,
            (ByteString{255, 253, 1, 255, 253, 3, 255, 251, 31, 255, 251, 24, 255, 251, 32}));

  const bool prompt = session.WaitForPrompt();
  if (prompt) {
    session.Type("echo hello-$((6*7))\r\n");
    EXPECT_TRUE(session.WaitForRowEqual("hello-42"));
    session.Type("stty size\r\n");
    EXPECT_TRUE(session.WaitForRowEqual("24 80"));
    if (!c.term.empty()) {
      session.Type("echo $TERM\r\n");
      EXPECT_TRUE(session.WaitForRowEqual(c.term));
    }
  }
  Report(c.kind, session);
  ASSERT_TRUE(prompt) << "no shell prompt";
}

INSTANTIATE_TEST_SUITE_P(Peers, ShellThroughPeer, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.kind); });

}  // namespace
