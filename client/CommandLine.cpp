#include "CommandLine.h"

#include "AboutSettings.h"
#include "PortNumber.h"

CommandLine ParseCommandLine(const QStringList& arguments) {
  CommandLine line;
  QStringList positional;
  for (const QString& argument : arguments) {
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      line.action = CommandLine::Action::ShowHelp;
      return line;
    }
    if (argument == QLatin1String("--version")) {
      line.action = CommandLine::Action::ShowVersion;
      return line;
    }
  }
  for (const QString& argument : arguments) {
    // No host name begins with a dash; taking one as a host would hide a mistyped option.
    if (argument.startsWith(u'-')) {
      line.action = CommandLine::Action::Usage;
      line.error = QStringLiteral("unknown option %1").arg(argument);
      return line;
    }
    positional.append(argument);
  }
  if (positional.isEmpty()) return line;
  line.action = CommandLine::Action::Usage;
  if (positional.size() > 2) {
    line.error = QStringLiteral("too many arguments");
    return line;
  }
  if (positional[0].isEmpty()) {
    line.error = QStringLiteral("the host name is empty");
    return line;
  }
  if (positional.size() == 2) {
    const std::optional<std::int32_t> port = ReadPort(positional[1]);
    if (!port) {
      line.error = QStringLiteral("\"%1\" is not a port number from 1 to 65535").arg(positional[1]);
      return line;
    }
    line.port = *port;
  }
  line.action = CommandLine::Action::Connect;
  line.host = positional[0].toStdString();
  return line;
}

QString UsageText() { return QStringLiteral("Usage: brindle [HOST [PORT]]\n"); }

QString HelpText() {
  return UsageText() + QStringLiteral(
                           "A telnet client with an 80 by 25 VT100 terminal in a window.\n"
                           "\n"
                           "  HOST       connect at once to this host name or IP address\n"
                           "  PORT       the port to connect to, 1 to 65535 (default 23)\n"
                           "  --help     show this help and exit\n"
                           "  --version  show the version and exit\n"
                           "\n"
                           "Without HOST the window opens unconnected; Ctrl+R opens the Remote "
                           "host dialog.\n");
}

QString VersionText() {
  return QStringLiteral("Brindle %1\n").arg(QLatin1String(about::Version));
}
