#include "CommandLine.h"

#include <QByteArray>
#include <cstring>
#include <optional>

#include <strings.h>  // strncasecmp

#include "AboutSettings.h"
#include "PortNumber.h"

namespace {
constexpr char kLinkPrefix[] = "telnet://";
constexpr int kLinkPrefixSize = sizeof kLinkPrefix - 1;

// Browsers and file managers hand a telnet: link over whole (`Exec=brindle %u`).
bool IsTelnetLink(const QString& argument) {
  return argument.startsWith(QLatin1String("telnet:"), Qt::CaseInsensitive);
}

// Any other link: a scheme name, then "://". A host name never holds "://".
std::optional<QString> OtherScheme(const QString& argument) {
  const qsizetype end = argument.indexOf(QLatin1String("://"));
  if (end < 0) return std::nullopt;
  const QString scheme = argument.left(end);
  // Named only when it is a scheme name, so that nothing else of the link is repeated.
  bool plain = !scheme.isEmpty() && scheme[0].isLetter() && scheme[0].unicode() < 128;
  for (const QChar ch : scheme) {
    plain = plain && ch.unicode() < 128 &&
            (ch.isLetterOrNumber() || ch == u'+' || ch == u'-' || ch == u'.');
  }
  return plain ? scheme : QString();
}

// Where the authority (user information, host and port) of a link ends.
qsizetype AuthorityEnd(const QString& link, qsizetype from) {
  qsizetype end = link.size();
  for (const char stop : {'/', '?', '#'}) {
    const qsizetype at = link.indexOf(QLatin1Char(stop), from);
    if (at >= 0 && at < end) end = at;
  }
  return end;
}

// telnet://[USER[:PASSWORD]@]HOST[:PORT][/]. The user name and password are dropped
// unread: the program logs in through the terminal, and they must not end up in a
// message. No message repeats any part of the link for the same reason: in a link
// without "@", what was meant as a password reads as a host or a port.
void ReadTelnetLink(const QString& link, CommandLine& line) {
  line.action = CommandLine::Action::Usage;
  if (!link.startsWith(QLatin1String(kLinkPrefix), Qt::CaseInsensitive)) {
    line.error = QStringLiteral("a telnet link begins with telnet://");
    return;
  }
  const qsizetype end = AuthorityEnd(link, kLinkPrefixSize);
  const QString rest = link.mid(end);
  if (!rest.isEmpty() && rest != QLatin1String("/")) {
    line.error = QStringLiteral("only \"/\" may follow the host and port in a telnet link");
    return;
  }
  QString authority = link.mid(kLinkPrefixSize, end - kLinkPrefixSize);
  if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) authority.remove(0, at + 1);

  QString host;
  std::optional<QString> portText;
  if (authority.startsWith(u'[')) {
    const qsizetype close = authority.indexOf(u']');
    if (close < 0) {
      line.error = QStringLiteral("the IPv6 address in the telnet link lacks its closing ]");
      return;
    }
    host = authority.mid(1, close - 1);
    const QString after = authority.mid(close + 1);
    if (!after.isEmpty() && !after.startsWith(u':')) {
      line.error = QStringLiteral("only a port may follow ] in a telnet link");
      return;
    }
    if (!after.isEmpty()) portText = after.mid(1);
  } else {
    const qsizetype colon = authority.indexOf(u':');
    host = authority.left(colon);
    if (colon >= 0) portText = authority.mid(colon + 1);
    if (portText && portText->contains(u':')) {
      line.error = QStringLiteral(
          "an IPv6 address in a telnet link goes in brackets, as in telnet://[::1]:23");
      return;
    }
  }
  // A link may carry a name's characters percent-encoded (and a zone as %25).
  host = QString::fromUtf8(QByteArray::fromPercentEncoding(host.toUtf8()));
  if (host.isEmpty()) {
    line.error = QStringLiteral("the telnet link has no host");
    return;
  }
  // "telnet://host:" is a link with an empty port, which means the default one.
  if (portText && !portText->isEmpty()) {
    const std::optional<std::int32_t> port = ReadPort(*portText);
    if (!port) {
      line.error = QStringLiteral("the port in the telnet link is not a number from 1 to 65535");
      return;
    }
    line.port = *port;
  }
  line.action = CommandLine::Action::Connect;
  line.host = host.toStdString();
}
// `--history LINES` or `--history=LINES`, at arguments[i]; i moves past its value.
bool ReadHistoryOption(const QStringList& arguments, qsizetype& i, CommandLine& line) {
  const QString& option = arguments[i];
  const qsizetype equals = option.indexOf(u'=');
  QString value;
  if (equals >= 0) {
    value = option.mid(equals + 1);
  } else if (i + 1 < arguments.size()) {
    value = arguments[++i];
  } else {
    line.action = CommandLine::Action::Usage;
    line.error = QStringLiteral("--history needs a number of lines");
    return false;
  }
  // Plain digits only: no sign, no blanks, no fraction.
  bool digits = !value.isEmpty() && value.size() <= 7;
  for (const QChar ch : value) digits = digits && ch >= u'0' && ch <= u'9';
  const int lines = digits ? value.toInt() : -1;
  if (lines < 0 || lines > History::MaxLimit) {
    line.action = CommandLine::Action::Usage;
    line.error =
        QStringLiteral("--history takes a number of lines from 0 to %1").arg(History::MaxLimit);
    return false;
  }
  line.historyLines = lines;
  return true;
}
}  // namespace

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
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QLatin1String("--history") ||
        argument.startsWith(QLatin1String("--history="))) {
      if (!ReadHistoryOption(arguments, i, line)) return line;
      continue;
    }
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
  // Links first: a message quoting an argument must never quote one.
  for (const QString& argument : positional) {
    if (IsTelnetLink(argument)) {
      if (positional.size() > 1) {
        line.error = QStringLiteral("a telnet link stands alone; its port goes in it (telnet://HOST:PORT)");
        return line;
      }
      ReadTelnetLink(argument, line);
      return line;
    }
    if (const std::optional<QString> scheme = OtherScheme(argument)) {
      line.error = scheme->isEmpty()
                       ? QStringLiteral("only telnet:// links are understood")
                       : QStringLiteral("%1: links are not telnet links").arg(*scheme);
      return line;
    }
  }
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

void HideLinkUserInfo(char* argument) {
  if (strncasecmp(argument, kLinkPrefix, kLinkPrefixSize) != 0) return;
  char* authority = argument + kLinkPrefixSize;
  const std::size_t length = std::strcspn(authority, "/?#");
  char* at = nullptr;
  for (std::size_t i = 0; i < length; ++i) {
    if (authority[i] == '@') at = authority + i;
  }
  if (!at) return;
  const std::size_t size = std::strlen(authority);
  const std::size_t kept = size - static_cast<std::size_t>(at + 1 - authority);
  std::memmove(authority, at + 1, kept + 1);
  std::memset(authority + kept, 0, size - kept);
}

QString UsageText() {
  return QStringLiteral("Usage: brindle [--history LINES] [HOST [PORT] | telnet://HOST[:PORT]]\n");
}

QString HelpText() {
  return UsageText() + QStringLiteral(
                           "A telnet client with an 80 by 25 VT100 terminal in a window.\n"
                           "\n"
                           "  HOST           connect at once to this host name or IP address\n"
                           "  PORT           the port to connect to, 1 to 65535 (default 23)\n"
                           "  telnet://HOST[:PORT]\n"
                           "                 the same as a link, as browsers pass it; an IPv6\n"
                           "                 address goes in brackets (telnet://[::1]:2323)\n"
                           "  --history LINES\n"
                           "                 keep the last LINES lines that scrolled off the\n"
                           "                 screen, to scroll back to and find (default 10000;\n"
                           "                 0 keeps none)\n"
                           "  -h, --help     show this help and exit\n"
                           "  --version      show the version and exit\n"
                           "\n"
                           "Without HOST the window opens unconnected; Ctrl+R opens the Remote "
                           "host dialog.\n");
}

QString VersionText() {
  return QStringLiteral("Brindle %1\n").arg(QLatin1String(about::Version));
}
