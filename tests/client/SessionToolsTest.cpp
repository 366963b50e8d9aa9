// What people who keep equipment running use: telnet commands from the menu, Reconnect,
// the keepalive against a host on 127.0.0.1, and the session log through the window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iterator>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "EventLoop.h"
#include "LoopbackHost.h"
#include "MessageBoxes.h"
#include "WindowRig.h"
#include "frmLog.h"
#include "frmTelnet.h"

namespace {

std::string ReadFile(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct SessionTools : ::testing::Test, WindowRig {
  QAction* SendItem(const QString& caption) {
    for (QAction* a : window->mSend->actions()) {
      if (a->text() == caption) return a;
    }
    ADD_FAILURE() << "no item " << caption.toStdString() << " in Connect > Send";
    return nullptr;
  }
};

TEST_F(SessionTools, EachTelnetCommandIsItsTwoBytesInOneSendOnlyWhileConnected) {
  const struct {
    const char* caption;
    std::uint8_t code;
  } items[] = {{"&Break", 243},          {"&Interrupt Process", 244}, {"&Abort Output", 245},
               {"Are &You There", 246},  {"&Erase Character", 247},   {"Erase &Line", 248},
               {"&No Operation", 241}};
  ASSERT_EQ(window->mSend->actions().size(), static_cast<qsizetype>(std::size(items)));
  for (const auto& item : items) {
    SCOPED_TRACE(item.caption);
    QAction* action = SendItem(item.caption);
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->isEnabled());
    action->trigger();
    window->SendTelnetCommand(item.code);
    EXPECT_TRUE(fake->sends.empty());

    ConnectNow();
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    EXPECT_EQ(fake->sends, (std::vector<ByteString>{{255, item.code}}));
    window->mClose->trigger();
    EXPECT_FALSE(action->isEnabled());
    fake->sends.clear();
  }
}

// The ways a connection ends.
struct Ending {
  const char* ending;
  void (*end)(WindowRig&);
};
const Ending kEndings[] = {
    {"the host closed", [](WindowRig& r) { r.fake->RaiseClose(); }},
    {"Disconnect", [](WindowRig& r) { r.window->mClose->trigger(); }},
    {"an error", [](WindowRig& r) { r.fake->RaiseError(10054, "The connection is reset by remote side"); }},
};

// Reconnect takes the host and port of the last attempt through the dialog's steps,
// however that attempt ended.
TEST_F(SessionTools, ReconnectConnectsAgainToTheLastHostAndPort) {
  EXPECT_FALSE(window->mReconnect->isEnabled());
  window->mReconnect->trigger();
  EXPECT_TRUE(fake->calls.empty());

  std::vector<Ending> endings(std::begin(kEndings), std::end(kEndings));
  endings.push_back({"still connected", [](WindowRig&) {}});
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.ending);
    RequestConnect("router.test", 2323);
    fake->RaiseConnect();
    e.end(*this);
    window->RemoteIPAd = "elsewhere.test";  // the dialog's fields, left as typed
    fake->calls.clear();
    ASSERT_TRUE(window->mReconnect->isEnabled());
    window->mReconnect->trigger();
    ASSERT_FALSE(fake->calls.empty());
    EXPECT_EQ(fake->calls.back(), "Connect");
    EXPECT_EQ(fake->remoteHost, "router.test");
    EXPECT_EQ(fake->remotePort, 2323);
    EXPECT_TRUE(window->IsConnecting());
    EXPECT_EQ(window->PanelText("Status"), "Connecting to remote host");
    fake->RaiseConnect();
    EXPECT_TRUE(window->IsConnected());
    window->mClose->trigger();
  }

  // A refused attempt is the last one too.
  RequestConnect("down.test", 23);
  fake->RaiseError(10061, "Connection is forcefully rejected");
  fake->calls.clear();
  window->mReconnect->trigger();
  EXPECT_EQ(fake->remoteHost, "down.test");
  EXPECT_EQ(fake->calls.back(), "Connect");
}

// Ctrl+Shift+R runs Reconnect and is never typed, whether Qt's shortcuts or the
// window's key handling take it.
TEST_F(SessionTools, CtrlShiftRReconnectsAndIsNeverTyped) {
  EXPECT_EQ(window->mReconnect->shortcut(), QKeySequence("Ctrl+Shift+R"));
  for (const bool active : {false, true}) {
    SCOPED_TRACE(active ? "window active" : "window not active");
    if (active) {
      ASSERT_TRUE(ShowActive());
    }
    ConnectNow("router.test");
    fake->calls.clear();
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(fake->sends.empty());
    ASSERT_FALSE(fake->calls.empty());
    EXPECT_EQ(fake->calls.back(), "Connect");
  }
}

TEST_F(SessionTools, KeepaliveIsOffUntilChosenAndSixtySecondsFromTheMenu) {
  EXPECT_FALSE(window->mKeepalive->isChecked());
  EXPECT_EQ(window->KeepaliveState().Interval(), 0);
  ConnectNow();
  EXPECT_FALSE(window->KeepaliveState().Waiting());
  window->mKeepalive->trigger();
  EXPECT_TRUE(window->mKeepalive->isChecked());
  EXPECT_EQ(window->mKeepalive->text(), "&Keepalive every 60 s");
  EXPECT_EQ(window->KeepaliveState().Interval(), 60);
  EXPECT_TRUE(window->KeepaliveState().Waiting());
  window->mKeepalive->trigger();
  EXPECT_EQ(window->KeepaliveState().Interval(), 0);
  EXPECT_FALSE(window->KeepaliveState().Waiting());
  // The interval given on the command line is the one the menu turns on again.
  window->SetKeepalive(25);
  window->mKeepalive->trigger();
  window->mKeepalive->trigger();
  EXPECT_EQ(window->KeepaliveState().Interval(), 25);
  EXPECT_EQ(window->mKeepalive->text(), "&Keepalive every 25 s");
}

// The keepalive waits only while a connection stands, whichever way it ends.
TEST_F(SessionTools, KeepaliveStopsWhenTheConnectionEnds) {
  window->SetKeepalive(60);
  EXPECT_FALSE(window->KeepaliveState().Waiting());
  for (const Ending& e : kEndings) {
    SCOPED_TRACE(e.ending);
    ConnectNow();
    EXPECT_TRUE(window->KeepaliveState().Waiting());
    e.end(*this);
    EXPECT_FALSE(window->KeepaliveState().Waiting());
  }
}

// With the real socket against a scripted host: IAC NOP at the interval while nothing
// is typed, none while keys go out, and the system's probes on the socket.
struct KeepaliveHost : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(host.Listen()); }
  // What the host has received since the connect offer.
  QByteArray AfterOffer() {
    host.received += host.peer->readAll();
    return host.received.mid(15);
  }
  LoopbackHost host;
  frmTelnet window;
};

// The window's own socket: the one whose peer is the host's end.
int ClientDescriptor(quint16 hostPort, quint16 peerPort) {
  for (int fd = 0; fd < 1024; ++fd) {
    sockaddr_in local{}, remote{};
    socklen_t size = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) continue;
    size = sizeof remote;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &size) != 0) continue;
    if (ntohs(remote.sin_port) == hostPort && ntohs(local.sin_port) == peerPort) return fd;
  }
  return -1;
}

TEST_F(KeepaliveHost, NopsWhileIdleNoneWhileTypingAndProbesOnTheSocket) {
  window.SetKeepalive(1);
  window.ConnectToHost("127.0.0.1", host.Port());
  ASSERT_NE(host.Accept(window), nullptr);

  const QByteArray twoNops("\xff\xf1\xff\xf1", 4);
  ASSERT_TRUE(QTest::qWaitFor([&] { return AfterOffer().size() >= 4; }, kWaitBoundMs));
  EXPECT_EQ(AfterOffer().left(4), twoNops);

  const int fd = ClientDescriptor(host.Port(), host.peer->peerPort());
  ASSERT_GE(fd, 0);
  const auto option = [fd](int level, int name) {
    int value = 0;
    socklen_t size = sizeof value;
    EXPECT_EQ(getsockopt(fd, level, name, &value, &size), 0);
    return value;
  };
  EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 1);

  // A key every tenth of the interval. Both timers run on this thread, and the keys'
  // comes due first after any stall, so a NOP after the first key would be the
  // keepalive's fault. What was sent before that key arrives before it.
  host.received.clear();
  QTest::keyClick(&window, Qt::Key_A);
  QTimer typist;
  typist.setInterval(100);
  QObject::connect(&typist, &QTimer::timeout, [&] { QTest::keyClick(&window, Qt::Key_A); });
  typist.start();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    host.received += host.peer->readAll();
    return host.received.count('a') >= 30;
  }, kWaitBoundMs));
  typist.stop();
  const auto sinceFirstKey = [&] { return host.received.mid(host.received.indexOf('a')); };
  EXPECT_EQ(sinceFirstKey().count('\xf1'), 0) << sinceFirstKey().toHex().toStdString();

  window.mClose->trigger();
  EXPECT_FALSE(window.KeepaliveState().Waiting());
  ASSERT_TRUE(QTest::qWaitFor([&] {
    host.received += host.peer->readAll();
    return host.peer->state() != QAbstractSocket::ConnectedState;
  }, kWaitBoundMs));
  EXPECT_EQ(sinceFirstKey().count('\xf1'), 0);
}

// The session log through the window: marks at each connection's start and end, kept
// across reconnects, written at disconnect, within a second, and at exit.
struct WindowLog : SessionTools {
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString Path(const char* name) { return dir.filePath(name); }
  void StartLog(const QString& path, SessionLog::Kind kind = SessionLog::Kind::Text) {
    std::string reason;
    std::unique_ptr<SessionLog> log = SessionLog::Open(path.toStdString(), kind, false, &reason);
    ASSERT_TRUE(log) << reason;
    window->StartLog(std::move(log));
  }
  void Receive(std::string_view text) {
    ByteString bytes;
    AppendText(bytes, text);
    fake->RaiseData(bytes);
  }
  QTemporaryDir dir;
};

// "[Brindle 2026-01-05 14:03:22 +01:00] what"
QString Mark(const QString& what) {
  return QStringLiteral(R"(\[Brindle \d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d\d:\d\d\] )") +
         QRegularExpression::escape(what) + QStringLiteral("\r\n");
}

TEST_F(WindowLog, MarksEachConnectionAndSurvivesReconnects) {
  const QString path = Path("marks.log");
  StartLog(path);
  EXPECT_TRUE(window->mLog->isChecked());
  EXPECT_FALSE(window->LogIndicator()->isHidden());
  EXPECT_TRUE(window->LogIndicator()->toolTip().contains(path));
  RequestConnect("router.test", 2323);
  fake->RaiseConnect();
  Receive("\x1b[1mRouter>\x1b[0m ");
  fake->RaiseClose();
  // Handed to the writer at the disconnect, without waiting for the second's write.
  ASSERT_TRUE(window->Log()->WaitWritten());
  const QString first = QString::fromStdString(ReadFile(path));
  window->mReconnect->trigger();
  fake->RaiseConnect();
  Receive("again\r\n");
  window->mClose->trigger();

  ASSERT_TRUE(window->Log()->WaitWritten());
  const QString whole = QString::fromStdString(ReadFile(path));
  const QString connected = Mark("connected to router.test (198.51.100.9) port 2323");
  EXPECT_TRUE(QRegularExpression("^" + connected + "Router> \r\n" +
                                 Mark("connection closed by the host") + "$")
                  .match(first)
                  .hasMatch())
      << first.toStdString();
  EXPECT_TRUE(QRegularExpression("^" + connected + "Router> \r\n" + Mark("connection closed by the host") +
                                 connected + "again\r\n" + Mark("disconnected") + "$")
                  .match(whole)
                  .hasMatch())
      << whole.toStdString();

  window->StopLog();
  EXPECT_FALSE(window->mLog->isChecked());
  EXPECT_TRUE(window->LogIndicator()->isHidden());
  EXPECT_EQ(window->Log(), nullptr);
}

TEST_F(WindowLog, IsWrittenWithinASecondAndAtExit) {
  const QString path = Path("live.log");
  StartLog(path, SessionLog::Kind::Raw);
  ConnectNow();
  Receive("shown at once");
  // No disconnect: the timer writes it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ReadFile(path) == "shown at once"; }, kWaitBoundMs));
  Receive(" and at exit");
  window.reset();
  EXPECT_EQ(ReadFile(path), "shown at once and at exit");
}

// Logging that starts in the middle of a connection says so, and stopping it too.
TEST_F(WindowLog, StartedAndStoppedDuringAConnection) {
  const QString path = Path("middle.log");
  ConnectNow("router.test");
  Receive("\x1b[1;3");  // a sequence the log starts inside of
  StartLog(path);
  Receive("1mred\r\n");
  window->StopLog();
  Receive("unlogged\r\n");
  // Its writer finishes on its own.
  const QRegularExpression whole(
      "^" + Mark("log started; connected to router.test (198.51.100.9) port 23") + "red\r\n" +
      Mark("log stopped") + "$");
  QString text;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        text = QString::fromStdString(ReadFile(path));
        return whole.match(text).hasMatch();
      },
      kWaitBoundMs))
      << text.toStdString();
}

// A write that fails ends logging with a message box naming the file and the
// system's reason; the session goes on.
TEST_F(WindowLog, AFailedWriteEndsLoggingAndTheSessionGoesOn) {
  MessageBoxes boxes;
  const QString path = Path("removed.log");
  StartLog(path);
  ASSERT_TRUE(QFile::remove(path));
  ConnectNow();
  Receive("lost");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.seen.empty(); }, kWaitBoundMs));
  EXPECT_EQ(boxes.seen.front().title, "Brindle");
  EXPECT_EQ(boxes.seen.front().text, "Logging to " + path + " stopped: No such file or directory.");
  EXPECT_EQ(window->Log(), nullptr);
  EXPECT_FALSE(window->mLog->isChecked());
  EXPECT_TRUE(window->IsConnected());
  Receive("still shown");
  EXPECT_EQ(window->Terminal().State().ScreenText[0][4], 's');
}

// A disk that does not keep up with the host (a pipe nobody reads stands in for it):
// the window goes on taking events, reads nothing more from the host once the log's
// backlog is full, and when the disk catches up reads on; the log loses nothing.
TEST_F(WindowLog, ADiskThatDoesNotKeepUpHoldsWhatTheHostSendsAndLosesNothing) {
  MessageBoxes boxes;
  int disk[2];
  ASSERT_EQ(pipe2(disk, O_CLOEXEC | O_NONBLOCK), 0);
  window->StartLog(SessionLog::Adopt(disk[1], "slow-disk", SessionLog::Kind::Raw));
  ConnectNow();
  ByteString sent;
  std::string line;
  for (int n = 0; fake->waiting.empty(); ++n) {
    ASSERT_LT(sent.size(), 8 * SessionLog::BacklogLimit) << "the window never stopped reading";
    ByteString chunk;
    for (int i = 0; i < 2000; ++i) {
      AppendText(chunk, "chunk " + std::to_string(n) + " line " + std::to_string(i) + "\r\n");
    }
    sent.insert(sent.end(), chunk.begin(), chunk.end());
    fake->RaiseData(chunk);
  }
  ASSERT_NE(window->Log(), nullptr);
  EXPECT_LE(window->Log()->Backlog(), SessionLog::BacklogLimit + SessionLog::FlushAt);
  EXPECT_TRUE(window->IsConnected());
  // What waits is still the host's, in order, behind what was read.
  const std::size_t taken = sent.size() - fake->waiting.size();
  EXPECT_TRUE(std::equal(fake->waiting.begin(), fake->waiting.end(),
                         sent.begin() + static_cast<std::ptrdiff_t>(taken)));

  std::string written;
  std::atomic<bool> closed{false};
  std::thread reader([&] {
    char buffer[65536];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitBoundMs * 4);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{disk[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = read(disk[0], buffer, sizeof buffer);
      if (n == 0) break;
      if (n > 0) written.append(buffer, static_cast<std::size_t>(n));
    }
    closed = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return fake->waiting.empty(); }, kWaitBoundMs));
  window->StopLog();
  EXPECT_TRUE(QTest::qWaitFor([&] { return closed.load(); }, kWaitBoundMs * 4));
  reader.join();
  ::close(disk[0]);
  EXPECT_TRUE(written == std::string(sent.begin(), sent.end()))
      << written.size() << " bytes logged of " << sent.size();
  EXPECT_TRUE(boxes.seen.empty());
}

// The dialog names a link planted where the log would go: whichever the answer to
// "already exists" (the file it points to does), a message box says why not, and
// what the link names is left as it was.
TEST_F(WindowLog, TheMenuRefusesALinkWithAMessageAndLeavesItsTargetAlone) {
  const QString target = Path("victim");
  const QString link = Path("brindle-x.log");
  std::ofstream(target.toStdString()) << "the victim's own\n";
  ASSERT_TRUE(QFile::link(target, link));
  for (const char* answer : {"&Append", "&Replace"}) {
    SCOPED_TRACE(answer);
    QStringList refusals;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal);
          box && box->text().contains("already exists")) {
        for (QAbstractButton* b : box->buttons()) {
          if (b->text() == answer) b->click();
        }
      } else if (box) {
        refusals += box->text();
        box->buttons().front()->click();
      } else if (auto* dialog = qobject_cast<frmLog*>(modal);
                 dialog && dialog->txtFile->text() != link) {
        dialog->txtFile->setText(link);
        QTimer::singleShot(0, dialog, [dialog] { dialog->cmdStart->click(); });
      }
    });
    driver.start();
    window->mLog->trigger();
    driver.stop();
    EXPECT_EQ(window->Log(), nullptr);
    EXPECT_EQ(refusals, QStringList{"The session cannot be logged to " + link +
                                    ": Is a symbolic link; name the file it points to."});
    EXPECT_EQ(ReadFile(target), "the victim's own\n");
  }
}

// Connect > Log session...: the dialog's file and kind, and a file that exists is
// appended to, replaced, or left alone as the person answers.
TEST_F(WindowLog, TheMenuAsksForAFileAndAKind) {
  const QString path = Path("asked.log");
  const struct {
    const char* answer;  // to "already exists": empty when the file is new
    bool raw;
    bool logging;
    std::string fileThen;
  } cases[] = {
      {"", true, true, ""},
      {"&Append", false, true, "old\n"},
      {"&Replace", false, true, ""},
      {"Cancel", false, false, "old\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("answer ") + c.answer);
    QFile::remove(path);
    if (*c.answer) std::ofstream(path.toStdString()) << "old\n";
    bool dialogSeen = false;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        for (QAbstractButton* b : box->buttons()) {
          if (b->text() == c.answer) b->click();
        }
      } else if (auto* dialog = qobject_cast<frmLog*>(modal); dialog && !dialogSeen) {
        dialogSeen = true;
        EXPECT_TRUE(dialog->txtFile->text().contains(QRegularExpression(R"(/brindle-\d{8}-\d{6}\.log$)")))
            << dialog->txtFile->text().toStdString();
        dialog->txtFile->setText(path);
        (c.raw ? dialog->optRaw : dialog->optText)->setChecked(true);
        // Later, so that this timer is free to answer the question Start may ask.
        QTimer::singleShot(0, dialog, [dialog] {
          dialog->cmdStart->click();
          // The person's "Cancel" to the question leaves the dialog open: close it.
          if (dialog->isVisible()) dialog->reject();
        });
      }
    });
    driver.start();
    window->mLog->trigger();
    driver.stop();
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(window->Log() != nullptr, c.logging);
    EXPECT_EQ(window->mLog->isChecked(), c.logging);
    if (window->Log()) {
      EXPECT_EQ(window->Log()->LogKind(), c.raw ? SessionLog::Kind::Raw : SessionLog::Kind::Text);
      // Ticked again, it ends the log.
      window->mLog->trigger();
      EXPECT_EQ(window->Log(), nullptr);
    }
    EXPECT_EQ(ReadFile(path), c.fileThen);
  }
}

}  // namespace
