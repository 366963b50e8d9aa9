// The main window in the xterm emulation: choosing it, the keys that go to the host and
// the ones the window keeps, a paste, the mouse, the size told to the host, the title.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenuBar>
#include <QTest>

#include "StatusPanels.h"
#include "TerminalView.h"
#include "WindowRig.h"
#include "frmTelnet.h"

namespace {

using Bytes = ByteString;
using Sends = std::vector<Bytes>;
constexpr int IAC = 255, DO = 253, SB = 250, SE = 240;

Bytes ToBytes(std::string_view text) {
  Bytes bytes;
  AppendText(bytes, text);
  return bytes;
}

struct XtermWindow : ::testing::Test, WindowRig {
  XtermWindow() {
    window->SetEmulation(Emulation::Xterm);
    EXPECT_TRUE(ShowActive());
  }
  void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QTest::sendKeyEvent(QTest::Click, window.get(), key, text, modifiers);
  }
  std::string Row(int row) { return window->View()->RowText(row).trimmed().toStdString(); }
  // Connected to a host that echoes what is typed, as a shell behind telnetd does: the
  // keys go out one by one, with no local echo or line editing.
  void ConnectToEchoingHost() {
    ConnectNow();
    fake->RaiseData({IAC, 251, 1});  // WILL ECHO
    fake->sends.clear();
  }
};

TEST_F(XtermWindow, ChosenUnconnectedItTakesOverAtOnceAtXtermsOwnSize) {
  EXPECT_EQ(window->CurrentEmulation(), Emulation::Xterm);
  EXPECT_TRUE(window->mEmulation[1]->isChecked());
  EXPECT_EQ(window->Screen().Columns(), 80);
  EXPECT_EQ(window->Screen().Rows(), 24);
  EXPECT_TRUE(window->View()->IsResizable());
  // The window's own keys take Ctrl+Shift; F1 and Ctrl+letters are the host's.
  EXPECT_EQ(window->mSettings->shortcut(), QKeySequence("Ctrl+Shift+H"));
  EXPECT_EQ(window->mClose->shortcut(), QKeySequence("Ctrl+Shift+D"));
  EXPECT_TRUE(window->cmdHelp->shortcut().isEmpty());
  // Menu titles lose their Alt mnemonics: Alt+letter is the host's too.
  for (QAction* menu : window->menuBar()->actions()) {
    EXPECT_FALSE(menu->text().contains(u'&')) << menu->text().toStdString();
  }
  // Back to classic, unconnected: the classic screen and keys as they were.
  window->SetEmulation(Emulation::Classic);
  EXPECT_EQ(window->Screen().Rows(), 25);
  EXPECT_FALSE(window->View()->IsResizable());
  EXPECT_EQ(window->mSettings->shortcut(), QKeySequence("Ctrl+R"));
  EXPECT_EQ(window->cmdHelp->shortcut(), QKeySequence("F1"));
  EXPECT_EQ(window->menuBar()->actions()[1]->text(), "&Connect");
}

TEST_F(XtermWindow, AChoiceWhileConnectedCountsFromTheNextConnection) {
  ConnectNow();
  window->SetEmulation(Emulation::Classic);
  EXPECT_EQ(window->CurrentEmulation(), Emulation::Xterm);
  EXPECT_EQ(window->PanelText("Status"), "The classic emulation starts with the next connection");
  window->mClose_Click();
  RequestConnect("again.test");
  EXPECT_EQ(window->CurrentEmulation(), Emulation::Classic);
  EXPECT_EQ(window->Screen().Rows(), 25);
}

TEST_F(XtermWindow, KeysWithoutCtrlShiftGoToTheHost) {
  ConnectToEchoingHost();
  struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    Bytes sent;
  };
  const std::vector<Key> keys = {
      {"Ctrl+D", Qt::Key_D, Qt::ControlModifier, "d", {4}},
      {"Ctrl+R", Qt::Key_R, Qt::ControlModifier, "r", {18}},
      {"F1", Qt::Key_F1, Qt::NoModifier, "", {27, 'O', 'P'}},
      {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", {127}},
      {"Delete", Qt::Key_Delete, Qt::NoModifier, "\x7f", {27, '[', '3', '~'}},
      {"Page Up", Qt::Key_PageUp, Qt::NoModifier, "", {27, '[', '5', '~'}},
      {"Alt+x", Qt::Key_X, Qt::AltModifier, "x", {27, 'x'}},
      {"Alt+c, a menu's letter in classic", Qt::Key_C, Qt::AltModifier, "c", {27, 'c'}},
      {"Enter before BINARY", Qt::Key_Return, Qt::NoModifier, "\r", {13, 0}},
      // In Windows-1252 the y with diaeresis is byte 255: doubled, or the host would read IAC.
      {"y diaeresis", static_cast<Qt::Key>(0xFF), Qt::NoModifier, "\u00ff", {}},
  };
  window->SetCharset(charset::Kind::Windows1252);
  for (const Key& k : keys) {
    SCOPED_TRACE(k.name);
    fake->sends.clear();
    Type(k.key, k.modifiers, k.text);
    const Bytes expected = k.sent.empty() ? Bytes{0xFF, 0xFF} : k.sent;
    EXPECT_EQ(fake->sends, Sends{expected});
  }
  EXPECT_TRUE(window->IsConnected());
  // Once the host takes binary data from us, Enter is a bare CR.
  fake->RaiseData({IAC, DO, 0});
  fake->sends.clear();
  Type(Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(fake->sends, Sends{Bytes{13}});
  // Ctrl+Shift+D is the window's: it disconnects.
  Type(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, "\x04");
  EXPECT_FALSE(window->IsConnected());
}

TEST_F(XtermWindow, APasteIsBracketedWhenTheHostAsksAndLineBreaksGoAsCr) {
  ConnectToEchoingHost();
  fake->RaiseData({IAC, DO, 0});
  fake->RaiseData(ToBytes("\x1b[?2004h"));
  fake->sends.clear();
  window->PasteText(QStringLiteral("one\ntwo\x1b[201~"));
  Bytes expected;
  AppendText(expected, "\x1b[200~one\rtwo[201~\x1b[201~");
  EXPECT_EQ(fake->sends, Sends{expected});
}

TEST_F(XtermWindow, TheHostHearsTheMouseItAskedForAndShiftStillSelects) {
  ConnectNow();
  fake->RaiseData(ToBytes("\x1b[?1000h\x1b[?1006hword"));
  fake->sends.clear();
  TerminalView* view = window->View();
  const int w = window->Screen().CellWidth();
  const int h = window->Screen().CellHeight();
  const QPoint cell(2 * w + 1, h / 2);
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, cell);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, cell);
  Bytes press;
  AppendText(press, "\x1b[<0;3;1M");
  Bytes release;
  AppendText(release, "\x1b[<0;3;1m");
  EXPECT_EQ(fake->sends, (Sends{press, release}));
  EXPECT_FALSE(view->HasSelection());
  // With Shift the mouse selects, as in xterm.
  fake->sends.clear();
  QTest::mousePress(view, Qt::LeftButton, Qt::ShiftModifier, QPoint(1, h / 2));
  QTest::mouseMove(view, QPoint(3 * w + 1, h / 2));
  QTest::mouseRelease(view, Qt::LeftButton, Qt::ShiftModifier, QPoint(3 * w + 1, h / 2));
  EXPECT_TRUE(fake->sends.empty());
  EXPECT_EQ(view->SelectedText(), "word");
}

TEST_F(XtermWindow, ResizingTellsTheHostTheCellsThatFit) {
  ConnectNow();
  fake->RaiseData({IAC, DO, 31});
  fake->sends.clear();
  TerminalView* view = window->View();
  const int w = window->Screen().CellWidth();
  const int h = window->Screen().CellHeight();
  window->resize(window->size() + QSize(20 * w + w / 2, 6 * h));
  QTRY_COMPARE_WITH_TIMEOUT(window->Screen().Columns(), 100, 10000);
  EXPECT_EQ(window->Screen().Rows(), 30);
  EXPECT_EQ(view->CellsFitting(view->size()), QSize(100, 30));
  ASSERT_FALSE(fake->sends.empty());
  EXPECT_EQ(fake->sends.back(), (Bytes{IAC, SB, 31, 0, 100, 0, 30, IAC, SE}));
}

TEST_F(XtermWindow, TheHostSetsTheTitleWithPrintableCharactersOnly) {
  ConnectNow();
  fake->RaiseData(ToBytes("\x1b]0;vim \x01" "file\xe2\x80\xa8.txt\x07"));
  EXPECT_EQ(window->windowTitle(), "vim file.txt");
  fake->RaiseData(ToBytes("\x1b]2;" + std::string(300, 'x') + "\x1b\\"));
  EXPECT_EQ(window->windowTitle(), QString(200, u'x'));
  // A new connection starts from the program's own.
  window->mClose_Click();
  RequestConnect("again.test");
  EXPECT_EQ(window->windowTitle(), "Brindle");
}

// DSR and DA are the only reports a host can make the client send.
TEST_F(XtermWindow, OnlyStatusAndAttributesAreAnswered) {
  ConnectNow();
  fake->RaiseData(ToBytes("ab\x1b[5n\x1b[6n\x1b[c\x1b[>c\x1b]11;?\x07\x1b]52;c;?\x07\x1b[21t\x05\x1b[?6n"));
  Sends expected;
  for (const char* reply : {"\x1b[0n", "\x1b[1;3R", "\x1b[?62;22c", "\x1b[>0;10;0c"}) {
    Bytes bytes;
    AppendText(bytes, reply);
    expected.push_back(bytes);
  }
  EXPECT_EQ(fake->sends, expected);
}

}  // namespace
