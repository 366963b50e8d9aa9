// The real window and socket against hosts that misbehave: scripted hosts on
// 127.0.0.1, each run by a thread of its own so that it closes, resets and floods the
// connection while the window's thread is busy with it.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "ConnectRequest.h"
#include "QtTcpClient.h"
#include "EventLoop.h"
#include "HeapInUse.h"
#include "ReceivePathCheck.h"
#include "TelnetCodes.h"
#include "frmTelnet.h"

namespace {

using namespace telnet;
using namespace std::chrono_literals;

const ByteString kOffer = {IAC, DO, 1, IAC, DO, 3, IAC, WILL, 31, IAC, WILL, 24, IAC, WILL, 32};

void SendAll(int fd, const ByteString& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// What the client sent, written by a host's thread and read by the test's.
class Heard {
 public:
  void Add(const std::uint8_t* bytes, std::size_t count) {
    const std::lock_guard lock(mutex_);
    bytes_.insert(bytes_.end(), bytes, bytes + count);
  }
  ByteString Bytes() const {
    const std::lock_guard lock(mutex_);
    return bytes_;
  }
  bool EndsWith(const ByteString& tail) const {
    const std::lock_guard lock(mutex_);
    return bytes_.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), bytes_.rbegin());
  }

 private:
  mutable std::mutex mutex_;
  ByteString bytes_;
};

// Set in a host's thread while it runs a script: the host is being torn down, as it
// is when a test fails before it closed the connection.
thread_local const std::atomic<bool>* tHostStopping = nullptr;

// Reads what the client sends, into `heard` if given, until the client closes the
// connection. Every test closes it once it has seen what it waits for; the bound only
// keeps a broken test from hanging.
void ReadUntilClosed(int fd, Heard* heard = nullptr) {
  const auto end = std::chrono::steady_clock::now() + 120s;
  std::uint8_t buffer[4096];
  for (;;) {
    if (std::chrono::steady_clock::now() >= end || (tHostStopping && *tHostStopping)) return;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) < 0 && errno != EINTR) return;
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    if (heard) heard->Add(buffer, static_cast<std::size_t>(n));
  }
}

// Ends the connection with a reset instead of an orderly close.
void Reset(int fd) {
  const linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(fd);
}

// A host on 127.0.0.1 that serves each connection it accepts with the next script,
// in a thread of its own. A script owns its socket: it closes or resets it.
class ScriptedHost {
 public:
  using Script = std::function<void(int fd)>;

  explicit ScriptedHost(std::vector<Script> scripts, int backlog = 8) : scripts_(std::move(scripts)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), size) != 0 ||
        ::listen(listener_, backlog) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
      ADD_FAILURE() << "no listening socket on 127.0.0.1";
      return;
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedHost() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  int Port() const { return port_; }
  // The first `count` scripts have run to their end.
  bool Finished(int count) const { return served_ >= count; }
  // Every script has run to its end.
  bool Done() const { return Finished(static_cast<int>(scripts_.size())); }

 private:
  void Serve() {
    tHostStopping = &stop_;
    while (!stop_ && served_ < static_cast<int>(scripts_.size())) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      scripts_[static_cast<std::size_t>(served_)](fd);
      ++served_;
    }
  }

  std::vector<Script> scripts_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> served_{0};
};

struct FaultInjection : ::testing::Test {
  void Connect(const std::string& host, int port) { RequestConnect(window, host, port); }
  // Bounds generous enough for a machine busy with other work; no test waits them out.
  bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 30s) {
    return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
  }
  // Everything the window has sent so far has reached `heard`: a marker sent now
  // through the window's own client arrives behind it. IAC NOP, which the window
  // itself never sends.
  bool SentSoFarArrived(const Heard& heard) {
    if (!HandlePostedEvents()) return false;
    window.WinsockClient().SendData(kMarker);
    return WaitFor([&] { return heard.EndsWith(kMarker); });
  }
  static inline const ByteString kMarker = {IAC, 241, IAC, 241};
  bool WaitUntilEnded() { return WaitFor([&] { return !window.IsConnecting(); }); }
  std::string Row(int r) {
    const auto& row = window.Terminal().State().ScreenText[r];
    std::string text(row.begin(), row.end());
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  void ExpectTerminalSound() {
    const auto broken = receive_check::CheckAll(window.Terminal(), window.Engine(), window.Screen());
    EXPECT_FALSE(broken) << *broken;
  }
  // After a fault, a plain connection works: a host greets, the greeting shows, and
  // Disconnect ends it.
  void ExpectTheNextConnectionWorks(const std::string& greeting) {
    ScriptedHost host({[&](int fd) {
      SendAll(fd, ByteString(greeting.begin(), greeting.end()));
      ReadUntilClosed(fd);
      ::close(fd);
    }});
    Connect("127.0.0.1", host.Port());
    ASSERT_TRUE(WaitFor([&] { return Row(0) == greeting; })) << Row(0);
    EXPECT_EQ(window.PanelText("Mode"), "Connected");
    window.mClose->trigger();
    ASSERT_TRUE(WaitFor([&] { return host.Done(); }));
  }
  frmTelnet window;
};

// A connection that ends inside a command leaves the receive state as it was, and the
// next connection's first bytes are taken in that state; an escape sequence, by
// contrast, ends with the new connection's fresh terminal.
TEST_F(FaultInjection, TheHostClosingInsideACommandCarriesOverToTheNextConnection) {
  struct Case {
    const char* name;
    ByteString first;       // the first connection, then the host closes
    std::uint8_t stateLeft; // TelnetState once it has closed
    ByteString second;      // the next connection's bytes
    ByteString replies;     // what the client answers to them, after its offer
    std::string row0;
  };
  const ByteString vt100 = ByteString{IAC, SB, 24, IS, 'V', 'T', '1', '0', '0', IAC, SE};
  ByteString decVt100 = {IAC, SB, 24, IS};
  for (char c : std::string("DEC-VT100")) decVt100.push_back(static_cast<std::uint8_t>(c));
  decVt100.insert(decVt100.end(), {IAC, SE});
  ByteString willTtype = {IAC, WILL, 24};
  willTtype.insert(willTtype.end(), vt100.begin(), vt100.end());
  const Case cases[] = {
      // The first byte after IAC is a command: DO, and then NAWS is its option.
      {"after IAC", {'o', 'n', 'e', IAC}, StateCommand, {DO, 31, 't', 'w', 'o'},
       {IAC, SB, 31, 0, 80, 0, 24, IAC, SE}, "two"},
      {"after IAC DO", {'o', 'n', 'e', IAC, DO}, StateDo, {24, 't', 'w', 'o'}, willTtype, "two"},
      // The subnegotiation goes on collecting: TERMINAL-TYPE from the first
      // connection, SEND from the second.
      {"inside a subnegotiation", {IAC, SB, 24}, StateSubneg, {1, IAC, SE, 't', 'w', 'o'}, decVt100,
       "two"},
      {"inside an escape sequence", {'o', 'n', 'e', 27, '[', '1', ';'}, StateData,
       {'5', 'H', 't', 'w', 'o'}, {}, "5Htwo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Heard heard;
    ScriptedHost host({[&](int fd) {
                         SendAll(fd, c.first);
                         ::close(fd);
                       },
                       [&](int fd) {
                         SendAll(fd, c.second);
                         ReadUntilClosed(fd, &heard);
                         ::close(fd);
                       }});
    Connect("127.0.0.1", host.Port());
    ASSERT_TRUE(WaitUntilEnded());
    EXPECT_EQ(window.PanelText("Mode"), "Closed");
    EXPECT_EQ(window.PanelText("Status"), "Connection reset");
    EXPECT_EQ(window.Engine().State().TelnetState, c.stateLeft);
    EXPECT_EQ(Row(0), c.first[0] == 'o' ? "one" : "");

    Connect("127.0.0.1", host.Port());
    // The row shows the last of the host's bytes; the replies to those before it went
    // out as they were read, ahead of the marker.
    ASSERT_TRUE(WaitFor([&] { return Row(0) == c.row0; })) << Row(0);
    ASSERT_TRUE(SentSoFarArrived(heard));
    window.mClose->trigger();
    ASSERT_TRUE(WaitFor([&] { return host.Done(); }));
    ByteString expected = kOffer;
    expected.insert(expected.end(), c.replies.begin(), c.replies.end());
    expected.insert(expected.end(), kMarker.begin(), kMarker.end());
    EXPECT_EQ(heard.Bytes(), expected);
    EXPECT_EQ(Row(0), c.row0);
    EXPECT_EQ(window.Engine().State().TelnetState, StateData);
    ExpectTerminalSound();
  }
}

// Lines that say where they are, so that the screen shows how far the host got.
ByteString NumberedLines(std::size_t bytes) {
  ByteString out;
  for (int line = 0; out.size() < bytes; ++line) {
    std::string text = "line " + std::to_string(line);
    text.resize(78, '.');
    text += "\r\n";
    out.insert(out.end(), text.begin(), text.end());
  }
  out.resize(bytes);
  return out;
}

TEST_F(FaultInjection, AResetInTheMiddleOfAMegabyteIsAnErrorAndTheNextConnectionWorks) {
  ScriptedHost host({[](int fd) {
                       SendAll(fd, NumberedLines(1 << 20));
                       Reset(fd);
                     },
                     [](int fd) {
                       SendAll(fd, {'a', 'f', 't', 'e', 'r'});
                       ReadUntilClosed(fd);
                       ::close(fd);
                     }});
  Connect("127.0.0.1", host.Port());
  ASSERT_TRUE(WaitUntilEnded()) << window.PanelText("Status").toStdString();
  // Qt reports a reset on reading as the host's close, so the Close event's texts
  // show it; an Error event would name the reset by its number.
  const QString status = window.PanelText("Status");
  EXPECT_TRUE(status == "Connection reset" || status.startsWith("10054 - ")) << status.toStdString();
  EXPECT_FALSE(window.IsConnected());
  ExpectTerminalSound();
  // Whatever arrived before the reset was shown, in order.
  for (int r = 0; r + 1 < vt100::Rows; ++r) {
    const std::string row = Row(r);
    if (row.empty()) continue;
    EXPECT_TRUE(row.starts_with("line ")) << row;
  }

  Connect("127.0.0.1", host.Port());
  ASSERT_TRUE(WaitFor([&] { return Row(0) == "after"; })) << Row(0);
  EXPECT_EQ(window.PanelText("Mode"), "Connected");
  window.mClose->trigger();
  EXPECT_TRUE(WaitFor([&] { return host.Done(); }));
}

TEST_F(FaultInjection, DisconnectWhileTheHostSendsTenMegabytesWithoutPause) {
  constexpr std::size_t kTotal = 10 << 20;
  std::atomic<std::size_t> sent{0};
  ScriptedHost host({[&](int fd) {
    const ByteString chunk = NumberedLines(64 << 10);
    while (sent < kTotal) {
      const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n <= 0) break;  // the client has gone
      sent += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }});
  Connect("127.0.0.1", host.Port());
  ASSERT_TRUE(WaitFor([&] { return Row(0).starts_with("line "); }));
  // The user's Disconnect is an event like any other, taken between two batches.
  QTimer::singleShot(0, window.mClose, &QAction::trigger);
  ASSERT_TRUE(WaitFor([&] { return window.PanelText("Mode") == "Closed"; }));
  EXPECT_EQ(window.PanelText("Status"), "Connection reset");
  EXPECT_FALSE(window.IsConnected());
  EXPECT_EQ(window.WinsockClient().State(), SocketState::Closed);

  // Nothing more is read or drawn, and the host finds the connection gone: once it
  // has, and every event pending by then has run, the screen is as it was.
  const std::string before = Row(23);
  ASSERT_TRUE(WaitFor([&] { return host.Done(); }, 60s)) << sent << " bytes sent";
  ASSERT_TRUE(HandlePostedEvents());
  EXPECT_EQ(Row(23), before);
  std::cout << "the host sent " << sent << " bytes before it found the connection gone\n";
  ExpectTerminalSound();
}

// A host that asks and asks and never reads what it is answered (every DO
// TERMINAL-SPEED, three bytes, costs the client a twenty-byte reply): once what waits
// to be sent is at its bound, the client reads nothing more, so memory stays bounded
// and the host can send only what the system's buffers hold. When the host reads
// again, every request it sent is answered, byte for byte, in order.
TEST_F(FaultInjection, AHostThatAsksAndNeverReadsGetsNothingMoreRead) {
  const ByteString request = {IAC, DO, 32};
  const ByteString reply = {IAC, WILL, 32,  IAC, SB,  32,  0,   '5', '7', '6',
                            '0', '0',  ',', '5', '7', '6', '0', '0', IAC, SE};
  std::atomic<bool> stopAsking{false};
  std::atomic<std::size_t> sent{0};
  std::atomic<std::size_t> answered{0};  // replies heard, each as it should be
  std::atomic<bool> wrong{false};
  ScriptedHost host({[&](int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Small buffers of its own, so that what the system holds in between is mostly the
    // client's, and the test takes less time.
    const int small = 64 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ByteString requests;
    for (int i = 0; i < 20000; ++i) requests.insert(requests.end(), request.begin(), request.end());
    const auto sendSome = [&](std::size_t most) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 50) <= 0) return;
      const std::size_t at = sent % requests.size();
      const ssize_t n =
          ::send(fd, requests.data() + at, std::min(most, requests.size() - at), MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<std::size_t>(n);
    };
    while (!stopAsking && !(tHostStopping && *tHostStopping)) sendSome(requests.size());
    while (sent % request.size() != 0 && !*tHostStopping) {
      sendSome(request.size() - sent % request.size());
    }
    // Now it reads: the offer, then one reply a request.
    const std::size_t expected = kOffer.size() + sent / request.size() * reply.size();
    std::size_t heard = 0;
    std::uint8_t buffer[65536];
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (heard < expected && !wrong && std::chrono::steady_clock::now() < end &&
           !*tHostStopping) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i, ++heard) {
        const std::uint8_t want =
            heard < kOffer.size() ? kOffer[heard] : reply[(heard - kOffer.size()) % reply.size()];
        if (buffer[i] != want) wrong = true;
      }
      answered = heard < kOffer.size() ? 0 : (heard - kOffer.size()) / reply.size();
    }
    ::close(fd);
  }});
  Connect("127.0.0.1", host.Port());
  ASSERT_TRUE(WaitFor([&] { return window.IsConnected(); }));
  ASSERT_TRUE(HandlePostedEvents());
  const std::size_t heapBefore = HeapInUse();
  const auto grown = [&] {
    return static_cast<long long>(HeapInUse()) - static_cast<long long>(heapBefore);
  };
  auto& client = dynamic_cast<QtTcpClient&>(window.WinsockClient());
  long long most = 0;
  // The flood goes on until the client stops reading, or until it has taken more
  // memory than a bounded client ever would.
  ASSERT_TRUE(WaitFor(
      [&] {
        most = std::max(most, grown());
        return client.ReadingPaused() || most > (64 << 20);
      },
      120s));
  EXPECT_TRUE(client.ReadingPaused());
  EXPECT_LT(most, 24 << 20) << "the heap grew by " << most << " bytes";
  // One batch's replies may pass the bound before reading stops; the system may take
  // some since, but not enough for reading to resume.
  EXPECT_GT(client.BytesToWrite(), QtTcpClient::ResumeBelow);
  EXPECT_LE(client.BytesToWrite(), TcpClient::SendQueueLimit + 256 * 1024);
  EXPECT_TRUE(window.IsConnected());
  std::cout << "the host had sent " << sent << " bytes when reading stopped\n";

  stopAsking = true;
  ASSERT_TRUE(WaitFor([&] { return host.Done(); }, 180s))
      << answered << " answered of " << sent / 3;
  EXPECT_FALSE(wrong);
  EXPECT_EQ(answered, sent / 3);
  ExpectTerminalSound();
}

// Outcomes that come as an Error event: the status bar says what happened, the
// first panel stays as it was, and the next connection is accepted and works.
TEST_F(FaultInjection, FailedAttemptsAreReportedAndTheNextConnectionWorks) {
  int closedPort = 0;
  {
    const ScriptedHost gone({});
    closedPort = gone.Port();
  }
  struct Case {
    const char* name;
    std::string host;
    int port;
    const char* status;
  };
  const Case cases[] = {
      {"refused", "127.0.0.1", closedPort, "10061 - "},
      // A multicast address: TCP cannot reach it, and the system says so at once.
      {"unreachable", "224.0.0.1", 23, "10051 - "},
      {"a name that does not resolve", "no-such-host.invalid", 23, "11001 - "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString modeBefore = window.PanelText("Mode");
    Connect(c.host, c.port);
    ASSERT_TRUE(WaitFor([&] { return !window.IsConnecting(); }, 30s));
    EXPECT_TRUE(window.PanelText("Status").startsWith(c.status)) << window.PanelText("Status").toStdString();
    EXPECT_EQ(window.PanelText("Mode"), modeBefore);
    ExpectTheNextConnectionWorks("up");
  }
}

TEST_F(FaultInjection, AHostThatAcceptsAndNeverSendsLeavesTheWindowConnectedAndResponsive) {
  Heard heard;
  ScriptedHost host({[&](int fd) {
    ReadUntilClosed(fd, &heard);
    ::close(fd);
  }});
  Connect("127.0.0.1", host.Port());
  ASSERT_TRUE(WaitFor([&] { return window.IsConnected(); }));
  // The host has the offer and says nothing: the window waits for it, connected.
  ASSERT_TRUE(WaitFor([&] { return heard.Bytes() == kOffer; }));
  EXPECT_TRUE(window.IsConnected());
  EXPECT_EQ(window.PanelText("Status"), "Connection accepted by remote host");
  window.show();
  QTest::keyClicks(&window, "hi");
  // The keys reached the host, and the window is still as connected as it was.
  ASSERT_TRUE(SentSoFarArrived(heard));
  EXPECT_TRUE(window.IsConnected());
  EXPECT_EQ(window.PanelText("Status"), "Connection accepted by remote host");
  window.mClose->trigger();
  EXPECT_EQ(window.PanelText("Mode"), "Closed");
  ASSERT_TRUE(WaitFor([&] { return host.Done(); }));
  ByteString expected = kOffer;
  expected.insert(expected.end(), {'h', 'i'});
  expected.insert(expected.end(), kMarker.begin(), kMarker.end());
  EXPECT_EQ(heard.Bytes(), expected);
}

// Whether the system has sent the opening of a connection to 127.0.0.1:`port` again,
// unanswered: the connection's socket is still in SYN-SENT and counts a retransmission.
bool HandshakeRetried(int port) {
  QFile table(QStringLiteral("/proc/net/tcp"));
  if (!table.open(QIODevice::ReadOnly)) return false;
  const QByteArray remote = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
  for (const QByteArray& line : table.readAll().split('\n')) {
    // sl, local address, remote address, state, queues, timer, retransmissions, ...
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() > 6 && fields[2] == remote && fields[3] == "02" &&
        fields[6].toUInt(nullptr, 16) > 0) {
      return true;
    }
  }
  return false;
}

// A listener whose queue is full drops the handshake, as a host that has vanished
// from the network does: the attempt waits until the user gives up.
TEST_F(FaultInjection, AnAttemptThatIsNeverAnsweredEndsWithDisconnect) {
  ScriptedHost full({}, 0);
  const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(full.Port()));
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

  Connect("127.0.0.1", full.Port());
  // Unanswered long enough for the system to try the handshake again.
  ASSERT_TRUE(WaitFor([&] { return HandshakeRetried(full.Port()); }));
  EXPECT_TRUE(window.IsConnecting());
  EXPECT_FALSE(window.IsConnected());
  EXPECT_EQ(window.PanelText("Status"), "Connecting to remote host");
  window.mClose->trigger();
  EXPECT_FALSE(window.IsConnecting());
  EXPECT_EQ(window.PanelText("Mode"), "Closed");
  ::close(filler);
  ExpectTheNextConnectionWorks("ok");
}

int OpenDescriptors() {
  return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

TEST_F(FaultInjection, FiveHundredConnectionsLeakNeitherDescriptorsNorMemory) {
  constexpr int kWarmUp = 20;
  constexpr int kCycles = 500;
  // Even connections end by the user's Disconnect, odd ones by the host's close.
  const ByteString greeting = {IAC, DO, 24, IAC, SB, 24, 1, IAC, SE, 'h', 'e', 'l', 'l', 'o'};
  std::vector<ScriptedHost::Script> scripts;
  for (int i = 0; i < kWarmUp + kCycles; ++i) {
    scripts.push_back([&greeting, i](int fd) {
      SendAll(fd, greeting);
      if (i % 2 == 0) ReadUntilClosed(fd);
      ::close(fd);
    });
  }
  ScriptedHost host(std::move(scripts), 64);
  int fdsBefore = 0;
  std::size_t heapBefore = 0;
  for (int i = 0; i < kWarmUp + kCycles; ++i) {
    if (i == kWarmUp) {
      // The host's side of the last connection is closed too, and nothing is pending.
      ASSERT_TRUE(WaitFor([&] { return host.Finished(kWarmUp); }));
      ASSERT_TRUE(HandlePostedEvents());
      fdsBefore = OpenDescriptors();
      heapBefore = HeapInUse();
    }
    Connect("127.0.0.1", host.Port());
    ASSERT_TRUE(WaitFor([&] { return Row(0) == "hello"; })) << "connection " << i;
    if (i % 2 == 0) {
      window.mClose->trigger();
    } else {
      ASSERT_TRUE(WaitFor([&] { return window.PanelText("Mode") == "Closed"; })) << "connection " << i;
    }
    ASSERT_FALSE(window.IsConnecting());
  }
  ASSERT_TRUE(WaitFor([&] { return host.Done(); }));
  ASSERT_TRUE(HandlePostedEvents());
  const int fdsAfter = OpenDescriptors();
  const std::size_t heapAfter = HeapInUse();
  std::cout << "descriptors before " << fdsBefore << ", after " << fdsAfter << "; heap before "
            << heapBefore << " bytes, after " << heapAfter << " bytes\n";
  EXPECT_EQ(fdsAfter, fdsBefore);
  // A leak of even a few dozen bytes a connection would show here.
  EXPECT_LT(static_cast<long long>(heapAfter) - static_cast<long long>(heapBefore), 16 * 1024);
  ExpectTerminalSound();
}

}  // namespace
