#pragma once
// What the program is asked to do by its arguments: `brindle [OPTION]... [HOST [PORT]]`,
// `brindle [OPTION]... telnet://HOST[:PORT]`, `--help` or `--version`.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>

#include "Charset.h"
#include "ConnectionOwner.h"
#include "Emulation.h"
#include "History.h"
#include "LineEditor.h"

struct CommandLine {
  enum class Action { Start, Connect, ShowHelp, ShowVersion, Usage };
  Action action = Action::Start;
  std::string host;        // Connect: as given, like the dialog's host field
  std::int32_t port = 23;  // Connect
  QString error;           // Usage: what is wrong, for the line before the usage line
  // --charset NAME: the character set to start in (the emulation's own when not given).
  std::optional<charset::Kind> charset;
  // --emulation NAME: classic (the default) or xterm.
  Emulation emulation = Emulation::Classic;
  QString logPath;         // --log FILE: log the session from the start; empty: no log
  bool logRaw = false;     // --log-raw: every data byte rather than the text
  int keepalive = 0;       // --keepalive SECONDS; 0: off
  int historyLines = History::DefaultLimit;  // --history LINES: lines kept after they scroll off
  // --raw: no telnet, bytes as they are (a telnet:// link is always telnet).
  ConnectionType connection = ConnectionType::Telnet;
  std::optional<InputMode> localEcho;  // --local-echo auto|on|off
  std::optional<InputMode> lineMode;   // --line-mode auto|on|off
  QString session;         // --session NAME: connect as the saved session says
  // The options given that take a value ("--emulation", ...): they win over the
  // settings file for this run.
  QStringList given;
  bool Given(QLatin1String option) const { return given.contains(option); }
};

// `arguments` leaves out the program's own name.
CommandLine ParseCommandLine(const QStringList& arguments);

// Removes the user name and password from a telnet:// link in place (the rest moves
// up, the freed tail becomes NUL bytes), so that the program's own command line, as
// `ps` and /proc show it, no longer holds them. Anything else is left as it is.
void HideLinkUserInfo(char* argument);

// The usage line, the text of --help and the text of --version, each ending in a newline.
QString UsageText();
QString HelpText();
QString VersionText();
