// What the window keeps between runs: the settings file's values applied at start and
// written as a person chooses, the hosts connected to, named sessions (Connect >
// Sessions...), and the question before closing a connected xterm window.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "ToQString.h"
#include "frmSessions.h"
#include "frmTelnet.h"

namespace {
// The length is passed along because a string_view need not end in NUL. Each byte becomes one
// character, which suits ASCII and Latin-1 names but not UTF-8.
QString NameOf(std::string_view name) {
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// Each emulation has a character set setting of its own; whatever is not Xterm uses the classic
// key.
Settings::Key CharsetKey(Emulation emulation) {
  return emulation == Emulation::Xterm ? Settings::Key::CharsetXterm
                                       : Settings::Key::CharsetClassic;
}
}  // namespace

// Needs the menus built, as SetKeepalive and SetCharset touch their actions. The raw pointer is
// kept, so the settings must outlive the window's use of them; with null, the methods below that
// need settings do nothing or return empty or false.
void frmTelnet::UseSettings(Settings* settings) {
  settings_ = settings;
  if (!settings_) return;
  const Settings& s = *settings_;
  surface_.Scrollback().SetLimit(s.Number(Settings::Key::History));
  // A stored 0 is skipped: the keepalive stays off, as BuildSessionMenus left it, and the interval
  // offered in the menu stays as it was.
  if (s.Number(Settings::Key::Keepalive) > 0) SetKeepalive(s.Number(Settings::Key::Keepalive));

  QString family = s.Text(Settings::Key::Font);
  // A font that is gone is told; the default one, should it be missing, is Qt's to
  // stand in for, as always.
  if (family != DefaultFontFamily() &&
      !QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
    // A value that cannot be used is reported and replaced for this run; the stored one is not
    // overwritten here.
    s.Report(QStringLiteral("the font \"%1\" is not installed; ignored").arg(family));
    family = DefaultFontFamily();
  }
  const int size = s.Number(Settings::Key::FontSize);
  if (!SetTerminalFont(family, size)) {
    s.Report(QStringLiteral("view/font-size %1 makes cells outside %2 to %3 pixels high; ignored")
                 .arg(size)
                 .arg(MinCellHeight)
                 .arg(MaxCellHeight));
    // Just the size falls back; the family settled above is kept.
    SetTerminalFont(family, DefaultFontPixels);
  }
  SetColourScheme(ColourSchemeFromName(s.Text(Settings::Key::Colours).toStdString())
                      .value_or(ColourScheme::Classic));

  // Both entries are filled before SetCharset below reads one of them. A name that is not
  // recognised gives that emulation's default.
  for (const Emulation e : {Emulation::Classic, Emulation::Xterm}) {
    charsetOf_[static_cast<std::size_t>(e)] =
        charset::FromName(s.Text(CharsetKey(e)).toStdString()).value_or(DefaultCharset(e));
  }
  xtermCells_ = {s.Number(Settings::Key::XtermColumns), s.Number(Settings::Key::XtermRows)};
  askBeforeClosing_ = s.Flag(Settings::Key::AskBeforeClosing);
  SetEmulation(EmulationFromName(s.Text(Settings::Key::Emulation).toStdString())
                   .value_or(Emulation::Classic));
  // Takes the set of active_ because SetCharset writes to that entry; another emulation's set
  // would overwrite it.
  SetCharset(charsetOf_[static_cast<std::size_t>(active_)]);
}

// Adds a second slot to actions that already have one; Qt runs slots in the order they were
// connected. The lambdas read the window's state at click time, and Remember checks settings_ then
// too, so this may run before UseSettings.
void frmTelnet::RememberChoices() {
  // After the menu's own handlers: what they did is what is kept.
  for (QAction* item : mEmulation) {
    connect(item, &QAction::triggered, this,
            [this] { Remember(Settings::Key::Emulation, NameOf(EmulationName(chosen_))); });
  }
  for (QAction* item : mCharset) {
    connect(item, &QAction::triggered, this, [this] {
      // Key and value both follow active_, so one emulation's set is not stored under the other's
      // key.
      Remember(CharsetKey(active_),
               NameOf(charset::Name(charsetOf_[static_cast<std::size_t>(active_)])));
    });
  }
  // Unticking sets the interval to 0 first, so 0 is what gets stored and the next start leaves the
  // keepalive off.
  connect(mKeepalive, &QAction::triggered, this,
          [this] { Remember(Settings::Key::Keepalive, keepalive_.Interval()); });
}

// The common way to store a choice: does nothing without settings, and checks after the write
// whether it failed.
void frmTelnet::Remember(Settings::Key key, const QVariant& value) {
  if (!settings_) return;
  settings_->Set(key, value);
  TellSettingsFailure();
}

// Called after each write. The flag makes the message appear once: if ten writes in a row fail,
// the first is told and the other nine return early.
void frmTelnet::TellSettingsFailure() {
  if (!settings_ || !settings_->LastWriteFailed() || settingsFailureTold_) return;
  settingsFailureTold_ = true;
  panels_->Set(StatusPanels::Status, tr("Settings cannot be saved in %1").arg(settings_->Path()));
}

// A maximised or full-screen size comes from the screen, not from a choice, so it is not kept: a
// window saved at 80 by 24 and then maximised still has 80 by 24 stored.
void frmTelnet::RememberXtermSize() {
  if (!settings_ || active_ != Emulation::Xterm || isMaximized() || isFullScreen()) return;
  const int columns = surface_.Columns();
  const int rows = surface_.Rows();
  // Skips the write when neither number changed. Going from 80 by 24 to 100 by 24 stores both
  // again.
  if (columns == settings_->Number(Settings::Key::XtermColumns) &&
      rows == settings_->Number(Settings::Key::XtermRows)) {
    return;
  }
  Remember(Settings::Key::XtermColumns, columns);
  Remember(Settings::Key::XtermRows, rows);
}

// Copies the settings' hosts into the owner's own type, in the same order; without settings the
// list is empty.
std::vector<ConnectionOwner::RecentHost> frmTelnet::RecentHosts() {
  std::vector<RecentHost> hosts;
  if (!settings_) return hosts;
  for (const Settings::Host& h : settings_->RecentHosts())
    hosts.push_back({h.host.toStdString(), h.port});
  return hosts;
}

// True means go ahead, also when there is nothing to ask: the classic emulation, no connection, or
// the question turned off.
bool frmTelnet::ConfirmClose() {
  if (active_ != Emulation::Xterm || !Connected || !askBeforeClosing_) return true;
  QMessageBox box(QMessageBox::Question, tr("Brindle"),
                  tr("Close the connection to %1?").arg(ToQString(RemoteIPAd)),
                  QMessageBox::NoButton, this);
  QPushButton* close = box.addButton(tr("&Close"), QMessageBox::AcceptRole);
  box.addButton(QMessageBox::Cancel);
  // Enter therefore closes, while Escape counts as Cancel and gives false below.
  box.setDefaultButton(close);
  auto* never = new QCheckBox(tr("Do not ask again"), &box);
  box.setCheckBox(never);
  box.exec();
  // Read whichever button was pressed: ticked and then cancelled, this close is called off but the
  // next one goes ahead unasked.
  if (never->isChecked()) {
    askBeforeClosing_ = false;
    Remember(Settings::Key::AskBeforeClosing, false);
  }
  return box.clickedButton() == close;
}

// Sessions

std::optional<Settings::Session> frmTelnet::CurrentSession() const {
  // A session is a telnet connection: the file keeps no connection type.
  if (!lastTarget_ || lastTarget_->type != ConnectionType::Telnet) return std::nullopt;
  // The name stays empty here; SaveCurrentSession fills it in.
  Settings::Session session;
  session.host = ToQString(lastTarget_->host);
  session.port = lastTarget_->port;
  session.emulation = chosen_;
  session.charset = charsetOf_[static_cast<std::size_t>(chosen_)];
  // Describes the log running now. log_ is tested for null before its kind is asked.
  session.log = !log_                                      ? Settings::LogChoice::Off
                : log_->LogKind() == SessionLog::Kind::Raw ? Settings::LogChoice::Raw
                                                           : Settings::LogChoice::Text;
  if (!Settings::HostAllowed(session.host)) return std::nullopt;
  return session;
}

namespace {
// A free function has no tr of its own, hence QObject::tr. Each arg fills the lowest number left:
// host, port, then the last three together.
QString Describe(const Settings::Session& s) {
  const QString log = s.log == Settings::LogChoice::Raw    ? QObject::tr("raw log")
                      : s.log == Settings::LogChoice::Text ? QObject::tr("text log")
                                                           : QObject::tr("no log");
  return QObject::tr("%1 port %2, %3, %4, %5")
      .arg(s.host)
      .arg(s.port)
      .arg(NameOf(EmulationName(s.emulation)), NameOf(charset::Name(s.charset)), log);
}
}  // namespace

QStringList frmTelnet::SessionNames() {
  QStringList names;
  if (!settings_) return names;
  for (const Settings::Session& s : settings_->Sessions()) names.append(s.name);
  return names;
}

// Empty for a name that is not found, as well as without settings.
QString frmTelnet::SessionSummary(const QString& name) {
  if (!settings_) return {};
  const std::optional<Settings::Session> session = settings_->FindSession(name);
  return session ? Describe(*session) : QString();
}

// Empty without settings too, even while connected, since the session could not be saved then.
QString frmTelnet::CurrentSummary() {
  const std::optional<Settings::Session> session = CurrentSession();
  return session && settings_ ? Describe(*session) : QString();
}

// Refuses when CurrentSession has nothing to offer: no target yet, a connection that is not
// telnet, or a host the settings do not allow. The result is the settings' own answer; a failed
// write is also told in the status panel.
bool frmTelnet::SaveCurrentSession(const QString& name) {
  std::optional<Settings::Session> session = CurrentSession();
  if (!settings_ || !session) return false;
  session->name = name;
  const bool saved = settings_->SaveSession(*session);
  TellSettingsFailure();
  return saved;
}

bool frmTelnet::RenameSession(const QString& from, const QString& to) {
  if (!settings_) return false;
  const bool renamed = settings_->RenameSession(from, to);
  TellSettingsFailure();
  return renamed;
}

bool frmTelnet::DeleteSession(const QString& name) {
  if (!settings_) return false;
  const bool deleted = settings_->DeleteSession(name);
  TellSettingsFailure();
  return deleted;
}

bool frmTelnet::SessionNameAllowed(const QString& name) {
  return Settings::SessionNameAllowed(name);
}

// A name that is no longer there is passed over without a message.
void frmTelnet::OpenSession(const QString& name) {
  if (!settings_) return;
  if (const std::optional<Settings::Session> session = settings_->FindSession(name))
    ConnectSession(*session);
}

// The window is passed twice: as the object the dialog works with and as its parent. exec returns
// once the dialog is closed.
void frmTelnet::mSessions_Click() {
  frmSessions dialog(*this, this);
  dialog.exec();
}

// Applies the session before connecting, so that emulation and character set are in place first.
// None of this goes through the menu's triggered signal, so the choices RememberChoices keeps are
// not replaced by the session's.
void frmTelnet::ConnectSession(const Settings::Session& session) {
  SetEmulation(session.emulation);
  Connection = ConnectionType::Telnet;
  charsetOf_[static_cast<std::size_t>(session.emulation)] = session.charset;
  // SetCharset writes to the entry of active_, so it is called just when that is the session's
  // emulation. Otherwise the line above has stored the set for later use.
  if (active_ == session.emulation) SetCharset(session.charset);
  ConnectToHost(session.host.toStdString(), session.port);
  // A log already running goes on, and the session's own log choice is then ignored.
  if (session.log == Settings::LogChoice::Off || log_) return;
  // A file of its own, named after the host and the time, as Log session... offers.
  const QString path = DefaultLogPath();
  std::string reason;
  std::unique_ptr<SessionLog> log = SessionLog::Open(
      QFile::encodeName(path).toStdString(),
      session.log == Settings::LogChoice::Raw ? SessionLog::Kind::Raw : SessionLog::Kind::Text,
      /*append=*/false, &reason);
  if (!log) {
    // The connection started above is kept; it goes on without a log.
    QMessageBox::warning(
        this, tr("Brindle"),
        tr("The session cannot be logged to %1: %2.").arg(path, ToQString(reason)));
    return;
  }
  // Hands over ownership. StartLog writes its opening note just when Connected is already set.
  StartLog(std::move(log));
}
