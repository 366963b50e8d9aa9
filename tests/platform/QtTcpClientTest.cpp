// The socket adapter against real sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "EventLoop.h"
#include "QtTcpClient.h"

namespace {

// Records each callback as one line of text, in order of arrival, so a test can compare a whole
// sequence, including what must not have happened.
struct EventLog : TcpClientEvents {
  std::vector<std::string> events;
  void WinsockClient_Connect() override { events.push_back("Connect"); }
  void WinsockClient_DataArrival(std::int32_t n) override {
    events.push_back("DataArrival " + std::to_string(n));
  }
  void WinsockClient_Close() override { events.push_back("Close"); }
  void WinsockClient_Error(std::int16_t number, const std::string& d) override {
    events.push_back("Error " + std::to_string(number) + " - " + d);
  }
};

// A listening server and a client already pointed at it, both in the test's own thread. A test
// calls Connect, takes the server's end with Accept, and then uses WaitFor, which runs the event
// loop so that the client's callbacks can reach the log.
struct Loopback : ::testing::Test {
  void SetUp() override {
    // No port is given, so the system picks a free one; it can be read only once the server
    // listens.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    client.SetEventSink(&log);
    client.SetRemoteHost("127.0.0.1");
    client.SetRemotePort(server.serverPort());
  }
  // Gives the server's end of the connection, or null if none came in time. The server owns the
  // socket, so callers must not delete it.
  QTcpSocket* Accept() {
    if (!server.hasPendingConnections() && !server.waitForNewConnection(kWaitBoundMs)) return nullptr;
    return server.nextPendingConnection();
  }
  // Matches the whole text of an event, and succeeds at once if it was logged earlier; it does not
  // wait for a second occurrence.
  bool WaitFor(const std::string& event) {
    return QTest::qWaitFor([&] {
      return std::find(log.events.begin(), log.events.end(), event) != log.events.end();
    }, kWaitBoundMs);
  }
  QTcpServer server;
  QtTcpClient client;
  EventLog log;
};

TEST_F(Loopback, ConnectsReceivesAndReportsTheHostsClose) {
  client.Connect();
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(WaitFor("Connect"));
  EXPECT_EQ(client.State(), SocketState::Connected);
  EXPECT_EQ(client.RemoteHostIP(), "127.0.0.1");
  EXPECT_EQ(client.LocalIP(), "127.0.0.1");

  peer->write("hello");
  // The count is part of the text, so all five bytes must be announced in a single event.
  ASSERT_TRUE(WaitFor("DataArrival 5"));
  std::uint8_t buf[16];
  EXPECT_EQ(client.GetData(buf, 16), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "hello");

  client.SendData({'h', 'i'});
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer->bytesAvailable() == 2; }, kWaitBoundMs));
  EXPECT_EQ(peer->readAll(), QByteArray("hi"));

  peer->disconnectFromHost();
  ASSERT_TRUE(WaitFor("Close"));
  // The host's close alone does not bring the state to Closed; the owner has to call Close as
  // well.
  EXPECT_NE(client.State(), SocketState::Closed);
  client.Close();
  EXPECT_EQ(client.State(), SocketState::Closed);
}

TEST_F(Loopback, OwnCloseRaisesNoCloseEventAndLeavesStateZero) {
  client.Connect();
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(WaitFor("Connect"));
  client.Close();
  EXPECT_EQ(client.State(), SocketState::Closed);
  // Once the host has seen the close, and every event pending by then has run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; },
                              kWaitBoundMs));
  ASSERT_TRUE(HandlePostedEvents());
  // Comparing the whole log shows that no Close or Error slipped in after the client's own close.
  EXPECT_EQ(log.events, (std::vector<std::string>{"Connect"}));
  client.SendData({'x'});
  std::string why;
  // A send without a connection is reported through LastSendError, which also fills in a reason.
  EXPECT_EQ(client.LastSendError(&why), SocketError::NotConnected);
  EXPECT_FALSE(why.empty());
}

TEST_F(Loopback, RefusedPortGivesTheClassicError) {
  // Read before the server closes, as serverPort gives 0 afterwards. With the listener gone, the
  // system refuses connections to this port.
  const quint16 port = server.serverPort();
  server.close();
  client.SetRemotePort(port);
  client.Connect();
  ASSERT_TRUE(WaitFor("Error 10061 - Connection is forcefully rejected"));
  EXPECT_NE(client.State(), SocketState::Closed);
  client.Close();
  EXPECT_EQ(client.State(), SocketState::Closed);
}

// The system refuses a multicast address for TCP inside the connect call itself; the
// caller still hears of it only as an event, once the call has returned.
TEST_F(Loopback, AnAddressRefusedAtOnceIsReportedAfterConnectReturns) {
  client.SetRemoteHost("224.0.0.1");
  client.Connect();
  EXPECT_TRUE(log.events.empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !log.events.empty(); }, kWaitBoundMs));
  // The full comparison also shows that the failure is reported once only.
  EXPECT_EQ(log.events, (std::vector<std::string>{"Error 10051 - Network is unreachable"}));
  client.Close();
  EXPECT_EQ(client.State(), SocketState::Closed);
}

TEST_F(Loopback, UnknownHostGivesHostNotFound) {
  // The .invalid domain is reserved and never resolves.
  client.SetRemoteHost("no-such-host.invalid");
  client.Connect();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !log.events.empty(); }, kWaitBoundMs));
  // With a start position of 0, rfind tests for a prefix only; the description after the number is
  // left open.
  EXPECT_EQ(log.events.front().rfind("Error 11001 - ", 0), 0u) << log.events.front();
}

TEST_F(Loopback, PortOutOfRangeIsAnErrorEventNotACrash) {
  // Ports end at 65535. Cut to 16 bits, 70000 would become 4464, and the client would try a port
  // nobody asked for instead of reporting the error.
  client.SetRemotePort(70000);
  client.Connect();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !log.events.empty(); }, kWaitBoundMs));
  EXPECT_EQ(log.events.front().rfind("Error 10049", 0), 0u);
}

}  // namespace
