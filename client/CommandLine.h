#pragma once
// What the program is asked to do by its arguments: `brindle [HOST [PORT]]`,
// `brindle telnet://HOST[:PORT]`, `--help` or `--version`, and the options that
// may come with the first two (`--history LINES`).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

#include "History.h"

struct CommandLine {
  enum class Action { Start, Connect, ShowHelp, ShowVersion, Usage };
  Action action = Action::Start;
  std::string host;        // Connect: as given, like the dialog's host field
  std::int32_t port = 23;  // Connect
  QString error;           // Usage: what is wrong, for the line before the usage line
  int historyLines = History::DefaultLimit;  // lines kept after they scroll off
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
