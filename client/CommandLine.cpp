/*
 * Turns the program's arguments into one CommandLine value in three steps: a search for --help and
 * --version, a pass that stores the options and sets the other arguments aside, and a reading of
 * those as HOST [PORT] or a telnet link. The arguments set aside wait until the options are read,
 * because --raw and --session decide whether a link or a host may be given at all. The option
 * readers hand back a complaint as text, empty for success, and the first complaint ends the parse
 * with the Usage action. HideLinkUserInfo works apart from the parse, on the raw bytes of an
 * argument, and follows the same rules for where a link's user information ends.
 */
#include "CommandLine.h"

#include <QByteArray>
#include <QStringDecoder>
#include <cctype>
#include <cstring>
#include <optional>

#include <strings.h>  // strncasecmp

#include "Keepalive.h"
#include "PortNumber.h"
#include "Version.h"

namespace {
constexpr char kLinkPrefix[] = "telnet://";
constexpr int kLinkPrefixSize = sizeof kLinkPrefix - 1;

// Browsers and file managers hand a telnet: link over whole (`Exec=brindle %u`).
bool IsTelnetLink(const QString& argument) {
  // Tests for less than the full prefix, so that "telnet:host" reaches ReadTelnetLink and is told
  // how a link begins, instead of being taken as a host name.
  return argument.startsWith(QLatin1String("telnet:"), Qt::CaseInsensitive);
}

// Any other link: a scheme name, then "://". A host name never holds "://".
std::optional<QString> OtherScheme(const QString& argument) {
  const qsizetype end = argument.indexOf(QLatin1String("://"));
  if (end < 0) return std::nullopt;
  const QString scheme = argument.left(end);
  // Named only when it is a scheme name, so that nothing else of the link is repeated.
  bool plain = !scheme.isEmpty() && scheme[0].isLetter() && scheme[0].unicode() < 128;
  // isLetterOrNumber accepts letters of any script, hence the separate test for ASCII.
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

// Decodes the percent-escapes of a link's host in place. What no host holds is refused
// here, as a usage error, rather than later by the name lookup: a control character or a
// blank, "/", ":" outside an IPv6 address's brackets, an escape that is not "%" and two
// hexadecimal digits, escapes that are not UTF-8. Returns what is wrong, or an empty text.
QString DecodeHost(QString& host, bool bracketed) {
  const QByteArray encoded = host.toUtf8();
  // The escapes are checked before decoding, since fromPercentEncoding reports no malformed ones.
  for (qsizetype i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') continue;
    const auto hex = [&](qsizetype at) {
      // An index past the end counts as no digit, so a host ending in "%" or "%4" is refused
      // without reading beyond the text.
      return at < encoded.size() && std::isxdigit(static_cast<unsigned char>(encoded[at]));
    };
    if (!hex(i + 1) || !hex(i + 2)) {
      return QStringLiteral("the host in the telnet link has a \"%\" that is not an escape");
    }
  }
  // Stateless makes a sequence cut off at the end, such as a lone "%C3", an error instead of a
  // state kept for a next call. The decoding happens as the result is assigned to host, so
  // hasError must be asked after that.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  host = utf8.decode(QByteArray::fromPercentEncoding(encoded));
  if (utf8.hasError()) return QStringLiteral("the host in the telnet link is not UTF-8 text");
  for (const QChar ch : host) {
    const char16_t c = ch.unicode();
    // The test runs on the decoded text, so "%2F" and "%0A" are caught like the characters they
    // stand for. 0x7F to 0x9F are DEL and the second block of control characters.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || ch.isSpace() || c == u'/' ||
        (c == u':' && !bracketed)) {
      return QStringLiteral("the host in the telnet link holds a character no host name has");
    }
  }
  return {};
}

// telnet://[USER[:PASSWORD]@]HOST[:PORT][/]. The user name and password are dropped
// unread: the program logs in through the terminal, and they must not end up in a
// message. No message repeats any part of the link for the same reason: in a link
// without "@", what was meant as a password reads as a host or a port.
void ReadTelnetLink(const QString& link, CommandLine& line) {
  // Set first, so that each early return below leaves a refusal; the action becomes Connect only
  // once the host and port have passed.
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
  // The last "@" counts, so a password with an unescaped "@" goes as a whole: "bob:p@w@host"
  // leaves "host".
  if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) authority.remove(0, at + 1);

  QString host;
  std::optional<QString> portText;
  const bool bracketed = authority.startsWith(u'[');
  if (bracketed) {
    // In "[::1]:2323" the bracket closes at 4, which gives the host "::1" without brackets, then
    // ":2323", and from that the port text "2323".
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
    // Without a colon the index is -1, for which left() returns the whole authority.
    host = authority.left(colon);
    if (colon >= 0) portText = authority.mid(colon + 1);
    // A second colon means a bare IPv6 address. "::1" splits into an empty host and the port text
    // ":1"; testing here gives the hint about brackets, where the empty host would otherwise be
    // reported.
    if (portText && portText->contains(u':')) {
      line.error = QStringLiteral(
          "an IPv6 address in a telnet link goes in brackets, as in telnet://[::1]:23");
      return;
    }
  }
  // A link may carry a name's characters percent-encoded (and a zone as %25).
  if (const QString wrong = DecodeHost(host, bracketed); !wrong.isEmpty()) {
    line.error = wrong;
    return;
  }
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

// An option's reader: what is wrong with its value, or an empty text once it is stored.
using ReadValue = QString (*)(const QString& value, CommandLine& line);

// Names are matched in lower case, so "UTF-8" is found as "utf-8". The message quotes at most 40
// characters, to stay short whatever was typed.
QString ReadCharset(const QString& name, CommandLine& line) {
  line.charset = charset::FromName(name.toLower().toStdString());
  if (line.charset) return {};
  return QStringLiteral("unknown character set \"%1\"; use windows-1252, utf-8 or cp437")
      .arg(name.left(40));
}

QString ReadEmulation(const QString& name, CommandLine& line) {
  const std::optional<Emulation> emulation = EmulationFromName(name.toLower().toStdString());
  if (!emulation) {
    return QStringLiteral("unknown emulation \"%1\"; use classic or xterm").arg(name.left(40));
  }
  line.emulation = *emulation;
  return {};
}

// An empty path has to be refused here: ParseCommandLine takes an empty logPath to mean that --log
// was not given, so "--log=" would pass unnoticed.
QString ReadLogPath(const QString& path, CommandLine& line) {
  line.logPath = path;
  return path.isEmpty() ? QStringLiteral("the name of the log file is empty") : QString();
}

// The message takes its upper limit from the constant, but HelpText writes the range out in digits
// and has to be changed by hand along with it.
QString ReadKeepalive(const QString& value, CommandLine& line) {
  const std::optional<std::int32_t> seconds = ReadPlainNumber(value, 9, 1, Keepalive::MaxSeconds);
  if (!seconds) {
    return QStringLiteral("\"%1\" is not a number of seconds from 1 to %2")
        .arg(value.left(40))
        .arg(Keepalive::MaxSeconds);
  }
  line.keepalive = *seconds;
  return {};
}

// Zero is a valid value here, unlike for --keepalive: it keeps no lines.
QString ReadHistory(const QString& value, CommandLine& line) {
  // Plain digits only: no sign, no blanks, no fraction.
  const std::optional<std::int32_t> lines = ReadPlainNumber(value, 7, 0, History::MaxLimit);
  if (!lines) {
    return QStringLiteral("--history takes a number of lines from 0 to %1").arg(History::MaxLimit);
  }
  line.historyLines = *lines;
  return {};
}

// Serves both options that take auto, on or off: the caller passes the field to fill and the
// option's name for the message.
QString ReadInputMode(const QString& name, std::optional<InputMode>& mode, const char* option) {
  mode = InputModeFromName(name.toLower().toStdString());
  if (mode) return {};
  // Both texts go into one arg() call, which fills the places in a single pass, so a "%1" within
  // the typed value stays as it is.
  return QStringLiteral("%1 takes auto, on or off, not \"%2\"")
      .arg(QLatin1String(option), name.left(40));
}

QString ReadLocalEcho(const QString& name, CommandLine& line) {
  return ReadInputMode(name, line.localEcho, "--local-echo");
}

QString ReadLineMode(const QString& name, CommandLine& line) {
  return ReadInputMode(name, line.lineMode, "--line-mode");
}

// The name is stored as typed, blanks included; trimming serves only to refuse a name of nothing
// but blanks. ParseCommandLine tells from a non-empty session that the option was given.
QString ReadSession(const QString& name, CommandLine& line) {
  line.session = name;
  if (!name.trimmed().isEmpty()) return {};
  return QStringLiteral("--session needs the name of a saved session");
}

// One row for each option that takes a value. A new one needs a row, a reader that stores the
// value or returns a complaint, and its lines in HelpText.
struct ValueOption {
  QLatin1String name;
  const char* missing;  // the message when the value is missing
  ReadValue read;
};

// Names are compared whole and in their exact case, so the order of the rows does not matter and
// "--log" cannot match "--log-raw" or an abbreviation.
constexpr ValueOption kValueOptions[] = {
    {QLatin1String("--charset"), "--charset needs a name: windows-1252, utf-8 or cp437",
     ReadCharset},
    {QLatin1String("--emulation"), "--emulation needs a name: classic or xterm", ReadEmulation},
    {QLatin1String("--log"), "--log needs the name of a file", ReadLogPath},
    {QLatin1String("--keepalive"), "--keepalive needs a number of seconds", ReadKeepalive},
    {QLatin1String("--history"), "--history needs a number of lines", ReadHistory},
    {QLatin1String("--local-echo"), "--local-echo needs auto, on or off", ReadLocalEcho},
    {QLatin1String("--line-mode"), "--line-mode needs auto, on or off", ReadLineMode},
    {QLatin1String("--session"), "--session needs the name of a saved session", ReadSession},
};

// Reads the option at arguments[i], moving i past a value taken from the next argument.
// Takes `--name VALUE` (the value whatever it begins with) and `--name=VALUE`.
// Returns what is wrong, or an empty text.
QString ReadOption(const QStringList& arguments, qsizetype& i, CommandLine& line) {
  const QString& argument = arguments[i];
  // The two options without a value are compared before the split at "=", so "--raw=yes" matches
  // neither them nor a row of the table and is reported as unknown.
  if (argument == QLatin1String("--log-raw")) {
    line.logRaw = true;
    return {};
  }
  if (argument == QLatin1String("--raw")) {
    line.connection = ConnectionType::Raw;
    return {};
  }
  // The first "=" splits, so a value may hold more of them: "--log=a=b" names the file "a=b".
  const qsizetype equals = argument.indexOf(u'=');
  const QStringView name = equals < 0 ? QStringView(argument) : QStringView(argument).left(equals);
  for (const ValueOption& option : kValueOptions) {
    if (name != option.name) continue;
    // A repeated option is recorded again, and its later value replaces the earlier one.
    line.given.append(option.name);
    // A value after "=" goes to the reader even when empty, so "--log=" gets the reader's own
    // message, not the one for a missing value.
    if (equals >= 0) return option.read(argument.mid(equals + 1), line);
    if (i + 1 >= arguments.size()) return QString::fromLatin1(option.missing);
    // Moves the caller's index onto the value: for "--history 500 host", i goes from 0 to 1 here,
    // and the caller's loop goes on at 2 with "host".
    return option.read(arguments[++i], line);
  }
  // No host name begins with a dash; taking one as a host would hide a mistyped option.
  return QStringLiteral("unknown option %1").arg(argument);
}

// HOST [PORT] or a telnet:// link, once the options are read.
void ReadPositional(const QStringList& positional, CommandLine& line) {
  // Without positional arguments the action stays as it was, which is also the way a command line
  // with --session leaves here.
  if (positional.isEmpty()) return;
  line.action = CommandLine::Action::Usage;
  // Links first: a message quoting an argument must never quote one.
  for (const QString& argument : positional) {
    if (IsTelnetLink(argument)) {
      if (line.connection == ConnectionType::Raw) {
        line.error = QStringLiteral("a telnet link is a telnet connection; --raw takes HOST PORT");
        return;
      }
      if (positional.size() > 1) {
        line.error = QStringLiteral("a telnet link stands alone; its port goes in it (telnet://HOST:PORT)");
        return;
      }
      ReadTelnetLink(argument, line);
      return;
    }
    if (const std::optional<QString> scheme = OtherScheme(argument)) {
      line.error = scheme->isEmpty()
                       ? QStringLiteral("only telnet:// links are understood")
                       : QStringLiteral("%1: links are not telnet links").arg(*scheme);
      return;
    }
  }
  if (positional.size() > 2) {
    line.error = QStringLiteral("too many arguments");
    return;
  }
  // An argument given as "" does not begin with a dash, so it arrives here as a host.
  if (positional[0].isEmpty()) {
    line.error = QStringLiteral("the host name is empty");
    return;
  }
  if (positional.size() == 2) {
    const std::optional<std::int32_t> port = ReadPort(positional[1]);
    if (!port) {
      line.error = QStringLiteral("\"%1\" is not a port number from 1 to 65535").arg(positional[1]);
      return;
    }
    line.port = *port;
  }
  line.action = CommandLine::Action::Connect;
  // The host is kept as typed, with no percent-decoding and no brackets removed; those belong to
  // links.
  line.host = positional[0].toStdString();
}
}  // namespace

// The list must not include the program's own name, which would be read as the host.
CommandLine ParseCommandLine(const QStringList& arguments) {
  CommandLine line;
  // Searched through the whole list before anything else is read, so "--bogus --help" shows the
  // help instead of an error.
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
  // Returns a copy of line that still holds the options stored before the error, so a caller has
  // to look at the action first.
  const auto usage = [&line](const QString& error) {
    line.action = CommandLine::Action::Usage;
    line.error = error;
    return line;
  };
  QStringList positional;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    // A lone "-" counts as an option too, and is refused as an unknown one.
    if (!arguments[i].startsWith(u'-')) {
      positional.append(arguments[i]);
      continue;
    }
    if (const QString error = ReadOption(arguments, i, line); !error.isEmpty()) return usage(error);
  }
  // Rules between options are checked after the loop, so that their order is free: --log-raw may
  // come before --log.
  if (line.logRaw && line.logPath.isEmpty()) {
    return usage(QStringLiteral("--log-raw goes with --log FILE"));
  }
  if (!line.session.isEmpty() && !positional.isEmpty()) {
    return usage(QStringLiteral("--session names where to connect; it takes no host"));
  }
  ReadPositional(positional, line);
  return line;
}

// Rewrites the argument where it lies, so it must be writable and end in NUL; it can only get
// shorter. An argument without the link prefix, or without "@" in its authority, is left
// untouched.
void HideLinkUserInfo(char* argument) {
  if (strncasecmp(argument, kLinkPrefix, kLinkPrefixSize) != 0) return;
  char* authority = argument + kLinkPrefixSize;
  // The same stops as in AuthorityEnd, and below the last "@" again, so that what is removed here
  // is what ReadTelnetLink drops.
  const std::size_t length = std::strcspn(authority, "/?#");
  char* at = nullptr;
  for (std::size_t i = 0; i < length; ++i) {
    if (authority[i] == '@') at = authority + i;
  }
  if (!at) return;
  const std::size_t size = std::strlen(authority);
  // For "bob:pw@host" the size is 11 and 7 characters go, so 4 are kept.
  const std::size_t kept = size - static_cast<std::size_t>(at + 1 - authority);
  // The ranges may overlap, hence memmove; the extra byte brings the closing NUL along.
  std::memmove(authority, at + 1, kept + 1);
  // Clears the old tail, in the example 7 bytes from offset 4. Without it "w@host" would remain in
  // memory behind the new end.
  std::memset(authority + kept, 0, size - kept);
}

QString UsageText() {
  return QStringLiteral("Usage: brindle [OPTION]... [HOST [PORT] | telnet://HOST[:PORT]]\n");
}

// Defaults, ranges and names are written out here by hand, so a change to an option, its reader or
// a limit has to be repeated in this text.
QString HelpText() {
  return UsageText() + QStringLiteral(
                           "A telnet client with a terminal in a window.\n"
                           "\n"
                           "  HOST           connect at once to this host name or IP address\n"
                           "  PORT           the port to connect to, 1 to 65535 (default 23)\n"
                           "  telnet://HOST[:PORT]\n"
                           "                 the same as a link, as browsers pass it; an IPv6\n"
                           "                 address goes in brackets (telnet://[::1]:2323)\n"
                           "  --charset NAME\n"
                           "                 the character set the host writes in: windows-1252\n"
                           "                 (classic's default), utf-8 (xterm's) or cp437 (PC\n"
                           "                 code page 437)\n"
                           "  --emulation NAME\n"
                           "                 the terminal: classic (the default, an 80 by 25\n"
                           "                 VT100-style screen) or xterm (for current hosts:\n"
                           "                 bash, vim, less, htop; a resizable window)\n"
                           "  --log FILE     log the session to FILE from the start: the text\n"
                           "                 the host showed, added at the end of FILE\n"
                           "  --log-raw      with --log, every data byte as received instead\n"
                           "  --keepalive SECONDS\n"
                           "                 after SECONDS (1 to 3600) with nothing sent, send a\n"
                           "                 telnet no-op, and have the system probe the line\n"
                           "  --history LINES\n"
                           "                 keep the last LINES lines that scrolled off the\n"
                           "                 screen, to scroll back to and find (default 10000;\n"
                           "                 0 keeps none)\n"
                           "  --raw          no telnet: send and show the bytes as they are, for\n"
                           "                 HTTP, SMTP, POP3, Redis or IRC by hand\n"
                           "  --local-echo MODE\n"
                           "                 show what is typed: auto (until the host echoes it),\n"
                           "                 on or off (default auto for --raw and xterm, off for\n"
                           "                 classic telnet)\n"
                           "  --line-mode MODE\n"
                           "                 edit each line here and send it on Enter: auto, on\n"
                           "                 or off (defaults as for --local-echo)\n"
                           "  --session NAME\n"
                           "                 connect as the session saved as NAME says\n"
                           "                 (Connect > Sessions...): its host, port, emulation,\n"
                           "                 character set and log\n"
                           "  -h, --help     show this help and exit\n"
                           "  --version      show the version and exit\n"
                           "\n"
                           "A value may also follow its option after \"=\", as in --log=FILE.\n"
                           "Options win over the settings file (~/.config/Brindle/brindle.ini)\n"
                           "for the run they are given in.\n"
                           "Without HOST the window opens unconnected; Ctrl+R opens the Remote "
                           "host dialog\n(Ctrl+Shift+H in the xterm emulation).\n");
}

QString VersionText() {
  return QStringLiteral("Brindle %1\n").arg(QLatin1String(version::Full));
}
