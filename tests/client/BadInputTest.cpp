// What a person may type or paste into the Remote host dialog, through the real
// window and socket: every entry ends in a warning or a status message, at once, and
// the window takes the next connection as usual.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "EventLoop.h"
#include "LoopbackHost.h"
#include "MessageBoxes.h"
#include "frmTCPIP.h"
#include "frmTelnet.h"

namespace {

struct BadInput : ::testing::Test {
  void SetUp() override {
    window.show();
    ASSERT_TRUE(loopback.Listen());
  }
  // Opens the dialog and pastes each text into its field, as from the clipboard.
  QPointer<frmTCPIP> Fill(const QString& host, const QString& port) {
    window.mSettings->trigger();
    QPointer<frmTCPIP> dialog = window.RemoteHostDialog();
    if (!dialog) return dialog;
    for (auto [field, text] : {std::pair{dialog->txtRemoteAddress, host}, {dialog->txtPort, port}}) {
      field->clear();
      QGuiApplication::clipboard()->setText(text);
      field->paste();
    }
    return dialog;
  }
  // After all that, a plain connection still works.
  void ExpectTheNextConnectionWorks(const QString& host = "127.0.0.1") {
    QPointer<frmTCPIP> dialog = Fill(host, QString::number(loopback.Port()));
    ASSERT_TRUE(dialog);
    dialog->cmdConnect->click();
    QTcpSocket* peer = loopback.Accept(window);
    ASSERT_NE(peer, nullptr);
    peer->write("welcome");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.Screen().RowText(0).starts_with("welcome"); },
                                kWaitBoundMs));
    window.mClose->trigger();
    delete peer;
  }
  frmTelnet window;
  LoopbackHost loopback;
};

// Hosts are taken as typed, so a name no resolver can look up reaches the socket,
// which reports it in the status bar.
TEST_F(BadInput, HostsThatCannotBeLookedUpEndInAStatusMessage) {
  const QString cases[] = {
      "my host.example",
      QString(10000, u'a'),
      QString("a.").repeated(5000),
      "host\x1b[2J\x07",  // escape sequence and bell
      QString::fromLatin1("x\0y", 3),
      "two\nlines",
  };
  for (const QString& host : cases) {
    SCOPED_TRACE(host.left(40).toStdString());
    MessageBoxes boxes;
    QPointer<frmTCPIP> dialog = Fill(host, "23");
    ASSERT_TRUE(dialog);
    dialog->cmdConnect->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, kWaitBoundMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.IsConnecting(); }, kWaitBoundMs))
        << window.PanelText("Status").toStdString();
    EXPECT_EQ(window.PanelText("Status").toStdString(), "11001 - Authoritative answer: Host not found");
    EXPECT_EQ(window.RemoteIPAd, host.toStdString());
    EXPECT_TRUE(boxes.seen.empty());
  }
  // An address copied with the line break after it still names the host.
  ExpectTheNextConnectionWorks("127.0.0.1\n");
}

TEST_F(BadInput, PortsThatAreNoPortGetAWarningAndNoConnection) {
  const QString cases[] = {
      "23\n", "\x1b" "23", QString::fromLatin1("2\0" "3", 3), QString(10000, u'9'), "-1", "65536", "0x17", "23 ",
  };
  for (const QString& port : cases) {
    SCOPED_TRACE(port.left(40).toStdString());
    MessageBoxes boxes;
    QPointer<frmTCPIP> dialog = Fill("127.0.0.1", port);
    ASSERT_TRUE(dialog);
    dialog->cmdConnect->click();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "Please enter a port number from 1 to 65535");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(window.IsConnecting());
    dialog->cmdCancel->click();
  }
  EXPECT_FALSE(loopback.server.hasPendingConnections());
  ExpectTheNextConnectionWorks();
}

}  // namespace
