// `brindle [HOST [PORT] | telnet://HOST[:PORT]]`: what each argument list asks for,
// and the connection the main window then makes, through the same steps as the Remote
// host dialog's Connect.
#include <gtest/gtest.h>

#include <cstring>

#include "CommandLine.h"
#include "WindowRig.h"
#include "frmTCPIP.h"
#include "frmTelnet.h"

namespace {

using Action = CommandLine::Action;

struct Row {
  QStringList arguments;
  Action action;
  std::string host = {};
  std::int32_t port = 23;
  const char* error = "";  // a part of the message before the usage line
  int history = History::DefaultLimit;
};

TEST(CommandLine, EachArgumentListConnectsOrIsRefused) {
  const std::vector<Row> rows = {
      {{}, Action::Start},
      {{"localhost"}, Action::Connect, "localhost", 23},
      {{"localhost", "2323"}, Action::Connect, "localhost", 2323},
      {{"192.0.2.1", "1"}, Action::Connect, "192.0.2.1", 1},
      {{"host.example", "65535"}, Action::Connect, "host.example", 65535},
      {{"host.example", "023"}, Action::Connect, "host.example", 23},
      {{"::1", "40000"}, Action::Connect, "::1", 40000},
      {{"host", "0"}, Action::Usage, {}, 23, "\"0\" is not a port number from 1 to 65535"},
      {{"host", "65536"}, Action::Usage, {}, 23, "\"65536\" is not a port"},
      {{"host", "99999999999"}, Action::Usage, {}, 23, "is not a port"},
      {{"host", "23x"}, Action::Usage, {}, 23, "is not a port"},
      {{"host", " 23"}, Action::Usage, {}, 23, "is not a port"},
      {{"host", ""}, Action::Usage, {}, 23, "\"\" is not a port"},
      {{"host", "-1"}, Action::Usage, {}, 23, "unknown option -1"},
      {{"host", "23", "extra"}, Action::Usage, {}, 23, "too many arguments"},
      {{""}, Action::Usage, {}, 23, "the host name is empty"},
      {{"-x"}, Action::Usage, {}, 23, "unknown option -x"},
      {{"--port=23", "host"}, Action::Usage, {}, 23, "unknown option --port=23"},
      {{"--help"}, Action::ShowHelp},
      {{"-h"}, Action::ShowHelp},
      {{"host", "0", "--help"}, Action::ShowHelp},
      {{"--version"}, Action::ShowVersion},
      // Links, as a browser or a file manager passes them.
      {{"telnet://bbs.example.org"}, Action::Connect, "bbs.example.org", 23},
      {{"telnet://127.0.0.1:2323"}, Action::Connect, "127.0.0.1", 2323},
      {{"telnet://127.0.0.1:2323/"}, Action::Connect, "127.0.0.1", 2323},
      {{"TELNET://Host.Example:65535"}, Action::Connect, "Host.Example", 65535},
      {{"telnet://host:"}, Action::Connect, "host", 23},
      {{"telnet://[::1]:2323"}, Action::Connect, "::1", 2323},
      {{"telnet://[fe80::1%25eth0]/"}, Action::Connect, "fe80::1%eth0", 23},
      {{"telnet://my%2Dhost"}, Action::Connect, "my-host", 23},
      {{"telnet://guest@host:2323"}, Action::Connect, "host", 2323},
      {{"telnet://guest:pass@word@host:2323/"}, Action::Connect, "host", 2323},
      {{"telnet://guest:secret@[::1]"}, Action::Connect, "::1", 23},
      {{"telnet://"}, Action::Usage, {}, 23, "the telnet link has no host"},
      {{"telnet:///"}, Action::Usage, {}, 23, "has no host"},
      {{"telnet://guest:secret@"}, Action::Usage, {}, 23, "has no host"},
      {{"telnet://:2323"}, Action::Usage, {}, 23, "has no host"},
      {{"telnet://[]:2323"}, Action::Usage, {}, 23, "has no host"},
      {{"telnet:host"}, Action::Usage, {}, 23, "begins with telnet://"},
      {{"telnet://host:0"}, Action::Usage, {}, 23, "port in the telnet link is not a number from 1 to 65535"},
      {{"telnet://host:65536"}, Action::Usage, {}, 23, "port in the telnet link is not"},
      {{"telnet://host:23x/"}, Action::Usage, {}, 23, "port in the telnet link is not"},
      {{"telnet://host:-1"}, Action::Usage, {}, 23, "port in the telnet link is not"},
      {{"telnet://host/path"}, Action::Usage, {}, 23, "only \"/\" may follow"},
      {{"telnet://host//"}, Action::Usage, {}, 23, "only \"/\" may follow"},
      {{"telnet://host?x=1"}, Action::Usage, {}, 23, "only \"/\" may follow"},
      {{"telnet://host#top"}, Action::Usage, {}, 23, "only \"/\" may follow"},
      {{"telnet://::1:2323"}, Action::Usage, {}, 23, "goes in brackets"},
      {{"telnet://[::1:2323"}, Action::Usage, {}, 23, "lacks its closing ]"},
      {{"telnet://[::1]2323"}, Action::Usage, {}, 23, "only a port may follow ]"},
      {{"telnet://host", "2323"}, Action::Usage, {}, 23, "a telnet link stands alone"},
      {{"host", "telnet://host"}, Action::Usage, {}, 23, "a telnet link stands alone"},
      {{"ssh://host"}, Action::Usage, {}, 23, "ssh: links are not telnet links"},
      {{"http://host/", "23"}, Action::Usage, {}, 23, "http: links are not telnet links"},
      {{"host", "a:b@c://"}, Action::Usage, {}, 23, "only telnet:// links are understood"},
      // What no host holds is refused at once, not by the name lookup later.
      {{"telnet://b%C3%BCcher.example"}, Action::Connect, "b\u00FCcher.example", 23},
      {{"telnet://secret%00word"}, Action::Usage, {}, 23, "a character no host name has"},
      {{"telnet://secret%0Aword"}, Action::Usage, {}, 23, "a character no host name has"},
      {{"telnet://secret word"}, Action::Usage, {}, 23, "a character no host name has"},
      {{"telnet://secret%20word:23"}, Action::Usage, {}, 23, "a character no host name has"},
      {{"telnet://secret%C2%A0word"}, Action::Usage, {}, 23, "a character no host name has"},
      {{"telnet://secret%7Fword"}, Action::Usage, {}, 23, "a character no host name has"},
      {{"telnet://secret%2Fword/"}, Action::Usage, {}, 23, "a character no host name has"},
      {{"telnet://secret%3Aword"}, Action::Usage, {}, 23, "a character no host name has"},
      {{"telnet://[::1%2F]"}, Action::Usage, {}, 23, "a character no host name has"},
      {{"telnet://[::1 ]"}, Action::Usage, {}, 23, "a character no host name has"},
      {{"telnet://secret%zzword"}, Action::Usage, {}, 23, "a \"%\" that is not an escape"},
      {{"telnet://secret%4"}, Action::Usage, {}, 23, "a \"%\" that is not an escape"},
      {{"telnet://secret%"}, Action::Usage, {}, 23, "a \"%\" that is not an escape"},
      {{"telnet://secret%FFword"}, Action::Usage, {}, 23, "is not UTF-8 text"},
      // Lines of history, before or after the host, as one argument or two.
      {{"--history", "500", "host"}, Action::Connect, "host", 23, "", 500},
      {{"host", "2323", "--history=0"}, Action::Connect, "host", 2323, "", 0},
      {{"--history", "1000000"}, Action::Start, {}, 23, "", 1000000},
      {{"--history"}, Action::Usage, {}, 23, "--history needs a number of lines"},
      {{"--history", "-5", "host"}, Action::Usage, {}, 23, "--history takes a number of lines from 0 to 1000000"},
      {{"--history=1000001"}, Action::Usage, {}, 23, "from 0 to 1000000"},
      {{"--history=", "host"}, Action::Usage, {}, 23, "from 0 to 1000000"},
      {{"--history", "1e3", "host"}, Action::Usage, {}, 23, "from 0 to 1000000"},
      {{"--history", "99999999999999"}, Action::Usage, {}, 23, "from 0 to 1000000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments.join(u'|').toStdString());
    const CommandLine line = ParseCommandLine(row.arguments);
    EXPECT_EQ(line.charset, std::nullopt);
    EXPECT_EQ(line.action, row.action);
    EXPECT_TRUE(line.error.contains(QString::fromUtf8(row.error))) << line.error.toStdString();
    if (row.action != Action::Usage) {
      EXPECT_EQ(line.historyLines, row.history);
    }
    // Whatever else is wrong, a message never repeats what may be a password.
    for (const char* secret : {"secret", "pass", "word"}) {
      EXPECT_FALSE(line.error.contains(QLatin1String(secret))) << line.error.toStdString();
    }
    if (row.action != Action::Connect) continue;

    WindowRig rig;
    rig.window->ConnectToHost(line.host, line.port);
    EXPECT_EQ(rig.fake->remoteHost, row.host);
    EXPECT_EQ(rig.fake->remotePort, row.port);
    EXPECT_EQ(rig.fake->calls.back(), "Connect");
    EXPECT_EQ(rig.window->RemoteIPAd, row.host);
    EXPECT_EQ(rig.window->RemotePort, row.port);  // what the dialog shows when opened next
    EXPECT_EQ(rig.window->PanelText("Status"), "Connecting to remote host");
  }
}

TEST(CommandLine, CharsetTakesOneOfThreeNames) {
  using charset::Kind;
  const struct {
    QStringList arguments;
    Action action;
    std::optional<Kind> charset;
    const char* error;
  } rows[] = {
      {{"--charset", "utf-8", "host"}, Action::Connect, Kind::Utf8, ""},
      {{"host", "--charset", "cp437"}, Action::Connect, Kind::Cp437, ""},
      {{"--charset", "Windows-1252"}, Action::Start, Kind::Windows1252, ""},
      {{"--charset", "UTF-8", "telnet://host:2323"}, Action::Connect, Kind::Utf8, ""},
      {{"--charset", "latin1", "host"}, Action::Usage, std::nullopt, "unknown character set \"latin1\""},
      {{"--charset", ""}, Action::Usage, std::nullopt, "unknown character set \"\""},
      {{"host", "--charset"}, Action::Usage, std::nullopt, "--charset needs a name"},
      {{"--charset=cp437", "host"}, Action::Connect, Kind::Cp437, ""},
      {{"--charset=", "host"}, Action::Usage, std::nullopt, "unknown character set \"\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments.join(u'|').toStdString());
    const CommandLine line = ParseCommandLine(row.arguments);
    EXPECT_EQ(line.action, row.action);
    EXPECT_EQ(line.charset, row.charset);
    EXPECT_TRUE(line.error.contains(QString::fromUtf8(row.error))) << line.error.toStdString();
  }
}

// --log FILE, --log-raw and --keepalive SECONDS, anywhere among the arguments.
TEST(CommandLine, LogAndKeepaliveOptions) {
  const struct {
    QStringList arguments;
    Action action;
    const char* logPath;
    bool logRaw;
    int keepalive;
    const char* error;
  } rows[] = {
      {{"--log", "s.log", "host"}, Action::Connect, "s.log", false, 0, ""},
      {{"host", "2323", "--log", "s.log", "--log-raw"}, Action::Connect, "s.log", true, 0, ""},
      {{"--log-raw", "--log", "s.log"}, Action::Start, "s.log", true, 0, ""},
      {{"--log", "-named-so.log", "host"}, Action::Connect, "-named-so.log", false, 0, ""},
      {{"--keepalive", "30", "host"}, Action::Connect, "", false, 30, ""},
      {{"host", "--keepalive", "3600", "--log", "k.log"}, Action::Connect, "k.log", false, 3600, ""},
      {{"--log"}, Action::Usage, "", false, 0, "--log needs the name of a file"},
      {{"--log", "", "host"}, Action::Usage, "", false, 0, "the name of the log file is empty"},
      {{"--log-raw", "host"}, Action::Usage, "", false, 0, "--log-raw goes with --log FILE"},
      {{"host", "--keepalive"}, Action::Usage, "", false, 0, "--keepalive needs a number of seconds"},
      {{"--keepalive", "0"}, Action::Usage, "", false, 0, "\"0\" is not a number of seconds from 1 to 3600"},
      {{"--keepalive", "3601"}, Action::Usage, "", false, 0, "is not a number of seconds"},
      {{"--keepalive", "-5"}, Action::Usage, "", false, 0, "is not a number of seconds"},
      {{"--keepalive", " 30"}, Action::Usage, "", false, 0, "is not a number of seconds"},
      {{"--log=s.log", "--keepalive=45", "host"}, Action::Connect, "s.log", false, 45, ""},
      {{"--log=", "host"}, Action::Usage, "", false, 0, "the name of the log file is empty"},
      {{"--log-raw=yes", "--log", "s.log"}, Action::Usage, "", false, 0, "unknown option --log-raw=yes"},
      {{"--keepalive", "99999999999"}, Action::Usage, "", false, 0, "is not a number of seconds"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments.join(u'|').toStdString());
    const CommandLine line = ParseCommandLine(row.arguments);
    EXPECT_EQ(line.action, row.action);
    EXPECT_TRUE(line.error.contains(QString::fromUtf8(row.error))) << line.error.toStdString();
    if (row.action == Action::Usage) continue;
    EXPECT_EQ(line.logPath, row.logPath);
    EXPECT_EQ(line.logRaw, row.logRaw);
    EXPECT_EQ(line.keepalive, row.keepalive);
  }
}

// --raw, --local-echo MODE and --line-mode MODE; a telnet link is telnet whatever.
TEST(CommandLine, RawConnectionsAndInputModes) {
  const struct {
    QStringList arguments;
    Action action;
    ConnectionType connection;
    std::optional<InputMode> echo;
    std::optional<InputMode> lines;
    const char* error;
  } rows[] = {
      {{"--raw", "127.0.0.1", "8000"}, Action::Connect, ConnectionType::Raw, {}, {}, ""},
      {{"--raw"}, Action::Start, ConnectionType::Raw, {}, {}, ""},
      {{"host"}, Action::Connect, ConnectionType::Telnet, {}, {}, ""},
      {{"--local-echo", "on", "--line-mode=OFF", "host"}, Action::Connect, ConnectionType::Telnet,
       InputMode::On, InputMode::Off, ""},
      {{"--line-mode", "auto"}, Action::Start, ConnectionType::Telnet, {}, InputMode::Auto, ""},
      {{"--raw", "telnet://host:25"}, Action::Usage, ConnectionType::Raw, {}, {},
       "--raw takes HOST PORT"},
      {{"--local-echo", "yes"}, Action::Usage, ConnectionType::Telnet, {}, {},
       "--local-echo takes auto, on or off"},
      {{"--line-mode"}, Action::Usage, ConnectionType::Telnet, {}, {},
       "--line-mode needs auto, on or off"},
      {{"--raw=yes", "host"}, Action::Usage, ConnectionType::Telnet, {}, {},
       "unknown option --raw=yes"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments.join(u'|').toStdString());
    const CommandLine line = ParseCommandLine(row.arguments);
    EXPECT_EQ(line.action, row.action);
    EXPECT_TRUE(line.error.contains(QString::fromUtf8(row.error))) << line.error.toStdString();
    if (row.action == Action::Usage) continue;
    EXPECT_EQ(line.connection, row.connection);
    EXPECT_EQ(line.localEcho, row.echo);
    EXPECT_EQ(line.lineMode, row.lines);
  }
}

// The program's own copy of its arguments, which /proc and `ps` show, loses the user
// name and password of a link; it still reads as the same link, and the bytes freed
// at its end are cleared rather than left holding the password's tail.
TEST(CommandLine, LinkUserInfoLeavesTheArguments) {
  struct Case {
    const char* argument;
    const char* after;
  };
  const Case cases[] = {
      {"telnet://guest:secret@host:2323/", "telnet://host:2323/"},
      {"TELNET://guest@[::1]", "TELNET://[::1]"},
      {"telnet://a@b:secret@host", "telnet://host"},
      {"telnet://host:23", "telnet://host:23"},
      {"telnet://host/a@b", "telnet://host/a@b"},
      {"host@example", "host@example"},
      {"ssh://guest:secret@host", "ssh://guest:secret@host"},
      {"telnet://guest:secret@", "telnet://"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    std::string buffer(c.argument);
    const std::size_t size = buffer.size();
    HideLinkUserInfo(buffer.data());
    EXPECT_STREQ(buffer.c_str(), c.after);
    ASSERT_EQ(buffer.size(), size);
    for (std::size_t i = std::strlen(c.after); i < size; ++i) EXPECT_EQ(buffer[i], '\0') << i;
    const CommandLine before = ParseCommandLine({QString::fromUtf8(c.argument)});
    const CommandLine hidden = ParseCommandLine({QString::fromUtf8(buffer.c_str())});
    EXPECT_EQ(hidden.action, before.action);
    EXPECT_EQ(hidden.host, before.host);
    EXPECT_EQ(hidden.port, before.port);
  }
}

}  // namespace
