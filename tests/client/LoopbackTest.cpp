// The main window with the real socket against a scripted host on 127.0.0.1.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "EventLoop.h"
#include "AboutBox.h"
#include "ConnectRequest.h"
#include "LoopbackHost.h"
#include "frmTelnet.h"

namespace {

// Runs the window's real socket against a server on the same machine, so each test drives both
// ends itself. SetUp starts the listener, Connect only asks for a connection, and Accept yields
// the host's end, which must be checked for null before use. Bytes and state changes arrive
// through the event loop, so a test waits for a visible result before it checks the rest. The
// window is declared after the host and so is destroyed before it.
struct Loopback : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(host.Listen()); }
  void Connect(const std::string& name, int port) { RequestConnect(window, name, port); }
  QTcpSocket* Accept() { return host.Accept(window); }
  std::string Row(int r) {
    const auto& row = window.Terminal().State().ScreenText[r];
    return std::string(row.begin(), row.end());
  }
  // Searching from position 0 only makes this a starts-with test, so the blanks that pad the row
  // don't matter. The wait keeps processing events, which is what lets the data arrive.
  bool WaitForRow(int r, const std::string& prefix) {
    return QTest::qWaitFor([&] { return Row(r).rfind(prefix, 0) == 0; }, kWaitBoundMs);
  }
  LoopbackHost host;
  frmTelnet window;
};

TEST_F(Loopback, ConnectsAndShowsTextSplitAcrossReads) {
  Connect("127.0.0.1", host.Port());
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(window.PanelText("Mode"), "Connected");
  EXPECT_EQ(window.PanelText("Rip"), "127.0.0.1");
  EXPECT_EQ(window.PanelText("Lip"), "127.0.0.1");
  EXPECT_EQ(window.PanelText("Status"), "Connection accepted by remote host");

  peer->write("hel");
  peer->flush();
  // Without this wait the two writes could be read as one.
  ASSERT_TRUE(WaitForRow(0, "hel"));
  peer->write("lo\r\nwor");
  peer->flush();
  // Shown before the rest is written, so the word is split across two reads.
  ASSERT_TRUE(WaitForRow(1, "wor"));
  peer->write("ld");
  ASSERT_TRUE(WaitForRow(1, "world"));
  EXPECT_EQ(Row(0).substr(0, 6), "hello ");
}

TEST_F(Loopback, AHundredThousandBytesAreShownCompletely) {
  Connect("127.0.0.1", host.Port());
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  QByteArray payload;
  for (int line = 0; line < 1250; ++line) {
    QByteArray text = "line " + QByteArray::number(line);
    text = text.leftJustified(78, '.');
    payload += text + "\r\n";
  }
  // Each line is 78 characters plus CR LF, 80 bytes, and 1250 of them make 100000.
  ASSERT_EQ(payload.size(), 100000);
  peer->write(payload);
  ASSERT_TRUE(WaitForRow(23, "line 1249"));
  EXPECT_EQ(Row(0).substr(0, 10), "line 1226.");
  EXPECT_EQ(window.Screen().RowText(23).substr(0, 9), "line 1249");
}

TEST_F(Loopback, TheHostClosingShowsClosed) {
  Connect("127.0.0.1", host.Port());
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  peer->write("bye");
  // Pending bytes are still sent before the socket closes, so "bye" must be on the screen as well.
  peer->disconnectFromHost();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.PanelText("Mode") == "Closed"; }, kWaitBoundMs));
  EXPECT_EQ(window.PanelText("Status"), "Connection reset");
  EXPECT_EQ(window.PanelText("Rip"), "");
  EXPECT_EQ(Row(0).substr(0, 3), "bye");
  EXPECT_FALSE(window.IsConnected());
  EXPECT_EQ(window.WinsockClient().State(), SocketState::Closed);
}

TEST_F(Loopback, ARefusedPortShowsTheErrorNumberAndDescription) {
  // The port is taken while the server listens; after the close nothing answers there and the
  // connection is refused.
  const quint16 port = host.Port();
  host.server.close();
  Connect("127.0.0.1", port);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.IsConnecting(); }, kWaitBoundMs));
  EXPECT_EQ(window.PanelText("Status"), "10061 - Connection is forcefully rejected");
  EXPECT_EQ(window.PanelText("Mode"), "No connection");
}

TEST_F(Loopback, AnUnknownHostShowsHostNotFound) {
  // The .invalid domain is reserved and never resolves, so the port is not reached.
  Connect("no-such-host.invalid", 23);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.IsConnecting(); }, kWaitBoundMs));
  EXPECT_TRUE(window.PanelText("Status").startsWith("11001 - ")) << window.PanelText("Status").toStdString();
}

TEST_F(Loopback, DisconnectEndsTheConnection) {
  Connect("127.0.0.1", host.Port());
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  window.mClose_Click();
  EXPECT_EQ(window.PanelText("Mode"), "Closed");
  // The window shows Closed at once, but the peer learns of it only as events run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }, kWaitBoundMs));
}

TEST_F(Loopback, ReceivedDataIsDrawnWhileTheAboutBoxIsOpen) {
  Connect("127.0.0.1", host.Port());
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  window.show();
  window.cmdAbout->trigger();
  // The QPointer turns null when the box is deleted, which the last check waits for.
  QPointer<AboutBox> box = window.findChild<AboutBox*>();
  ASSERT_TRUE(box);
  ASSERT_TRUE(box->isVisible());
  EXPECT_FALSE(window.isEnabled());

  peer->write("still here\r\n");
  ASSERT_TRUE(WaitForRow(0, "still here"));
  EXPECT_EQ(window.Screen().RowText(0).substr(0, 10), "still here");
  EXPECT_TRUE(window.CursorTimer()->isActive());
  EXPECT_TRUE(window.IsConnected());
  // Drawing goes on while the open box keeps the main window disabled.
  EXPECT_FALSE(window.isEnabled());

  box->findChild<QPushButton*>("OK")->click();
  EXPECT_TRUE(window.isEnabled());
  EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }, kWaitBoundMs));
}

}  // namespace
