// `brindle [HOST [PORT]]`: what each argument list asks for, and the connection the
// main window then makes, through the same steps as the Remote host dialog's Connect.
#include <gtest/gtest.h>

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
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments.join(u'|').toStdString());
    const CommandLine line = ParseCommandLine(row.arguments);
    EXPECT_EQ(line.action, row.action);
    EXPECT_TRUE(line.error.contains(QString::fromUtf8(row.error))) << line.error.toStdString();
    if (row.action != Action::Connect) continue;

    WindowRig rig;
    ConnectToHost(*rig.window, line.host, line.port);
    EXPECT_EQ(rig.fake->remoteHost, row.host);
    EXPECT_EQ(rig.fake->remotePort, row.port);
    EXPECT_EQ(rig.fake->calls.back(), "Connect");
    EXPECT_EQ(rig.window->RemoteIPAd, row.host);
    EXPECT_EQ(rig.window->RemotePort, row.port);  // what the dialog shows when opened next
    EXPECT_EQ(rig.window->PanelText("Status"), "Connecting to remote host");
  }
}

}  // namespace
