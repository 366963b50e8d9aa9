// The socket adapter against real sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include "EventLoop.h"
#include "QtTcpClient.h"

namespace {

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

struct Loopback : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    client.SetEventSink(&log);
    client.SetRemoteHost("127.0.0.1");
    client.SetRemotePort(server.serverPort());
  }
  QTcpSocket* Accept() {
    if (!server.hasPendingConnections() && !server.waitForNewConnection(kWaitBoundMs)) return nullptr;
    return server.nextPendingConnection();
  }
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
  ASSERT_TRUE(WaitFor("DataArrival 5"));
  std::uint8_t buf[16];
  EXPECT_EQ(client.GetData(buf, 16), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "hello");

  client.SendData({'h', 'i'});
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer->bytesAvailable() == 2; }, kWaitBoundMs));
  EXPECT_EQ(peer->readAll(), QByteArray("hi"));

  peer->disconnectFromHost();
  ASSERT_TRUE(WaitFor("Close"));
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
  EXPECT_EQ(log.events, (std::vector<std::string>{"Connect"}));
  client.SendData({'x'});
  std::string why;
  EXPECT_EQ(client.LastSendError(&why), SocketError::NotConnected);
  EXPECT_FALSE(why.empty());
}

TEST_F(Loopback, RefusedPortGivesTheClassicError) {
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
  EXPECT_EQ(log.events, (std::vector<std::string>{"Error 10051 - Network is unreachable"}));
  client.Close();
  EXPECT_EQ(client.State(), SocketState::Closed);
}

TEST_F(Loopback, UnknownHostGivesHostNotFound) {
  client.SetRemoteHost("no-such-host.invalid");
  client.Connect();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !log.events.empty(); }, kWaitBoundMs));
  EXPECT_EQ(log.events.front().rfind("Error 11001 - ", 0), 0u) << log.events.front();
}

TEST_F(Loopback, PortOutOfRangeIsAnErrorEventNotACrash) {
  client.SetRemotePort(70000);
  client.Connect();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !log.events.empty(); }, kWaitBoundMs));
  EXPECT_EQ(log.events.front().rfind("Error 10049", 0), 0u);
}

// Every Qt error the program can meet, and what the user is told. NetworkError stands
// for several failures that only Qt's text tells apart (the tests below make the
// system give each); any other network failure reads as no route to host.
TEST(MapError, EachQtErrorGivesItsClassicNumberAndDescription) {
  using E = QAbstractSocket::SocketError;
  const struct {
    E error;
    const char* qtText;
    std::int16_t number;
    std::string description;
  } rows[] = {
      {E::ConnectionRefusedError, "Connection refused", 10061, "Connection is forcefully rejected"},
      {E::HostNotFoundError, "Host not found", 11001, "Authoritative answer: Host not found"},
      {E::SocketTimeoutError, "Socket operation timed out", 10060, "Connection timed out"},
      {E::NetworkError, "Network unreachable", 10051, "Network is unreachable"},
      {E::NetworkError, "Host unreachable", 10065, "No route to host"},
      {E::NetworkError, "Unable to write", 10065, "No route to host"},
      {E::SocketAccessError, "Permission denied", 10013, "Permission denied"},
      {E::SocketResourceError, "Out of resources", 10055, "No buffer space is available"},
      {E::AddressInUseError, "Address in use", 10048, "Address in use"},
      {E::SocketAddressNotAvailableError, "The address is not available", 10049,
       "Address not available from the local machine"},
      {E::RemoteHostClosedError, "The remote host closed the connection", 10054,
       "The connection is reset by remote side"},
      {E::UnknownSocketError, "Unknown error", 10053,
       "Connection is aborted due to timeout or other failure (Unknown error)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.qtText);
    const auto [number, description] = QtTcpClient::MapError(row.error, QString::fromUtf8(row.qtText));
    EXPECT_EQ(number, row.number);
    EXPECT_EQ(description, row.description);
  }
}

// The calling thread in a network namespace of its own while this lives: no interface
// is up and there is no route but those added, so nothing sent there leaves it. Making
// one takes root.
class PrivateNetwork {
 public:
  PrivateNetwork() : home_(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
    entered_ = home_ >= 0 && unshare(CLONE_NEWNET) == 0;
  }
  ~PrivateNetwork() {
    // The other tests of this process, if any, need the machine's loopback back.
    if (entered_ && setns(home_, CLONE_NEWNET) != 0) std::abort();
    if (home_ >= 0) close(home_);
  }
  PrivateNetwork(const PrivateNetwork&) = delete;
  PrivateNetwork& operator=(const PrivateNetwork&) = delete;
  bool Entered() const { return entered_; }

  // A route of `type` (RTN_UNREACHABLE, RTN_PROHIBIT) for an IPv4 prefix, as
  // `ip route add unreachable 192.0.2.0/24` adds one; true once the kernel took it.
  static bool AddRoute(std::uint8_t type, const char* prefix, std::uint8_t length) {
    struct {
      nlmsghdr header;
      rtmsg route;
      rtattr destinationAttribute;
      in_addr destination;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_NEWROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_CREATE | NLM_F_EXCL | NLM_F_ACK;
    request.route.rtm_family = AF_INET;
    request.route.rtm_dst_len = length;
    request.route.rtm_table = RT_TABLE_MAIN;
    request.route.rtm_protocol = RTPROT_STATIC;
    request.route.rtm_scope = RT_SCOPE_UNIVERSE;
    request.route.rtm_type = type;
    request.destinationAttribute.rta_type = RTA_DST;
    request.destinationAttribute.rta_len = RTA_LENGTH(sizeof request.destination);
    if (inet_pton(AF_INET, prefix, &request.destination) != 1) return false;
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return false;
    struct {
      nlmsghdr header;
      nlmsgerr error;
    } answer{};
    const bool taken = send(fd, &request, sizeof request, 0) == sizeof request &&
                       recv(fd, &answer, sizeof answer, 0) >= static_cast<ssize_t>(sizeof answer) &&
                       answer.header.nlmsg_type == NLMSG_ERROR && answer.error.error == 0;
    close(fd);
    return taken;
  }

 private:
  int home_;
  bool entered_ = false;
};

// The system refuses these connects at once, each for its own reason, and Qt reports
// all but the last as NetworkError told apart only by its text: what the user sees
// here holds only while MapError knows Qt's texts. The addresses are documentation
// ones, in a network with nowhere to send them.
TEST(RefusedByTheSystem, EachReasonGivesItsClassicError) {
  PrivateNetwork network;
  if (!network.Entered()) GTEST_SKIP() << "making a network namespace takes root";
  ASSERT_TRUE(PrivateNetwork::AddRoute(RTN_UNREACHABLE, "192.0.2.0", 24));
  ASSERT_TRUE(PrivateNetwork::AddRoute(RTN_PROHIBIT, "198.51.100.0", 24));
  const struct {
    const char* address;
    const char* event;
  } rows[] = {
      {"203.0.113.1", "Error 10051 - Network is unreachable"},  // no route at all
      {"192.0.2.1", "Error 10065 - No route to host"},          // an unreachable route
      {"198.51.100.1", "Error 10013 - Permission denied"},      // a prohibit route
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.address);
    QtTcpClient client;
    EventLog log;
    client.SetEventSink(&log);
    client.SetRemoteHost(row.address);
    client.SetRemotePort(23);
    client.Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.events.empty(); }, 5000));
    EXPECT_EQ(log.events, std::vector<std::string>{row.event});
  }
}

}  // namespace
