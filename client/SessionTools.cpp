// The main window's tools for a running session: Connect > Send, Log session...,
// Reconnect and Keepalive, and the session log's notes and flushing.
#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "TelnetCodes.h"
#include "ToQString.h"
#include "frmLog.h"
#include "frmTelnet.h"

namespace {
// File names are bytes in the system's encoding.
QString FromPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// Connect > Send, in menu order.
struct TelnetCommandItem {
  const char* caption;
  std::uint8_t code;
};
constexpr TelnetCommandItem kTelnetCommands[] = {
    {QT_TRANSLATE_NOOP("frmTelnet", "&Break"), telnet::BRK},
    {QT_TRANSLATE_NOOP("frmTelnet", "&Interrupt Process"), telnet::IP},
    {QT_TRANSLATE_NOOP("frmTelnet", "&Abort Output"), telnet::AO},
    {QT_TRANSLATE_NOOP("frmTelnet", "Are &You There"), telnet::AYT},
    {QT_TRANSLATE_NOOP("frmTelnet", "&Erase Character"), telnet::EC},
    {QT_TRANSLATE_NOOP("frmTelnet", "Erase &Line"), telnet::EL},
    {QT_TRANSLATE_NOOP("frmTelnet", "&No Operation"), telnet::NOP},
};

// A host name as part of a file name: what a name or an address may hold, the rest as "_".
QString FileNamePart(const QString& host) {
  QString part;
  for (const QChar ch : host) {
    const bool safe = ch.unicode() < 128 && (ch.isLetterOrNumber() || ch == u'.' || ch == u'-');
    part += safe ? ch : QChar(u'_');
  }
  return part;
}
}  // namespace

void frmTelnet::BuildSessionMenus(QMenu& mConnection) {
  mReconnect = mConnection.addAction(tr("&Reconnect"));
  mReconnect->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
  connect(mReconnect, &QAction::triggered, this, &frmTelnet::mReconnect_Click);
  mSend = mConnection.addMenu(tr("&Send"));
  for (const TelnetCommandItem& item : kTelnetCommands) {
    const std::uint8_t code = item.code;
    connect(mSend->addAction(tr(item.caption)), &QAction::triggered, this,
            [this, code] { SendTelnetCommand(code); });
  }
  mLog = mConnection.addAction(tr("&Log session..."));
  mLog->setCheckable(true);
  connect(mLog, &QAction::triggered, this, &frmTelnet::mLog_Click);
  mKeepalive = mConnection.addAction(QString());
  mKeepalive->setCheckable(true);
  connect(mKeepalive, &QAction::triggered, this,
          [this](bool on) { SetKeepalive(on ? keepaliveChosen_ : 0); });
  SetKeepalive(0);
  UpdateSessionMenus();
}

void frmTelnet::UpdateSessionMenus() {
  const bool telnet = Connected && !engine_.IsRaw();
  mSend->menuAction()->setEnabled(telnet);
  for (QAction* command : mSend->actions()) command->setEnabled(telnet);
  mReconnect->setEnabled(lastTarget_.has_value());
}

void frmTelnet::mReconnect_Click() {
  if (!lastTarget_) return;
  const Target target = *lastTarget_;
  Connection = target.type;
  ConnectToHost(target.host, target.port);
}

// Neither the Send menu nor the keepalive moves the view: the host answers neither on
// the screen. A raw connection has no telnet: its keepalive is the socket's probes alone.
void frmTelnet::SendTelnetCommand(std::uint8_t command) {
  if (engine_.IsRaw()) return;
  SendCommandBytes({telnet::IAC, command});
}

void frmTelnet::SetKeepalive(int seconds) {
  keepalive_.SetInterval(seconds);
  if (keepalive_.Interval() > 0) keepaliveChosen_ = keepalive_.Interval();
  winsockClient_->SetKeepalive(keepalive_.Interval());
  mKeepalive->setText(tr("&Keepalive every %1 s").arg(keepaliveChosen_));
  mKeepalive->setChecked(keepalive_.Interval() > 0);
}

QString frmTelnet::DefaultLogPath() const {
  const QString host = FileNamePart(ToQString(lastTarget_ ? lastTarget_->host : RemoteIPAd));
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  const QString name = host.isEmpty() ? QStringLiteral("brindle-%1.log").arg(stamp)
                                      : QStringLiteral("brindle-%1-%2.log").arg(host, stamp);
  return QDir(QDir::homePath()).filePath(name);
}

void frmTelnet::mLog_Click() {
  if (log_) {
    StopLog();
    return;
  }
  mLog->setChecked(false);  // ticked once a log runs
  frmLog dialog(DefaultLogPath(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  const QString path = dialog.Path();
  std::string reason;
  std::unique_ptr<SessionLog> log =
      SessionLog::Open(QFile::encodeName(path).toStdString(), dialog.Raw() ? SessionLog::Kind::Raw : SessionLog::Kind::Text,
                       dialog.Append(), &reason);
  if (!log) {
    QMessageBox::warning(this, tr("Brindle"),
                         tr("The session cannot be logged to %1: %2.").arg(path, ToQString(reason)));
    return;
  }
  StartLog(std::move(log));
}

void frmTelnet::StartLog(std::unique_ptr<SessionLog> log) {
  if (log_) StopLog();
  log_ = std::move(log);
  // The text log is what the terminal prints, in either emulation.
  if (log_->LogKind() == SessionLog::Kind::Text) {
    terminal_.SetPrintObserver(log_.get());
    xterm_.SetPrintObserver(log_.get());
  }
  if (Connected) {
    TcpClient& client = *winsockClient_;
    LogNote(tr("log started; connected to %1 (%2) port %3")
                .arg(ToQString(client.RemoteHost()), ToQString(client.RemoteHostIP()))
                .arg(client.RemotePort()));
    logMarkedStart_ = true;
  }
  logTimer_->start();
  const bool raw = log_->LogKind() == SessionLog::Kind::Raw;
  logIndicator_->setToolTip(tr("Logging to %1 (%2)")
                                .arg(FromPath(log_->Path()), raw ? tr("raw") : tr("text")));
  logIndicator_->show();
  mLog->setChecked(true);
}

void frmTelnet::StopLog() {
  if (!log_) return;
  if (logMarkedStart_) LogNote(tr("log stopped"));
  logMarkedStart_ = false;
  FlushLog();
  if (log_) EndLog({});
}

void frmTelnet::FlushLog() {
  if (log_ && !log_->Flush()) {
    EndLog(tr("Logging to %1 stopped: %2.").arg(FromPath(log_->Path()), ToQString(log_->Reason())));
  }
}

void frmTelnet::EndLog(const QString& failure) {
  terminal_.SetPrintObserver(nullptr);
  xterm_.SetPrintObserver(nullptr);
  // Its writer finishes what it was handed on its own: a slow disk holds it, not the
  // window. One that failed has finished already, and its failure is told below.
  log_->Close();
  if (failure.isEmpty()) {
    endedLogs_.push_back(std::move(log_));
  } else {
    log_.reset();
  }
  logMarkedStart_ = false;
  logIndicator_->hide();
  mLog->setChecked(false);
  // Not from inside the event that found it (a disconnect, say): the box waits for the
  // person, and the session goes on meanwhile.
  if (!failure.isEmpty()) {
    QTimer::singleShot(0, this, [this, failure] { QMessageBox::warning(this, tr("Brindle"), failure); });
  }
}

void frmTelnet::LogTick() {
  FlushLog();
  for (auto it = endedLogs_.begin(); it != endedLogs_.end();) {
    SessionLog& ended = **it;
    if (!ended.Closed()) {
      ++it;
      continue;
    }
    if (ended.Failed()) {
      // Not from inside the tick: the box waits for the person while ticks go on.
      const QString failure =
          tr("Logging to %1 stopped: %2.").arg(FromPath(ended.Path()), ToQString(ended.Reason()));
      QTimer::singleShot(0, this,
                         [this, failure] { QMessageBox::warning(this, tr("Brindle"), failure); });
    }
    it = endedLogs_.erase(it);
  }
  if (!log_ && endedLogs_.empty()) logTimer_->stop();
}

void frmTelnet::ResumeAfterLog() {
  if (log_ && log_->Backlogged()) return;
  logHold_->stop();
  WinsockClient_DataArrival(0);
}

void frmTelnet::LogNote(const QString& what) {
  const QDateTime now = QDateTime::currentDateTime();
  const int offset = now.offsetFromUtc() / 60;
  const QString zone = QStringLiteral("%1%2:%3")
                           .arg(QChar(offset < 0 ? u'-' : u'+'))
                           .arg(std::abs(offset) / 60, 2, 10, QChar(u'0'))
                           .arg(std::abs(offset) % 60, 2, 10, QChar(u'0'));
  const QString line = QStringLiteral("[Brindle %1 %2] %3")
                           .arg(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), zone, what);
  log_->Note(line.toStdString());
}

void frmTelnet::LogConnectionEnd(const QString& how) {
  if (!log_ || !logMarkedStart_) return;
  logMarkedStart_ = false;
  LogNote(how);
  FlushLog();
}
