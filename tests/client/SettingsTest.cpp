// The settings file: every value read back as written, nonsense ignored value by value
// with a line each, a file that cannot be read left alone, the hosts connected to and
// the named sessions; the command line over the file; never a password in it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "CommandLine.h"
#include "EventLoop.h"
#include "Settings.h"
#include "Startup.h"
#include "StatusPanels.h"
#include "WindowRig.h"
#include "frmSessions.h"
#include "frmTCPIP.h"
#include "frmTelnet.h"

namespace {

using Key = Settings::Key;

// Presses `button` in the next message box that opens, and keeps its text.
void AnswerNextBox(QMessageBox::StandardButton button, QString* text) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, button, text] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      *text = box->text();
      box->button(button)->click();
      timer->deleteLater();
      return;
    }
  });
  timer->start();
}

struct SettingsFile : ::testing::Test {
  QTemporaryDir dir;
  QString path = dir.filePath(QStringLiteral("Brindle/brindle.ini"));
  QStringList warnings;

  std::unique_ptr<Settings> Open() {
    return std::make_unique<Settings>(path, [this](const QString& line) { warnings.append(line); });
  }
  void Write(const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  QByteArray Contents() const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

// A good value other than the default, for every key.
QVariant Another(const Settings::Entry& entry) {
  switch (entry.kind) {
    case Settings::Entry::Kind::Name:
      for (const char* name : entry.names) {
        if (QString::fromLatin1(name) != entry.fallback.toString())
          return QString::fromLatin1(name);
      }
      break;
    case Settings::Entry::Kind::Number:
      return entry.fallback.toInt() == entry.max ? entry.min : entry.max;
    case Settings::Entry::Kind::Text: return QStringLiteral("Nimbus Mono PS");
    case Settings::Entry::Kind::Flag: return !entry.fallback.toBool();
  }
  return {};
}

TEST_F(SettingsFile, EveryValueIsReadBackAsWritten) {
  {
    auto settings = Open();
    for (const Settings::Entry& entry : Settings::Entries()) {
      SCOPED_TRACE(entry.name);
      EXPECT_EQ(settings->Value(entry.key), entry.fallback) << "the default with no file";
      EXPECT_TRUE(settings->Set(entry.key, Another(entry)));
    }
    EXPECT_TRUE(settings->AddRecentHost("first.example", 23));
    EXPECT_TRUE(settings->AddRecentHost("second.example", 2323));
    EXPECT_TRUE(settings->SaveSession({"Router, lab", "192.0.2.1", 2323, Emulation::Xterm,
                                       charset::Kind::Cp437, Settings::LogChoice::Raw}));
  }
  auto again = Open();
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
  for (const Settings::Entry& entry : Settings::Entries()) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(again->Value(entry.key).toString(), Another(entry).toString());
  }
  EXPECT_EQ(again->RecentHosts(),
            (std::vector<Settings::Host>{{"second.example", 2323}, {"first.example", 23}}));
  ASSERT_EQ(again->Sessions().size(), 1u);
  EXPECT_EQ(again->Sessions()[0],
            (Settings::Session{"Router, lab", "192.0.2.1", 2323, Emulation::Xterm,
                               charset::Kind::Cp437, Settings::LogChoice::Raw}));
  // Plain lines a person can read and edit.
  const QByteArray text = Contents();
  for (const char* line :
       {"[terminal]\n", "emulation=xterm\n", "charset-classic=utf-8\n", "history=1000000\n",
        "[view]\n", "font=Nimbus Mono PS\n", "colours=dark\n", "[window]\n",
        "ask-before-closing=false\n", "1\\host=second.example\n", "1\\name=\"Router, lab\"\n",
        "1\\charset=cp437\n", "1\\log=raw\n"}) {
    EXPECT_TRUE(text.contains(line)) << line << " in\n" << text.toStdString();
  }
}

// Each kind of nonsense, in a file that also holds good values: every bad one is
// ignored with one line naming it, every good one is taken.
TEST_F(SettingsFile, NonsenseIsIgnoredValueByValueWithALineEach) {
  const struct {
    const char* line;  // in its group
    const char* group;
    Key key;
  } cases[] = {
      {"emulation=vt52", "terminal", Key::Emulation},                 // no such name
      {"charset-xterm=latin1", "terminal", Key::CharsetXterm},        // no such name
      {"charset-classic=", "terminal", Key::CharsetClassic},          // empty
      {"history=abc", "terminal", Key::History},                      // not a number
      {"keepalive=-5", "terminal", Key::Keepalive},                   // a sign
      {"font-size=1e3", "view", Key::FontSize},                       // not plain digits
      {"colours=dark, light", "view", Key::Colours},                  // a list
      {"xterm-columns=99999999999", "window", Key::XtermColumns},     // too long for a number
      {"xterm-rows=3", "window", Key::XtermRows},                     // below the range
      {"ask-before-closing=maybe", "window", Key::AskBeforeClosing},  // not a flag
      {"font=\"   \"", "view", Key::Font},                            // blank
  };
  QByteArray text;
  for (const char* group : {"terminal", "view", "window"}) {
    text += QByteArray("[") + group + "]\n";
    for (const auto& c : cases) {
      if (QByteArray(c.group) == group) text += QByteArray(c.line) + "\n";
    }
  }
  // Good values beside them, and what the file's syntax cannot say.
  text += "[terminal]\nhistory-lines-typo=5\n[window]\n";
  text +=
      "[recent-hosts]\n1\\host=good.example\n1\\port=2323\n2\\host=user:secret@bad.example\n"
      "3\\host=port.example\n3\\port=0\n4\\host=GOOD.example\nsize=4\n";
  text +=
      "[sessions]\n1\\name=ok\n1\\host=h.example\n2\\name=ok\n2\\host=dup.example\n"
      "3\\name=bad emulation\n3\\host=h.example\n3\\emulation=vt52\nsize=3\n";
  Write(text);
  auto settings = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Settings::Entry& entry = Settings::EntryOf(c.key);
    EXPECT_EQ(settings->Value(c.key), entry.fallback);
    EXPECT_EQ(warnings.filter(QString::fromLatin1(entry.name) + " is ").size(), 1)
        << warnings.join('\n').toStdString();
  }
  EXPECT_EQ(settings->RecentHosts(), (std::vector<Settings::Host>{{"good.example", 2323}}));
  ASSERT_EQ(settings->Sessions().size(), 1u);
  EXPECT_EQ(settings->Sessions()[0].host, "h.example");
  // One line for each bad value, entry and session, and no other.
  EXPECT_EQ(warnings.size(), static_cast<qsizetype>(std::size(cases)) + 3 + 2)
      << warnings.join('\n').toStdString();
  for (const QString& line : warnings) {
    EXPECT_TRUE(line.startsWith("brindle: settings file " + path + ": ")) << line.toStdString();
    EXPECT_FALSE(line.contains("secret")) << line.toStdString();
  }
  // Cases apart, a name is taken in any case.
  Write("[terminal]\nemulation=XTERM\n");
  warnings.clear();
  EXPECT_EQ(Open()->Text(Key::Emulation), "xterm");
  EXPECT_TRUE(warnings.isEmpty());
}

// A folder where the file should be, bytes that are no INI file, a value QSettings
// would decode into something else: the defaults, a line, and the file as it was,
// never written over.
TEST_F(SettingsFile, AFileThatCannotBeReadIsLeftAsItIs) {
  QDir().mkpath(path);
  auto folder = Open();
  EXPECT_EQ(warnings.size(), 1);
  EXPECT_FALSE(folder->Set(Key::Colours, "dark"));
  EXPECT_TRUE(QFileInfo(path).isDir());

  QDir(path).removeRecursively();
  QByteArray garbage;
  for (int i = 0; i < 4096; ++i) garbage.append(static_cast<char>((i * 131 + 7) & 0xff));
  for (const QByteArray& bytes :
       {garbage, QByteArray("[terminal\nemulation=xterm\n"),
        QByteArray("[terminal]\nhistory=@Variant(\\0\\0\\0\\x7f\\xff)\n"),
        QByteArray("[view]\nfont=@ByteArray(\\xff\\xfe)\nfont-size=@Variant("
                   "\\0\\0\\0\\x7f\\0\\0\\0\\x5QRect\\0\\0)\n")}) {
    SCOPED_TRACE(bytes.left(30).toStdString());
    Write(bytes);
    warnings.clear();
    auto settings = Open();
    for (const Settings::Entry& entry : Settings::Entries())
      EXPECT_EQ(settings->Value(entry.key), entry.fallback);
    EXPECT_FALSE(warnings.isEmpty());
    settings->Set(Key::Colours, "dark");
    if (settings->LastWriteFailed()) {
      EXPECT_EQ(Contents(), bytes);
    }
  }
}

TEST_F(SettingsFile, AFileThatCannotBeWrittenSaysSo) {
  // A plain file where the folder should be: not even root makes the folder there.
  Write("");
  const QString blocked = path + "/brindle.ini";
  Settings settings(blocked, [this](const QString& line) { warnings.append(line); });
  EXPECT_FALSE(settings.LastWriteFailed());
  EXPECT_FALSE(settings.Set(Key::Colours, "dark"));
  EXPECT_TRUE(settings.LastWriteFailed());
  EXPECT_EQ(settings.Text(Key::Colours), "dark") << "kept for the run";
  EXPECT_TRUE(settings.Set(Key::Colours, "nonsense") == false);
}

TEST_F(SettingsFile, RecentHostsAreNewestFirstEachOnceAtMostTwenty) {
  auto settings = Open();
  for (int i = 1; i <= 25; ++i) settings->AddRecentHost(QStringLiteral("h%1.example").arg(i), 23);
  ASSERT_EQ(settings->RecentHosts().size(), 20u);
  EXPECT_EQ(settings->RecentHosts().front().host, "h25.example");
  EXPECT_EQ(settings->RecentHosts().back().host, "h6.example");
  // Again: to the front, with the port it was reached on, and once (names in any case).
  settings->AddRecentHost("H10.example", 2323);
  EXPECT_EQ(settings->RecentHosts().size(), 20u);
  EXPECT_EQ(settings->RecentHosts().front(), (Settings::Host{"H10.example", 2323}));
  EXPECT_EQ(
      std::count_if(settings->RecentHosts().begin(), settings->RecentHosts().end(),
                    [](const Settings::Host& h) { return h.host.toLower() == "h10.example"; }),
      1);
  // Never a host that carries a user name or password, or blanks.
  for (const char* bad : {"user:secret@host.example", "@host", "two words", "", "tab\there"}) {
    EXPECT_FALSE(settings->AddRecentHost(bad, 23)) << bad;
  }
  EXPECT_FALSE(settings->AddRecentHost("port.example", 0));
  auto again = Open();
  EXPECT_EQ(again->RecentHosts(), settings->RecentHosts());
}

TEST_F(SettingsFile, SessionsAreSavedRenamedAndDeleted) {
  auto settings = Open();
  const Settings::Session one{"one",
                              "a.example",
                              23,
                              Emulation::Classic,
                              charset::Kind::Windows1252,
                              Settings::LogChoice::Off};
  Settings::Session two{
      "two", "b.example", 2323, Emulation::Xterm, charset::Kind::Utf8, Settings::LogChoice::Text};
  EXPECT_TRUE(settings->SaveSession(one));
  EXPECT_TRUE(settings->SaveSession(two));
  two.port = 4000;
  EXPECT_TRUE(settings->SaveSession(two));  // in place of the one of that name
  EXPECT_EQ(settings->Sessions().size(), 2u);
  EXPECT_FALSE(settings->RenameSession("one", "two")) << "a name is one session's";
  EXPECT_FALSE(settings->RenameSession("none", "three"));
  EXPECT_FALSE(settings->RenameSession("one", "  "));
  EXPECT_TRUE(settings->RenameSession("one", "uno"));
  EXPECT_FALSE(settings->DeleteSession("one"));
  EXPECT_TRUE(settings->DeleteSession("two"));
  EXPECT_FALSE(settings->SaveSession({"pw", "user:pw@c.example", 23}));
  auto again = Open();
  ASSERT_EQ(again->Sessions().size(), 1u);
  Settings::Session renamed = one;
  renamed.name = "uno";
  EXPECT_EQ(again->Sessions()[0], renamed);
  EXPECT_FALSE(again->FindSession("two"));
}

// The window over a settings file, as a run starts it.
struct SettingsWindow : SettingsFile, WindowRig {
  std::unique_ptr<Settings> settings;
  void Start(const QStringList& arguments) {
    settings = Open();
    const CommandLine line = ParseCommandLine(arguments);
    ASSERT_NE(line.action, CommandLine::Action::Usage) << line.error.toStdString();
    session = ApplyStartChoices(*window, settings.get(), line);
    window->show();
    ConnectAtStart(*window, line, session);
  }
  std::optional<Settings::Session> session;
};

TEST_F(SettingsWindow, TheFileIsAppliedAndTheCommandLineWinsWithoutBeingWritten) {
  const QByteArray file =
      "[terminal]\nemulation=xterm\ncharset-classic=cp437\ncharset-xterm=windows-1252\nhistory="
      "500\n"
      "keepalive=120\n[view]\nfont-size=20\ncolours=dark\n[window]\nxterm-columns=100\nxterm-rows="
      "30\n";
  Write(file);
  Start({});
  EXPECT_EQ(window->CurrentEmulation(), Emulation::Xterm);
  EXPECT_EQ(window->Xterm().Charset(), charset::Kind::Windows1252);
  EXPECT_EQ(window->KeepaliveState().Interval(), 120);
  EXPECT_EQ(window->FontPixels(), 20);
  EXPECT_EQ(window->CurrentColourScheme(), ColourScheme::Dark);
  EXPECT_EQ(window->Screen().Columns(), 100);
  EXPECT_EQ(window->Screen().Rows(), 30);
  const std::string lines(600, '\n');
  window->Xterm().Receive(reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size());
  EXPECT_EQ(window->Screen().Scrollback().Size(), 500u);

  // The options, over the same file.
  window.reset();
  const QByteArray before = Contents();
  auto owned = std::make_unique<FakeTcpClient>();
  fake = owned.get();
  window = std::make_unique<frmTelnet>(std::move(owned));
  Start({"--emulation", "classic", "--charset", "utf-8", "--history", "50", "--keepalive", "30"});
  EXPECT_EQ(window->CurrentEmulation(), Emulation::Classic);
  EXPECT_EQ(window->Terminal().Charset(), charset::Kind::Utf8);
  EXPECT_EQ(window->KeepaliveState().Interval(), 30);
  EXPECT_EQ(window->FontPixels(), 20) << "what no option names comes from the file";
  for (int i = 0; i < 80; ++i) window->Terminal().ProcessDataByte('\n');
  EXPECT_EQ(window->Screen().Scrollback().Size(), 50u);
  window.reset();
  EXPECT_EQ(Contents(), before) << "nothing of the command line written back";

  // Then a person's choice is written, and only it.
  window = std::make_unique<frmTelnet>(std::make_unique<FakeTcpClient>());
  Start({"--emulation", "classic"});
  window->mCharset[static_cast<std::size_t>(charset::Kind::Utf8)]->trigger();
  window->mColours[static_cast<std::size_t>(ColourScheme::Light)]->trigger();
  auto reread = Open();
  EXPECT_EQ(reread->Text(Key::CharsetClassic), "utf-8");
  EXPECT_EQ(reread->Text(Key::Colours), "light");
  EXPECT_EQ(reread->Text(Key::Emulation), "xterm");
}

TEST_F(SettingsWindow, AWriteThatFailsIsToldOnceInTheStatusBar) {
  Write("");
  path += "/brindle.ini";  // under a plain file
  Start({});
  window->mColours[static_cast<std::size_t>(ColourScheme::Dark)]->trigger();
  const QString told = window->PanelText("Status");
  EXPECT_TRUE(told.contains("Settings cannot be saved in " + path)) << told.toStdString();
  RequestConnect("host.example");
  window->mColours[static_cast<std::size_t>(ColourScheme::Light)]->trigger();
  EXPECT_EQ(window->PanelText("Status"), "Connecting to remote host");
}

// Hosts reached from the command line, a link or the dialog come back in the dialog's
// list, most recent first, with their ports; a user name and password never reach the
// file.
TEST_F(SettingsWindow, TheHostsConnectedToAreOfferedAndNoPasswordIsKept) {
  std::vector<char> link(std::begin("telnet://guest:Secret99@first.example:2323/"),
                         std::end("telnet://guest:Secret99@first.example:2323/"));
  HideLinkUserInfo(link.data());
  Start({QString::fromLatin1(link.data())});
  fake->RaiseConnect();
  window->ConnectToHost("second.example", 23);
  fake->RaiseConnect();
  window->ConnectToHost("user:Secret99@third.example", 23);  // typed into the dialog
  fake->RaiseConnect();
  window->ConnectToHost("never.example", 23);  // refused: not kept
  window->WinsockClient_Error(10061, "Connection refused");
  // Saved as it stands, after the link.
  window->ConnectToHost("first.example", 2323);
  fake->RaiseConnect();
  EXPECT_TRUE(window->SaveCurrentSession("first"));

  window->mSettings->trigger();
  frmTCPIP* dialog = window->RemoteHostDialog();
  ASSERT_NE(dialog, nullptr);
  QComboBox* hosts = dialog->cboRemoteAddress;
  ASSERT_EQ(hosts->count(), 2);
  EXPECT_EQ(hosts->itemText(0), "first.example");
  EXPECT_EQ(hosts->itemText(1), "second.example");
  EXPECT_EQ(dialog->txtRemoteAddress->text(), "") << "the field starts empty";
  dialog->txtPort->setText("99");
  hosts->setCurrentIndex(0);
  emit hosts->activated(0);
  EXPECT_EQ(dialog->txtRemoteAddress->text(), "first.example");
  EXPECT_EQ(dialog->txtPort->text(), "2323");
  dialog->cmdCancel->click();

  window.reset();
  const QByteArray text = Contents();
  EXPECT_FALSE(text.contains("Secret99")) << text.toStdString();
  EXPECT_FALSE(text.contains("guest")) << text.toStdString();
  EXPECT_FALSE(text.contains("never.example"));
}

// Connect > Sessions...: save what stands under a name, rename, open, delete; and
// `--session NAME` opens one.
TEST_F(SettingsWindow, SessionsAreSavedOpenedRenamedAndDeletedInTheDialog) {
  Start({});
  frmSessions empty(*window, window.get());
  EXPECT_FALSE(empty.cmdSave->isEnabled()) << "nothing to save before a connection";
  EXPECT_TRUE(empty.lblCurrent->text().contains("connect to a host first"));

  window->SetEmulation(Emulation::Xterm);
  window->ConnectToHost("lab.example", 2323);
  fake->RaiseConnect();
  window->SetCharset(charset::Kind::Cp437);
  {
    frmSessions dialog(*window, window.get());
    EXPECT_EQ(dialog.lblCurrent->text(), "Now: lab.example port 2323, xterm, cp437, no log");
    dialog.txtName->setText("Lab");
    ASSERT_TRUE(dialog.cmdSave->isEnabled());
    dialog.cmdSave->click();
    ASSERT_EQ(dialog.lstSessions->count(), 1);
    EXPECT_EQ(dialog.lblSummary->text(), "lab.example port 2323, xterm, cp437, no log");
    dialog.txtName->setText("Lab 2");
    dialog.cmdRename->click();
    EXPECT_EQ(dialog.lstSessions->currentItem()->text(), "Lab 2");
  }
  EXPECT_EQ(Open()->FindSession("Lab 2")->port, 2323);

  // Opened from another emulation and character set: the session's.
  window->mClose_Click();
  window->SetCharset(charset::Kind::Utf8);
  window->SetEmulation(Emulation::Classic);
  fake->calls.clear();
  {
    frmSessions dialog(*window, window.get());
    dialog.cmdOpen->click();
  }
  EXPECT_EQ(window->RemoteIPAd, "lab.example");
  EXPECT_EQ(window->RemotePort, 2323);
  EXPECT_EQ(window->CurrentEmulation(), Emulation::Xterm);
  EXPECT_EQ(window->Xterm().Charset(), charset::Kind::Cp437);
  EXPECT_EQ(std::count(fake->calls.begin(), fake->calls.end(), "Connect"), 1);

  for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    QString asked;
    AnswerNextBox(answer, &asked);
    frmSessions dialog(*window, window.get());
    dialog.cmdDelete->click();
    EXPECT_EQ(asked, "Delete the session \"Lab 2\"?");
  }
  EXPECT_TRUE(window->SessionNames().isEmpty());
  EXPECT_TRUE(Open()->Sessions().empty());
}

TEST_F(SettingsWindow, ASessionNamedOnTheCommandLineConnectsAsItSays) {
  {
    auto settings = Open();
    settings->SaveSession({"bbs", "bbs.example", 2323, Emulation::Xterm, charset::Kind::Cp437,
                           Settings::LogChoice::Off});
  }
  Start({"--session", "bbs", "--charset", "utf-8"});
  EXPECT_EQ(window->RemoteIPAd, "bbs.example");
  EXPECT_EQ(window->RemotePort, 2323);
  EXPECT_EQ(window->CurrentEmulation(), Emulation::Xterm);
  EXPECT_EQ(window->Xterm().Charset(), charset::Kind::Utf8) << "the option over the session";
  const CommandLine both = ParseCommandLine({"--session", "bbs", "host.example"});
  EXPECT_EQ(both.action, CommandLine::Action::Usage);
  EXPECT_EQ(ParseCommandLine({"--session="}).error, "--session needs the name of a saved session");
}

}  // namespace
