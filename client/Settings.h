#pragma once
// What a person chose, kept from one run to the next in one INI file they can read
// and edit (~/.config/Brindle/brindle.ini): the emulation, the character sets, the
// font, its size and the colours, the history's length, the keepalive, the xterm
// window's size, whether closing asks first; the hosts connected to, newest first;
// and named sessions.
//
// Every value is checked as it is read: one that is missing keeps its default, and so
// does one that is nonsense, with a line on standard error naming it. A file that
// cannot be read is left alone (never written over). The window writes a value when a
// person changes it, never what the command line asked for.
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Charset.h"
#include "Emulation.h"

class Settings {
 public:
  enum class Key : std::uint8_t {
    Emulation,
    CharsetClassic,
    CharsetXterm,
    History,
    Keepalive,
    Font,
    FontSize,
    Colours,
    XtermColumns,
    XtermRows,
    AskBeforeClosing,
  };
  static constexpr int KeyCount = 11;
  static constexpr int MaxRecentHosts = 20;

  // A value's kind, and what a good one is.
  struct Entry {
    Key key;
    const char* name;  // in the file: group/key
    enum class Kind : std::uint8_t { Name, Number, Text, Flag } kind;
    // Name: the names allowed. Number: the range. Text: at most `max` characters.
    std::vector<const char*> names;
    int min;
    int max;
    QVariant fallback;
  };
  // Every key, in Key's order: the one place they are listed.
  static const std::array<Entry, KeyCount>& Entries();
  static const Entry& EntryOf(Key key) { return Entries()[static_cast<std::size_t>(key)]; }

  struct Host {
    QString host;
    std::int32_t port = 23;
    bool operator==(const Host&) const = default;
  };
  enum class LogChoice : std::uint8_t { Off, Text, Raw };
  // A named session: where to connect and how to show it. Never a password.
  struct Session {
    QString name;
    QString host;
    std::int32_t port = 23;
    ::Emulation emulation = ::Emulation::Classic;
    charset::Kind charset = charset::Kind::Windows1252;
    LogChoice log = LogChoice::Off;
    bool operator==(const Session&) const = default;
  };

  using Warn = std::function<void(const QString& line)>;

  // $XDG_CONFIG_HOME/Brindle/brindle.ini, ~/.config when it is not set.
  static QString DefaultPath();
  // Reads the file at `path`; each problem is one line to `warn`.
  Settings(const QString& path, Warn warn);

  QString Path() const { return path_; }
  // The value in force: the file's when it was good, else the default.
  QVariant Value(Key key) const { return values_[static_cast<std::size_t>(key)]; }
  int Number(Key key) const { return Value(key).toInt(); }
  QString Text(Key key) const { return Value(key).toString(); }
  bool Flag(Key key) const { return Value(key).toBool(); }
  // Whether `value` is a good one for `key`, as the file is read (a number as text,
  // "true", a name); with the reason when it is not.
  static std::optional<QVariant> Check(Key key, const QVariant& value, QString* why = nullptr);

  // Keeps a good value and writes the file; false when it is not good or the file
  // cannot be written.
  bool Set(Key key, const QVariant& value);

  // Most recent first, each host once, with the port last used.
  const std::vector<Host>& RecentHosts() const { return recent_; }
  bool AddRecentHost(const QString& host, std::int32_t port);

  const std::vector<Session>& Sessions() const { return sessions_; }
  std::optional<Session> FindSession(const QString& name) const;
  // Keeps `session` under its name, in place of one of that name.
  bool SaveSession(const Session& session);
  bool RenameSession(const QString& from, const QString& to);
  bool DeleteSession(const QString& name);
  // What a session name may be: printable, not blank, at most 100 characters.
  static bool SessionNameAllowed(const QString& name);
  // What may be kept as a host: a name or an address, never one with a user name or
  // password in it.
  static bool HostAllowed(const QString& host);

  // Whether the last write reached the file.
  bool LastWriteFailed() const { return writeFailed_; }
  // A line to standard error (or where the warnings go) about a value of the file.
  void Report(const QString& what) const;

 private:
  void ReadValues();
  void ReadRecentHosts();
  void ReadSessions();
  void WriteRecentHosts();
  void WriteSessions();
  bool Sync();

  QString path_;
  Warn warn_;
  // Null when the file could not be read: it is then never written either.
  std::unique_ptr<QSettings> file_;
  std::array<QVariant, KeyCount> values_;
  std::vector<Host> recent_;
  std::vector<Session> sessions_;
  bool writeFailed_ = false;
};
