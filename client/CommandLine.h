#pragma once
// What the program is asked to do by its arguments: `brindle [HOST [PORT]]`,
// `--help` or `--version`.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

struct CommandLine {
  enum class Action { Start, Connect, ShowHelp, ShowVersion, Usage };
  Action action = Action::Start;
  std::string host;        // Connect: as given, like the dialog's host field
  std::int32_t port = 23;  // Connect
  QString error;           // Usage: what is wrong, for the line before the usage line
};

// `arguments` leaves out the program's own name.
CommandLine ParseCommandLine(const QStringList& arguments);

// The usage line, the text of --help and the text of --version, each ending in a newline.
QString UsageText();
QString HelpText();
QString VersionText();
