// Keystrokes in the main window and the bytes the host gets for them: one message per
// keystroke (fake client), and the same bytes on the wire through the real socket.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "ConnectRequest.h"
#include "LoopbackHost.h"
#include "WindowRig.h"
#include "frmTelnet.h"

namespace {

using Bytes = ByteString;
constexpr auto None = Qt::NoModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Ctrl = Qt::ControlModifier;

// One key as the X server delivers it (key, modifiers and the text that comes with
// it), and what the host gets for it: one message, or nothing (empty).
struct Key {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  QString text;
  Bytes sent;
};

std::vector<Key> KeyTable() {
  std::vector<Key> keys = {
      {"a", Qt::Key_A, None, "a", {'a'}},
      {"Shift+A", Qt::Key_A, Shift, "A", {'A'}},
      {"z", Qt::Key_Z, None, "z", {'z'}},
      {"7", Qt::Key_7, None, "7", {'7'}},
      {"keypad 5", Qt::Key_5, Qt::KeypadModifier, "5", {'5'}},
      {"!", Qt::Key_Exclam, Shift, "!", {'!'}},
      {"~", Qt::Key_AsciiTilde, Shift, "~", {'~'}},
      {"[", Qt::Key_BracketLeft, None, "[", {'['}},
      {"space", Qt::Key_Space, None, " ", {' '}},
      {"Enter", Qt::Key_Return, None, "\r", {13, 10}},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", {13, 10}},
      {"Backspace", Qt::Key_Backspace, None, "\b", {8}},
      {"Tab", Qt::Key_Tab, None, "\t", {9}},
      {"Shift+Tab", Qt::Key_Backtab, Shift, "", {9}},
      {"Escape", Qt::Key_Escape, None, "\x1b", {27}},
      {"e acute", Qt::Key_Eacute, None, "\u00e9", {0xE9}},
      {"E acute", Qt::Key_Eacute, Shift, "\u00c9", {0xC9}},
      {"u diaeresis", Qt::Key_Udiaeresis, None, "\u00fc", {0xFC}},
      {"euro sign", static_cast<Qt::Key>(0x20AC), None, "\u20ac", {0x80}},
      {"l stroke (not in the character set)", static_cast<Qt::Key>(0x142), None, "\u0142", {}},
      {"Alt+x", Qt::Key_X, Qt::AltModifier, "x", {}},
      // Ctrl: the control byte comes from the key, whatever text comes with it.
      {"Ctrl+A", Qt::Key_A, Ctrl, "\x01", {1}},
      {"Ctrl+C with the text a test tool gives", Qt::Key_C, Ctrl, "c", {3}},
      {"Ctrl+Shift+Z", Qt::Key_Z, Ctrl | Shift, "\x1a", {26}},
      {"Ctrl+F5", Qt::Key_F5, Ctrl, "", {52}},
      {"Ctrl+F12", Qt::Key_F12, Ctrl, "", {59}},
      {"Ctrl+1", Qt::Key_1, Ctrl, "1", {}},
      {"Ctrl+0", Qt::Key_0, Ctrl, "0", {}},
      {"Ctrl+Enter", Qt::Key_Return, Ctrl, "\r", {}},
      {"Ctrl+Backspace", Qt::Key_Backspace, Ctrl, "\b", {}},
      {"Ctrl+space", Qt::Key_Space, Ctrl, QString(QChar(0)), {}},
      {"Ctrl+[", Qt::Key_BracketLeft, Ctrl, "\x1b", {}},
      {"Ctrl+Delete", Qt::Key_Delete, Ctrl, "", {}},
      {"Ctrl+Tab", Qt::Key_Tab, Ctrl, "\t", {}},
      {"Ctrl+Escape", Qt::Key_Escape, Ctrl, "\x1b", {}},
      {"Ctrl+keypad 5", Qt::Key_5, Ctrl | Qt::KeypadModifier, "5", {}},
      {"Ctrl+period", Qt::Key_Period, Ctrl, ".", {}},
      {"Ctrl+Up", Qt::Key_Up, Ctrl, "", {27, '[', 'A'}},
      {"Ctrl+F1", Qt::Key_F1, Ctrl, "", {27, 'O', 'P'}},
      {"Ctrl+Num Lock", Qt::Key_NumLock, Ctrl, "", {'P'}},
      {"Left", Qt::Key_Left, None, "", {27, '[', 'D'}},
      {"Up", Qt::Key_Up, None, "", {27, '[', 'A'}},
      {"Right", Qt::Key_Right, None, "", {27, '[', 'C'}},
      {"Down", Qt::Key_Down, None, "", {27, '[', 'B'}},
      {"Shift+Up", Qt::Key_Up, Shift, "", {27, '[', 'A'}},
      {"Home", Qt::Key_Home, None, "", {27, '[', 'H'}},
      {"keypad Home", Qt::Key_Home, Qt::KeypadModifier, "", {27, '[', 'H'}},
      {"End", Qt::Key_End, None, "", {27, '[', 'K'}},
      {"F2", Qt::Key_F2, None, "", {27, 'O', 'Q'}},
      {"F3", Qt::Key_F3, None, "", {27, 'O', 'R'}},
      {"F4", Qt::Key_F4, None, "", {27, 'O', 'S'}},
      {"Delete", Qt::Key_Delete, None, "\x7f", {}},
      {"Insert", Qt::Key_Insert, None, "", {}},
      {"Page Up", Qt::Key_PageUp, None, "", {}},
      {"Page Down", Qt::Key_PageDown, None, "", {}},
      {"Shift alone", Qt::Key_Shift, Shift, "", {}},
  };
  static const char* const fNames[] = {"F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
  for (int i = 0; i < 8; ++i) {
    keys.push_back({fNames[i], static_cast<Qt::Key>(Qt::Key_F5 + i), None, "", {}});
  }
  return keys;
}

void Type(QWidget* window, const Key& k) {
  QTest::sendKeyEvent(QTest::Click, window, k.key, k.text, k.modifiers);
}

struct Keyboard : ::testing::Test, WindowRig {
  Keyboard() { EXPECT_TRUE(ShowActive()); }
};

TEST_F(Keyboard, EachKeystrokeIsOneMessageOfItsBytes) {
  ConnectNow();
  for (const Key& k : KeyTable()) {
    SCOPED_TRACE(k.name);
    fake->sends.clear();
    Type(window.get(), k);
    if (k.sent.empty()) {
      EXPECT_TRUE(fake->sends.empty());
    } else {
      EXPECT_EQ(fake->sends, std::vector<Bytes>{k.sent});
    }
    EXPECT_FALSE(window->IsCtrlDown());
  }
  EXPECT_TRUE(window->IsConnected());
}

TEST_F(Keyboard, NothingIsSentBeforeConnectingOrAfterTheConnectionEnds) {
  const std::vector<std::pair<const char*, std::function<void(Keyboard&)>>> phases = {
      {"before any connection", [](Keyboard&) {}},
      {"while connecting", [](Keyboard& t) { t.window->mOpen->trigger(); }},
      {"after the host closed", [](Keyboard& t) { t.ConnectNow(); t.fake->RaiseClose(); }},
      {"after Disconnect", [](Keyboard& t) { t.ConnectNow(); t.window->mClose_Click(); }},
      {"after an error", [](Keyboard& t) { t.ConnectNow(); t.fake->RaiseError(10054, "reset"); }},
  };
  const std::vector<Key> keys = KeyTable();
  for (const auto& [name, reach] : phases) {
    SCOPED_TRACE(name);
    reach(*this);
    fake->sends.clear();
    for (const Key& k : keys) Type(window.get(), k);
    EXPECT_TRUE(fake->sends.empty());
  }
}

// Every menu shortcut runs its command and is never typed, whether or not the window
// system has made the main window active (without a window manager, or just after the
// Remote host dialog closed, it has not, and Qt's shortcuts do not fire).
TEST_F(Keyboard, MenuShortcutsRunTheirCommandsAndSendNothing) {
  // What help shows is not the keyboard's business: only that F1 asks for it.
  QObject::disconnect(window->cmdHelp, &QAction::triggered, nullptr, nullptr);
  QWidget elsewhere;  // a window that holds the activation instead
  std::vector<std::pair<QAction*, QKeySequence>> shortcuts;
  for (QAction* action : window->findChildren<QAction*>()) {
    for (const QKeySequence& key : action->shortcuts()) shortcuts.emplace_back(action, key);
  }
  ASSERT_GE(shortcuts.size(), 6u);  // Ctrl+R, Ctrl+D, F1, Copy, Paste twice at least
  for (const bool active : {true, false}) {
    for (const auto& [action, key] : shortcuts) {
      SCOPED_TRACE(key.toString().toStdString() + (active ? ", window active" : ", window inactive"));
      if (window->RemoteHostDialog()) window->RemoteHostDialog()->close();
      ConnectNow();
      QWidget* target = active ? static_cast<QWidget*>(window.get()) : &elsewhere;
      target->show();
      target->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(target));
      QSignalSpy ran(action, &QAction::triggered);
      QTest::keyClick(window.get(), key[0].key(), key[0].keyboardModifiers());
      EXPECT_EQ(ran.count(), action->isEnabled() ? 1 : 0);
      EXPECT_TRUE(fake->sends.empty());
    }
  }
  // The commands did their work: Ctrl+D disconnected, Ctrl+R opened the dialog.
  ConnectNow();
  QTest::keyClick(window.get(), Qt::Key_D, Ctrl);
  EXPECT_FALSE(window->IsConnected());
  EXPECT_EQ(window->PanelText("Mode"), "Closed");
  QTest::keyClick(window.get(), Qt::Key_R, Ctrl);
  ASSERT_NE(window->RemoteHostDialog(), nullptr);
  EXPECT_TRUE(window->RemoteHostDialog()->isVisible());
}

// The Character set menu sets what typed characters become, one message a key, and
// what the host's bytes are read as from then on.
TEST_F(Keyboard, TheCharacterSetMenuChangesWhatKeysSendAndHowBytesAreRead) {
  ConnectNow();
  const struct {
    int item;  // Windows-1252, UTF-8, PC code page 437
    Bytes eAcute, euro, boxLine;
    const char* shown;  // the host's bytes 0xC3 0xA9 0xC4, read in the set
  } rows[] = {
      {0, {0xE9}, {0x80}, {}, "\u00c3\u00a9\u00c4"},
      {1, {0xC3, 0xA9}, {0xE2, 0x82, 0xAC}, {0xE2, 0x94, 0x80}, "\u00e9\ufffd"},
      {2, {0x82}, {}, {0xC4}, "\u251c\u2310\u2500"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.item);
    window->mCharset[static_cast<std::size_t>(row.item)]->trigger();
    EXPECT_TRUE(window->mCharset[static_cast<std::size_t>(row.item)]->isChecked());
    for (const auto& [text, sent] : {std::pair{QString(u'\u00e9'), row.eAcute},
                                     std::pair{QString(u'\u20ac'), row.euro},
                                     std::pair{QString(u'\u2500'), row.boxLine}}) {
      fake->sends.clear();
      Type(window.get(), {"character", static_cast<Qt::Key>(text[0].unicode()), None, text, sent});
      EXPECT_EQ(fake->sends, sent.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{sent});
    }
    fake->RaiseData({'\r', '\n', 0xC3, 0xA9, 0xC4, '\r', '\n'});
    QString shown;
    for (int c = 0; c < 3; ++c) {
      const std::u32string chars = window->Screen().CellCharacters(c, window->Terminal().State().CursorRow - 1);
      shown += QString::fromUcs4(chars.data(), static_cast<qsizetype>(chars.size()));
    }
    EXPECT_EQ(shown.trimmed(), QString::fromUtf8(row.shown));
  }
}

TEST_F(Keyboard, ACtrlReleasedInAnotherWindowDoesNotTurnLettersIntoControlBytes) {
  ConnectNow();
  // Ctrl goes down here (Ctrl+R, say) and comes up while the dialog has the keyboard.
  QTest::sendKeyEvent(QTest::Press, window.get(), Qt::Key_Control, QString(), None);
  ASSERT_TRUE(window->IsCtrlDown());
  QTest::sendKeyEvent(QTest::Click, window.get(), Qt::Key_L, "l", None);
  EXPECT_EQ(fake->sends, std::vector<Bytes>{{'l'}});
  EXPECT_FALSE(window->IsCtrlDown());
}

TEST_F(Keyboard, AKeystrokeThatCannotGoOutEndsTheConnectionVisibly) {
  ConnectNow();
  fake->state = SocketState::Closed;  // gone without an event
  QTest::keyClick(window.get(), Qt::Key_A);
  EXPECT_EQ(fake->sends.size(), 1u);
  EXPECT_EQ(window->PanelText("Status"), "10057 - Socket is not connected");
  EXPECT_FALSE(window->IsConnected());
  EXPECT_FALSE(window->IsConnecting());
  QTest::keyClick(window.get(), Qt::Key_B);
  EXPECT_EQ(fake->sends.size(), 1u);
}

// The same keys through the real socket to a server on 127.0.0.1.
struct KeyboardOnTheWire : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(host.Listen());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    RequestConnect(window, "127.0.0.1", host.Port());
    ASSERT_NE(host.Accept(window), nullptr);
  }
  LoopbackHost host;
  frmTelnet window;
};

TEST_F(KeyboardOnTheWire, TheHostReceivesExactlyTheBytesOfTheKeys) {
  QByteArray typed;
  for (const Key& k : KeyTable()) {
    Type(&window, k);
    typed.append(reinterpret_cast<const char*>(k.sent.data()), static_cast<qsizetype>(k.sent.size()));
  }
  const QByteArray wire = host.ReceivedUpToNow(window);
  ASSERT_TRUE(wire.endsWith(typed)) << wire.toHex(' ').toStdString();
  // Anything before the keys is the client's own telnet negotiation.
  const QByteArray before = wire.left(wire.size() - typed.size());
  EXPECT_TRUE(before.isEmpty() || static_cast<std::uint8_t>(before[0]) == 255) << before.toHex(' ').toStdString();
}

TEST_F(KeyboardOnTheWire, AKeyAfterTheSocketWasClosedUnderneathReportsTheError) {
  window.WinsockClient().Close();  // closed without the Disconnect steps
  QTest::keyClick(&window, Qt::Key_A);
  EXPECT_EQ(window.PanelText("Status"), "10057 - Socket is not connected");
  EXPECT_FALSE(window.IsConnected());
}

}  // namespace
