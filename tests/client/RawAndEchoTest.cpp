// Raw connections, local echo and line editing in the window, against scripted hosts:
// what goes on the wire and what the screen shows for the same typing; and byte 255,
// typed and pasted, on the wire in each character set.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <iterator>
#include <QMenu>
#include <optional>
#include <string>

#include "SessionLog.h"
#include "TerminalView.h"
#include "WindowRig.h"
#include "frmTelnet.h"

namespace {

using Sends = std::vector<ByteString>;
constexpr std::uint8_t IAC = 255, WILL = 251, WONT = 252, DONT = 254, ECHO = 1;

ByteString B(std::string_view text) {
  ByteString bytes;
  AppendText(bytes, text);
  return bytes;
}

ByteString Cat(ByteString a, const ByteString& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Session : WindowRig {
  void Connect(ConnectionType type, Emulation emulation) {
    window->SetEmulation(emulation);
    window->Connection = type;
    ConnectNow();
  }
  void Key(Qt::Key key, const QString& text) {
    QTest::sendKeyEvent(QTest::Click, window.get(), key, text, Qt::NoModifier);
  }
  void Type(const std::string& text) {
    for (const char c : text) Key(static_cast<Qt::Key>(Qt::Key_A + (c - 'a')), QString(QChar(c)));
  }
  void Enter() { Key(Qt::Key_Return, QStringLiteral("\r")); }
  std::string Row(int row) const { return window->View()->RowText(row).trimmed().toStdString(); }
};

struct RawAndEcho : ::testing::Test, Session {};

// The same typing against each host: "ab", Backspace, "c", Enter; then the host's
// `later`; then "xy", Enter.
TEST(RawAndEchoHosts, WhatIsSentAndShownAgainstEachHost) {
  const ByteString ready = B("ready\r\n");
  const ByteString willEcho = {IAC, WILL, ECHO};
  const struct {
    const char* name;
    ConnectionType type;
    Emulation emulation;
    std::optional<InputMode> echo;
    std::optional<InputMode> lines;
    ByteString greeting;
    ByteString later;
    Sends sends;
    std::vector<std::string> shown;  // rows 0 to 2
  } rows[] = {
      {"classic telnet, no negotiation: no echo, each key at once", ConnectionType::Telnet,
       Emulation::Classic, {}, {}, ready, {},
       {B("a"), B("b"), {8}, B("c"), B("\r\n"), B("x"), B("y"), B("\r\n")}, {"ready", "", ""}},
      {"raw, classic: echoed, edited, sent a line at a time", ConnectionType::Raw,
       Emulation::Classic, {}, {}, B("220 ready\r\n"), {}, {B("ac\r\n"), B("xy\r\n")},
       {"220 ready", "ac", "xy"}},
      {"raw, xterm: the same", ConnectionType::Raw, Emulation::Xterm, {}, {}, B("220 ready\r\n"),
       {}, {B("ac\r\n"), B("xy\r\n")}, {"220 ready", "ac", "xy"}},
      {"raw: the host's WILL ECHO is data, and changes nothing", ConnectionType::Raw,
       Emulation::Classic, {}, {}, ready, willEcho, {B("ac\r\n"), B("xy\r\n")},
       {"ready", "ac", "\u00ff\u00fb\u263axy"}},
      {"xterm telnet: edited here until the host says WILL ECHO, then each key at once",
       ConnectionType::Telnet, Emulation::Xterm, {}, {}, ready, willEcho,
       {B("ac\r\n"), B("x"), B("y"), {13, 0}}, {"ready", "ac", ""}},
      {"classic telnet, Auto: the host says WONT ECHO", ConnectionType::Telnet, Emulation::Classic,
       InputMode::Auto, InputMode::Auto, Cat({IAC, WONT, ECHO}, ready), {},
       {{IAC, DONT, ECHO}, B("ac\r\n"), B("xy\r\n")}, {"ready", "ac", "xy"}},
      {"classic telnet, Auto: WILL ECHO later", ConnectionType::Telnet, Emulation::Classic,
       InputMode::Auto, InputMode::Auto, ready, willEcho,
       {B("ac\r\n"), B("x"), B("y"), B("\r\n")}, {"ready", "ac", ""}},
      {"echo on whatever the host does, no line editing", ConnectionType::Telnet,
       Emulation::Classic, InputMode::On, InputMode::Off, ready, willEcho,
       {B("a"), B("b"), {8}, B("c"), B("\r\n"), B("x"), B("y"), B("\r\n")}, {"ready", "ac", "xy"}},
      {"raw, line editing with no echo", ConnectionType::Raw, Emulation::Classic, InputMode::Off,
       InputMode::On, ready, {}, {B("ac\r\n"), B("xy\r\n")}, {"ready", "", ""}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Session s;
    if (row.echo) s.window->SetLocalEcho(*row.echo);
    if (row.lines) s.window->SetLineEditing(*row.lines);
    s.Connect(row.type, row.emulation);
    EXPECT_EQ(s.window->Engine().IsRaw(), row.type == ConnectionType::Raw);
    s.fake->RaiseData(row.greeting);
    s.Type("ab");
    s.Key(Qt::Key_Backspace, QStringLiteral("\b"));
    s.Type("c");
    s.Enter();
    s.fake->RaiseData(row.later);
    s.Type("xy");
    s.Enter();
    EXPECT_EQ(s.fake->sends, row.sends);
    EXPECT_EQ((std::vector<std::string>{s.Row(0), s.Row(1), s.Row(2)}), row.shown);
  }
}

// A line begun while the host did not echo goes out as it is once the host starts to.
TEST_F(RawAndEcho, ALineBegunGoesOutWhenTheHostStartsEchoing) {
  Connect(ConnectionType::Telnet, Emulation::Xterm);
  Type("ab");
  EXPECT_TRUE(fake->sends.empty());
  EXPECT_EQ(Row(0), "ab");
  fake->RaiseData({IAC, WILL, ECHO});
  EXPECT_EQ(fake->sends, Sends{B("ab")});
  EXPECT_FALSE(window->LineEditingOn());
  EXPECT_FALSE(window->LocalEchoOn());
}

// The menus tick the mode in force: each Off for classic telnet, Auto elsewhere, and a
// choice from then on.
TEST_F(RawAndEcho, TheTerminalMenuShowsAndSetsTheModes) {
  const auto ticked = [](const std::array<QAction*, 3>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i]->isChecked()) return static_cast<InputMode>(i);
    }
    return InputMode::Auto;
  };
  EXPECT_EQ(ticked(window->mLocalEcho), InputMode::Off);
  EXPECT_EQ(ticked(window->mLineEditing), InputMode::Off);
  window->SetEmulation(Emulation::Xterm);
  EXPECT_EQ(ticked(window->mLocalEcho), InputMode::Auto);
  window->SetEmulation(Emulation::Classic);
  window->Connection = ConnectionType::Raw;
  ConnectNow();
  EXPECT_EQ(ticked(window->mLineEditing), InputMode::Auto);
  EXPECT_TRUE(window->LineEditingOn());
  window->mLineEditing[static_cast<std::size_t>(InputMode::Off)]->trigger();
  window->mLocalEcho[static_cast<std::size_t>(InputMode::On)]->trigger();
  EXPECT_EQ(window->LineEditingMode(), InputMode::Off);
  EXPECT_EQ(ticked(window->mLocalEcho), InputMode::On);
  Type("q");
  EXPECT_EQ(fake->sends, Sends{B("q")});
  EXPECT_EQ(Row(0), "q");
}

// A raw connection has no telnet: nothing offered, nothing answered, no Send menu, and
// the host's 255 is a character.
TEST_F(RawAndEcho, ARawConnectionSpeaksNoTelnet) {
  window->Connection = ConnectionType::Raw;
  RequestConnect("service.test", 6379);
  fake->RaiseConnect();
  EXPECT_TRUE(fake->sends.empty());
  EXPECT_FALSE(window->mSend->menuAction()->isEnabled());
  fake->RaiseData({IAC, 253, 24, 'o', 'k', IAC, IAC});
  EXPECT_TRUE(fake->sends.empty());
  EXPECT_EQ(Row(0), "\u00ff\u00fd\u2191ok\u00ff\u00ff");
  window->SendTelnetCommand(241);
  EXPECT_TRUE(fake->sends.empty());
  // Reconnect keeps the type; a telnet connection after it has telnet again.
  window->mReconnect->trigger();
  fake->RaiseConnect();
  EXPECT_TRUE(window->Engine().IsRaw());
  EXPECT_TRUE(fake->sends.empty());
  window->Connection = ConnectionType::Telnet;
  window->ConnectToHost("host.test", 23);
  fake->sends.clear();
  fake->RaiseConnect();
  EXPECT_EQ(fake->sends.size(), 1u);  // the offer
  EXPECT_TRUE(window->mSend->menuAction()->isEnabled());
}

// The local echo is drawn as if the host had echoed it: the text log has it, the raw
// log, which holds what the host sent, has not. In either emulation: the text log hears
// what the screen prints, the host's and the echo.
TEST_F(RawAndEcho, TheTextLogHasTheEchoAndTheRawLogHasNot) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const Emulation emulation : {Emulation::Classic, Emulation::Xterm}) {
    for (const SessionLog::Kind kind : {SessionLog::Kind::Text, SessionLog::Kind::Raw}) {
      const bool raw = kind == SessionLog::Kind::Raw;
      SCOPED_TRACE(std::string(EmulationName(emulation)) + (raw ? " raw log" : " text log"));
      const std::string path =
          dir.filePath(QString::fromStdString(std::string(EmulationName(emulation))) +
                       (raw ? "-raw.log" : "-text.log"))
              .toStdString();
      std::string reason;
      window->StartLog(SessionLog::Open(path, kind, false, &reason));
      ASSERT_NE(window->Log(), nullptr) << reason;
      window->mClose_Click();
      Connect(ConnectionType::Raw, emulation);
      fake->RaiseData(B("220 hi\r\n"));
      Type("ab");
      Enter();
      window->StopLog();
      // The log's writer thread finishes on its own: the file is read until it is whole.
      const auto read = [&path] {
        std::ifstream in(path, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      };
      const auto whole = [&] { return read().find("log stopped") != std::string::npos; };
      if (raw) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return read() == "220 hi\r\n"; }, 30000)) << read();
      } else {
        EXPECT_TRUE(QTest::qWaitFor(whole, 30000)) << read();
        EXPECT_NE(read().find("220 hi\r\nab\r\n"), std::string::npos) << read();
      }
    }
  }
}

// The byte 255 of each character set, typed and pasted: doubled on a telnet connection,
// as it is on a raw one. UTF-8 has no such byte: the character goes in two.
TEST_F(RawAndEcho, Byte255TypedAndPastedInEachCharacterSet) {
  const struct {
    charset::Kind kind;
    char16_t ch;
    ByteString bytes;  // the character in the set
  } sets[] = {
      {charset::Kind::Windows1252, u'\u00ff', {255}},
      {charset::Kind::Cp437, u'\u00a0', {255}},
      {charset::Kind::Utf8, u'\u00ff', {0xC3, 0xBF}},
  };
  for (const Emulation emulation : {Emulation::Classic, Emulation::Xterm}) {
    for (const ConnectionType type : {ConnectionType::Telnet, ConnectionType::Raw}) {
      for (const auto& set : sets) {
        SCOPED_TRACE(std::string(EmulationName(emulation)) +
                     (type == ConnectionType::Raw ? " raw " : " telnet ") +
                     std::string(charset::Name(set.kind)));
        window->mClose_Click();
        window->SetLocalEcho(InputMode::Off);
        window->SetLineEditing(InputMode::Off);
        Connect(type, emulation);
        window->SetCharset(set.kind);
        ByteString wire = set.bytes;
        if (type == ConnectionType::Telnet && wire == ByteString{255}) wire = {255, 255};
        Key(static_cast<Qt::Key>(set.ch), QString(QChar(set.ch)));
        EXPECT_EQ(fake->sends, Sends{wire});
        fake->sends.clear();
        window->PasteText(QStringLiteral("x") + QChar(set.ch) + QStringLiteral("yz"));
        EXPECT_EQ(fake->sends, Sends{Cat(Cat(B("x"), wire), B("yz"))});
      }
    }
  }
}

}  // namespace
