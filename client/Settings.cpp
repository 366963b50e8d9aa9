/*
 * Keeps the settings in memory and in step with one INI file. The constructor fills in defaults,
 * then reads the file once; getters answer from memory after that. A change is checked, put in
 * memory, handed to QSettings and written by Sync(). Single values follow the Entries() table,
 * while hosts and sessions are lists whose whole group is rewritten at each change. When the file
 * was refused at the start, file_ is null: changes then last as long as this object, and every
 * setter returns false.
 */
#include "Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>

#include "CellSurface.h"
#include "History.h"
#include "Keepalive.h"

namespace {
// The sizes a person can shrink the xterm window to, and the grid's largest.
constexpr int kMinColumns = 20;
constexpr int kMinRows = 4;
constexpr int kMaxNameLength = 100;
// A host name is at most 253 characters; an IPv6 address with a zone a few more.
constexpr int kMaxHostLength = 300;

constexpr char kRecentGroup[] = "recent-hosts";
constexpr char kSessionsGroup[] = "sessions";

// A value as the file holds it, as text: QSettings hands back a list where an
// unquoted value holds a comma.
QString AsText(const QVariant& value) {
  if (value.typeId() == QMetaType::QStringList)
    return value.toStringList().join(QStringLiteral(", "));
  if (value.canConvert<QString>()) return value.toString();
  return {};
}

// Printable, and no U+FFFD: what stands for bytes that were not UTF-8 is no name.
bool Printable(const QString& text) {
  // Tests each UTF-16 unit, so a character outside the Basic Multilingual Plane, held as two
  // surrogates, is refused. Empty text passes; callers test for that themselves.
  return std::all_of(text.begin(), text.end(),
                     [](QChar ch) { return ch.isPrint() && ch != QChar::ReplacementCharacter; });
}

// For a message: the value as read, cut short.
QString Quoted(const QString& text) {
  return u'"' + (text.size() > 40 ? text.left(40) + QStringLiteral("...") : text) + u'"';
}

std::optional<int> ReadNumber(const QString& text, int min, int max) {
  // Plain digits only, as the command line takes them: no sign, no blanks, no fraction.
  if (text.isEmpty() || text.size() > 9) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; })) {
    return std::nullopt;
  }
  // Nine digits at most means 999999999 at most, which fits an int, so toInt() cannot overflow.
  // Leading zeros are fine: "0080" gives 80.
  const int n = text.toInt();
  if (n < min || n > max) return std::nullopt;
  return n;
}

std::vector<const char*> CharsetNames() { return {"windows-1252", "utf-8", "cp437"}; }

const char* LogChoiceName(Settings::LogChoice choice) {
  switch (choice) {
    case Settings::LogChoice::Text: return "text";
    case Settings::LogChoice::Raw: return "raw";
    case Settings::LogChoice::Off: break;
  }
  return "off";
}

std::optional<Settings::LogChoice> LogChoiceFromName(const QString& name) {
  for (const auto choice :
       {Settings::LogChoice::Off, Settings::LogChoice::Text, Settings::LogChoice::Raw}) {
    if (name == QLatin1String(LogChoiceName(choice))) return choice;
  }
  return std::nullopt;
}

// UTF-8 text of lines, without other control characters: what a person writes.
bool IsText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // A settings file is small; one that is not stops being read here.
  constexpr qint64 kMaxSize = 1 << 20;
  // Asks for one byte over the limit: getting it shows the file is too large, without reading the
  // rest.
  const QByteArray bytes = file.read(kMaxSize + 1);
  if (bytes.size() > kMaxSize) return false;
  QStringDecoder decode(QStringDecoder::Utf8);
  const QString text = decode(bytes);
  if (decode.hasError()) return false;
  // A NUL byte is valid UTF-8 and gets past the decoder; it is caught here. An empty file passes.
  return std::none_of(text.begin(), text.end(), [](QChar ch) {
    return ch.category() == QChar::Other_Control && ch != u'\n' && ch != u'\r' && ch != u'\t';
  });
}

// Host names are the same in any case.
bool SameHost(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString NameOf(std::string_view name) {
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}
}  // namespace

// Built at the first call and shared from then on. EntryOf() and values_ use the key as index, so
// a row's place must match the enum; a new key needs its enumerator, its row here and a larger
// KeyCount. The two numbers bound the value for Number and the length for Text; other kinds ignore
// them. A fallback goes into values_ without passing Check(), so it must itself be good.
const std::array<Settings::Entry, Settings::KeyCount>& Settings::Entries() {
  using K = Entry::Kind;
  const QString classic = QStringLiteral("classic");
  static const std::array<Entry, KeyCount> entries = {{
      {Key::Emulation, "terminal/emulation", K::Name, {"classic", "xterm"}, 0, 0, classic},
      {Key::CharsetClassic, "terminal/charset-classic", K::Name, CharsetNames(), 0, 0,
       QStringLiteral("windows-1252")},
      {Key::CharsetXterm, "terminal/charset-xterm", K::Name, CharsetNames(), 0, 0,
       QStringLiteral("utf-8")},
      {Key::History, "terminal/history", K::Number, {}, 0, History::MaxLimit,
       History::DefaultLimit},
      // 0: no keepalive.
      {Key::Keepalive, "terminal/keepalive", K::Number, {}, 0, Keepalive::MaxSeconds, 0},
      {Key::Font, "view/font", K::Text, {}, 1, kMaxNameLength, QStringLiteral("DejaVu Sans Mono")},
      // Pixels; the window also keeps the cells from 6 to 48 pixels high.
      {Key::FontSize, "view/font-size", K::Number, {}, 4, 192, 14},
      {Key::Colours, "view/colours", K::Name, {"classic", "dark", "light"}, 0, 0, classic},
      {Key::XtermColumns, "window/xterm-columns", K::Number, {}, kMinColumns,
       CellSurface::MaxColumns, 80},
      {Key::XtermRows, "window/xterm-rows", K::Number, {}, kMinRows, CellSurface::MaxRows, 24},
      {Key::AskBeforeClosing, "window/ask-before-closing", K::Flag, {}, 0, 0, true},
  }};
  return entries;
}

QString Settings::DefaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Brindle/brindle.ini");
}

// Works on text, so a value from the file and one from a caller meet the same test: for FontSize,
// 14 and "14" both give the int 14, while 200 gives nothing and the reason "a number from 4 to
// 192". The result holds a string for Name and Text, an int for Number and a bool for Flag.
std::optional<QVariant> Settings::Check(Key key, const QVariant& value, QString* why) {
  const Entry& entry = EntryOf(key);
  const QString text = AsText(value);
  QString reason;
  switch (entry.kind) {
    case Entry::Kind::Name: {
      // Names in any case, as the command line takes them.
      for (const char* name : entry.names) {
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
          // The table's spelling is kept, so UTF-8 is stored as utf-8.
          return QString::fromLatin1(name);
        }
      }
      QStringList names;
      for (const char* name : entry.names) names.append(QString::fromLatin1(name));
      reason = QStringLiteral("one of ") + names.join(QStringLiteral(", "));
      break;
    }
    case Entry::Kind::Number:
      // The test is for a number being there, not for its value, so 0 passes where the range
      // allows it, as for Keepalive.
      if (const std::optional<int> n = ReadNumber(text, entry.min, entry.max)) return *n;
      reason = QStringLiteral("a number from %1 to %2").arg(entry.min).arg(entry.max);
      break;
    case Entry::Kind::Text:
      if (text.size() >= entry.min && text.size() <= entry.max && Printable(text) &&
          !text.trimmed().isEmpty()) {
        return text;
      }
      reason = QStringLiteral("a name of 1 to %1 printable characters").arg(entry.max);
      break;
    case Entry::Kind::Flag:
      // Unlike names, these match in lower case only. A bool from a caller has already become one
      // of the two words in AsText().
      if (text == QLatin1String("true")) return true;
      if (text == QLatin1String("false")) return false;
      reason = QStringLiteral("true or false");
      break;
  }
  if (why) *why = reason;
  return std::nullopt;
}

Settings::Settings(const QString& path, Warn warn) : path_(path), warn_(std::move(warn)) {
  // Defaults come first, so each early return below still leaves a good value for every key.
  for (const Entry& entry : Entries())
    values_[static_cast<std::size_t>(entry.key)] = entry.fallback;
  const QFileInfo info(path_);
  // A file that does not exist passes this test and the next: it reads as empty, and a later write
  // can create it.
  if (info.exists() && (!info.isFile() || !info.isReadable())) {
    Report(QStringLiteral("cannot be read; the defaults are used and it is left as it is"));
    return;
  }
  // QSettings reads nearly anything as keys and values, and would write it back its own
  // way; what is not text is no one's settings, and is left for a person to look at.
  if (info.exists() && !IsText(path_)) {
    Report(QStringLiteral("is not a text file; the defaults are used and it is left as it is"));
    return;
  }
  file_ = std::make_unique<QSettings>(path_, QSettings::IniFormat);
  if (file_->status() != QSettings::NoError) {
    // QSettings would write over what it could not read.
    Report(QStringLiteral("is not an INI file; the defaults are used and it is left as it is"));
    file_.reset();
    return;
  }
  ReadValues();
  ReadRecentHosts();
  ReadSessions();
}

void Settings::Report(const QString& what) const {
  // Giving arg() both texts at once puts them in together, so a "%2" inside the path is left as it
  // stands. An empty warn_ would throw if called.
  if (warn_) warn_(QStringLiteral("brindle: settings file %1: %2").arg(path_, what));
}

void Settings::ReadValues() {
  for (const Entry& entry : Entries()) {
    const QString name = QString::fromLatin1(entry.name);
    if (!file_->contains(name)) continue;
    const QVariant raw = file_->value(name);
    QString why;
    if (const std::optional<QVariant> value = Check(entry.key, raw, &why)) {
      values_[static_cast<std::size_t>(entry.key)] = *value;
    } else {
      Report(QStringLiteral("%1 is %2, not %3; ignored").arg(name, Quoted(AsText(raw)), why));
    }
  }
}

// Guards both reading and writing, so a host that is kept can be read back. An address with a zone
// such as fe80::1%eth0 passes; user@host does not. isPrint() is true of a plain space, hence
// isSpace() as well.
bool Settings::HostAllowed(const QString& host) {
  // No host name or address holds "@", blanks or controls; a user name would.
  return !host.isEmpty() && host.size() <= kMaxHostLength && !host.contains(u'@') &&
         std::none_of(host.begin(), host.end(),
                      [](QChar ch) { return ch.isSpace() || !ch.isPrint(); });
}

bool Settings::SessionNameAllowed(const QString& name) {
  return !name.trimmed().isEmpty() && name.size() <= kMaxNameLength && Printable(name);
}

void Settings::ReadRecentHosts() {
  const int size = file_->beginReadArray(QLatin1String(kRecentGroup));
  for (int i = 0; i < size && i < 1000; ++i) {
    file_->setArrayIndex(i);
    const QString host = AsText(file_->value(QStringLiteral("host")));
    const std::optional<int> port =
        ReadNumber(AsText(file_->value(QStringLiteral("port"), 23)), 1, 65535);
    const bool known = std::any_of(recent_.begin(), recent_.end(),
                                   [&](const Host& h) { return SameHost(h.host, host); });
    if (!HostAllowed(host) || !port || known) {
      // QSettings numbers array entries from 1 in the file, so i + 1 is the number a person finds
      // there.
      Report(QStringLiteral("%1 entry %2 is not a host and a port from 1 to 65535; ignored")
                 .arg(kRecentGroup)
                 .arg(i + 1));
      continue;
    }
    if (static_cast<int>(recent_.size()) < MaxRecentHosts) recent_.push_back({host, *port});
  }
  file_->endArray();
}

void Settings::ReadSessions() {
  const int size = file_->beginReadArray(QLatin1String(kSessionsGroup));
  for (int i = 0; i < size && i < 10000; ++i) {
    file_->setArrayIndex(i);
    // The fallback stands in for a missing key only; a key with an empty value gives empty text.
    const auto field = [this](const char* key, const QString& fallback = {}) {
      return AsText(file_->value(QLatin1String(key), fallback));
    };
    Session session;
    session.name = field("name");
    session.host = field("host");
    const std::optional<int> port = ReadNumber(field("port", QStringLiteral("23")), 1, 65535);
    const std::optional<::Emulation> emulation =
        EmulationFromName(field("emulation", QStringLiteral("classic")).toLower().toStdString());
    // The usual character set depends on the emulation. Classic steps in for a bad emulation only
    // so that this can be worked out; the entry is refused below anyway.
    const QString usual =
        NameOf(charset::Name(DefaultCharset(emulation.value_or(::Emulation::Classic))));
    const std::optional<charset::Kind> kind =
        charset::FromName(field("charset", usual).toLower().toStdString());
    const std::optional<LogChoice> log =
        LogChoiceFromName(field("log", QStringLiteral("off")).toLower());
    // Compared with the sessions kept so far, so the first of two with one name wins.
    const bool taken = FindSession(session.name).has_value();
    if (!SessionNameAllowed(session.name) || taken || !HostAllowed(session.host) || !port ||
        !emulation || !kind || !log) {
      Report(QStringLiteral(
                 "%1 entry %2 is not a session (a name of its own, a host, a port from 1 to 65535, "
                 "an emulation, a character set and a log choice); ignored")
                 .arg(kSessionsGroup)
                 .arg(i + 1));
      continue;
    }
    session.port = *port;
    session.emulation = *emulation;
    session.charset = *kind;
    session.log = *log;
    sessions_.push_back(session);
  }
  file_->endArray();
}

bool Settings::Sync() {
  if (!file_) {
    writeFailed_ = true;
    return false;
  }
  // This also takes in what another program wrote to the file, but the values, hosts and sessions
  // held here are not read again.
  file_->sync();
  writeFailed_ = file_->status() != QSettings::NoError;
  return !writeFailed_;
}

// The value is in force even when the write fails, so false means either a bad value, which
// changes nothing, or a good one that did not reach the file. A bad value returns before Sync()
// and leaves LastWriteFailed() as it was.
bool Settings::Set(Key key, const QVariant& value) {
  const std::optional<QVariant> good = Check(key, value);
  if (!good) return false;
  values_[static_cast<std::size_t>(key)] = *good;
  if (!file_) return Sync();
  // Written as text, as a person would write them.
  const QString text = good->typeId() == QMetaType::Bool
                           ? (good->toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                           : good->toString();
  file_->setValue(QString::fromLatin1(EntryOf(key).name), text);
  return Sync();
}

bool Settings::AddRecentHost(const QString& host, std::int32_t port) {
  if (!HostAllowed(host) || port < 1 || port > 65535) return false;
  // Erasing before inserting moves a known host to the front with its new port: a:23, b:23 with
  // B:2323 added becomes B:2323, a:23.
  std::erase_if(recent_, [&](const Host& h) { return SameHost(h.host, host); });
  recent_.insert(recent_.begin(), Host{host, port});
  if (static_cast<int>(recent_.size()) > MaxRecentHosts) recent_.resize(MaxRecentHosts);
  WriteRecentHosts();
  return Sync();
}

void Settings::WriteRecentHosts() {
  if (!file_) return;
  // The old entries go first: a shorter list would otherwise leave the keys past its end in the
  // file.
  file_->remove(QLatin1String(kRecentGroup));
  file_->beginWriteArray(QLatin1String(kRecentGroup), static_cast<int>(recent_.size()));
  for (std::size_t i = 0; i < recent_.size(); ++i) {
    file_->setArrayIndex(static_cast<int>(i));
    file_->setValue(QStringLiteral("host"), recent_[i].host);
    file_->setValue(QStringLiteral("port"), QString::number(recent_[i].port));
  }
  // Ends the group's prefix; otherwise the next Set() would write its key inside this group.
  file_->endArray();
}

// Returns a copy, so a caller can change it without touching what is kept. Names are matched
// exactly, case included, unlike hosts.
std::optional<Settings::Session> Settings::FindSession(const QString& name) const {
  for (const Session& session : sessions_) {
    if (session.name == name) return session;
  }
  return std::nullopt;
}

bool Settings::SaveSession(const Session& session) {
  if (!SessionNameAllowed(session.name) || !HostAllowed(session.host) || session.port < 1 ||
      session.port > 65535) {
    return false;
  }
  const auto same = std::find_if(sessions_.begin(), sessions_.end(),
                                 [&](const Session& s) { return s.name == session.name; });
  if (same != sessions_.end()) {
    *same = session;
  } else {
    sessions_.push_back(session);
  }
  WriteSessions();
  return Sync();
}

bool Settings::RenameSession(const QString& from, const QString& to) {
  // Renaming to the same name is allowed; without the from != to test, the session would clash
  // with itself.
  if (!SessionNameAllowed(to) || (from != to && FindSession(to))) return false;
  const auto it = std::find_if(sessions_.begin(), sessions_.end(),
                               [&](const Session& s) { return s.name == from; });
  if (it == sessions_.end()) return false;
  it->name = to;
  WriteSessions();
  return Sync();
}

bool Settings::DeleteSession(const QString& name) {
  // False here means no such session; from Sync() it means a failed write, with the session
  // already gone from memory.
  if (std::erase_if(sessions_, [&](const Session& s) { return s.name == name; }) == 0) return false;
  WriteSessions();
  return Sync();
}

// Rewrites the group from memory, so entries that ReadSessions() refused are gone from the file
// once this is written.
void Settings::WriteSessions() {
  if (!file_) return;
  file_->remove(QLatin1String(kSessionsGroup));
  file_->beginWriteArray(QLatin1String(kSessionsGroup), static_cast<int>(sessions_.size()));
  for (std::size_t i = 0; i < sessions_.size(); ++i) {
    const Session& s = sessions_[i];
    file_->setArrayIndex(static_cast<int>(i));
    file_->setValue(QStringLiteral("name"), s.name);
    file_->setValue(QStringLiteral("host"), s.host);
    file_->setValue(QStringLiteral("port"), QString::number(s.port));
    file_->setValue(QStringLiteral("emulation"), NameOf(EmulationName(s.emulation)));
    file_->setValue(QStringLiteral("charset"), NameOf(charset::Name(s.charset)));
    file_->setValue(QStringLiteral("log"), QLatin1String(LogChoiceName(s.log)));
  }
  file_->endArray();
}
