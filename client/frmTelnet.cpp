#include "frmTelnet.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QTime>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "AboutBox.h"
#include "Help.h"
#include "KeyMap.h"
#include "Printable.h"
#include "QtTcpClient.h"
#include "TerminalFont.h"
#include "TerminalView.h"
#include "ToQString.h"
#include "Trace.h"
#include "TraceTexts.h"

namespace {
constexpr int kCursorBlinkMs = 450;
// The most times DoConnect reads State while it waits for its own Close.
constexpr int kCloseWaitReads = 1000;

// The time of day in seconds, to the hundredth.
std::string SecondsOfDay() {
  const int centis = QTime::currentTime().msecsSinceStartOfDay() / 10;
  return QString::asprintf("%d.%02d", centis / 100, centis % 100).toStdString();
}

namespace text = telnet::text;

// What the session log holds is written at least this often.
constexpr int kLogFlushMs = 1000;
// How often a log that holds up reading is asked whether its disk has caught up.
constexpr int kLogHoldMs = 20;
// What a turn of the event loop gives to what the host sent: short enough for 30 and
// more repaints a second and a key sent at once during a flood, long enough that the
// turns cost little.
constexpr auto kReceiveSlice = std::chrono::milliseconds(16);
}  // namespace

frmTelnet::frmTelnet(std::unique_ptr<TcpClient> client, QWidget* parent)
    : QMainWindow(parent),
      winsockClient_(client ? std::move(client) : std::make_unique<QtTcpClient>()),
      font_(TerminalFont()),
      surface_(TerminalCellSize(font_).width(), TerminalCellSize(font_).height()),
      terminal_(surface_, *this),
      keepalive_(*winsockClient_, [this] { SendTelnetCommand(telnet::NOP); }),
      engine_(terminal_, keepalive_, telnetTrace_),
      xterm_(surface_, keepalive_, *this) {
  setWindowTitle(QStringLiteral("Brindle"));
  // Fixed single border, minimise button, no maximise button.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  winsockClient_->SetEventSink(this);
  // Keys come to the window itself: it has no control that takes them.
  setFocusPolicy(Qt::StrongFocus);

  view_ = new TerminalView(surface_, font_, this);
  setCentralWidget(view_);
  connect(view_, &TerminalView::SelectionFinished, this, &frmTelnet::mCopy_Click);
  connect(view_, &TerminalView::CellsResized, this, &frmTelnet::XtermResized);
  // The middle button pastes what was last selected anywhere, as X programs do.
  connect(view_, &TerminalView::PasteRequested, this, [this] {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    PasteText(clipboard->text(clipboard->supportsSelection() ? QClipboard::Selection
                                                             : QClipboard::Clipboard));
  });

  statTCP = new QLineEdit(QStringLiteral("0"), this);
  statTCP->hide();
  connect(statTCP, &QLineEdit::textChanged, this, &frmTelnet::statTCP_Change);

  cursor_timer = new QTimer(this);
  cursor_timer->setInterval(kCursorBlinkMs);
  connect(cursor_timer, &QTimer::timeout, this, [this] {
    if (active_ == Emulation::Xterm) {
      view_->ToggleCursorBlink();
    } else {
      terminal_.CursorTimerTick();
    }
  });

  logTimer_ = new QTimer(this);
  logTimer_->setInterval(kLogFlushMs);
  connect(logTimer_, &QTimer::timeout, this, &frmTelnet::LogTick);
  receiveOn_ = new QTimer(this);
  receiveOn_->setSingleShot(true);
  receiveOn_->setInterval(0);
  connect(receiveOn_, &QTimer::timeout, this, [this] { WinsockClient_DataArrival(0); });
  logHold_ = new QTimer(this);
  logHold_->setInterval(kLogHoldMs);
  connect(logHold_, &QTimer::timeout, this, &frmTelnet::ResumeAfterLog);

  BuildMenus();
  panels_.emplace(*statusBar());
  // Beside the four panels, which keep their texts: shown while the session is logged.
  logIndicator_ = new QLabel(tr("Log"), statusBar());
  logIndicator_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  statusBar()->addPermanentWidget(logIndicator_);
  logIndicator_->hide();
  Form_Load();

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

frmTelnet::~frmTelnet() {
  winsockClient_->SetEventSink(nullptr);
  RememberXtermSize();
  if (!log_) return;
  terminal_.SetPrintObserver(nullptr);
  xterm_.SetPrintObserver(nullptr);
  // Nothing held is lost at exit; there is no window left to show a failure in.
  if (logMarkedStart_) LogNote(tr("Brindle ended"));
  if (!log_->Sync()) {
    std::fprintf(stderr, "brindle: logging to %s stopped: %s\n",
                 printable::EscapeControls(log_->Path()).c_str(), log_->Reason().c_str());
  }
}

QLabel* frmTelnet::Panel(const QString& key) const { return panels_->Find(key); }

QString frmTelnet::PanelText(const QString& key) const {
  const QLabel* label = Panel(key);
  return label ? label->text() : QString();
}

QStringList frmTelnet::PanelKeys() const { return panels_->Keys(); }

void frmTelnet::Form_Load() {
  RemoteIPAd.clear();
  RemotePort = 23;
  panels_->Set(StatusPanels::Lip, ToQString(winsockClient_->LocalIP()));
  terminal_.InitTerminal();
}

void frmTelnet::SizeToScreen(int width, int height) {
  // The terminal counts pixels of cells at the normal size; the view shows them at
  // the zoom's.
  const TextSize unit = surface_.TextSizeOfM();
  const double across = static_cast<double>(surface_.CellWidth()) / unit.Width;
  const double down = static_cast<double>(surface_.CellHeight()) / unit.Height;
  width = static_cast<int>(std::lround(width * across));
  height = static_cast<int>(std::lround(height * down));
  view_->setFixedSize(width, height);
  // Client area: exactly the screen above the status bar, plus the menu bar.
  const int menuHeight = menuBar()->sizeHint().height();
  setFixedSize(width, menuHeight + height + statusBar()->height());
}

void frmTelnet::EnableCursorTimer() {
  if (!cursor_timer->isActive()) cursor_timer->start();
}

void frmTelnet::statTCP_Change() {
  if (statTCP->text() != QLatin1String("1")) return;
  DoConnect();
}

void frmTelnet::DoConnect() {
  if (Connecting) return;
  Connecting = true;
  lastTarget_ = Target{RemoteIPAd, RemotePort, Connection};
  engine_.UseRaw(Connection == ConnectionType::Raw);
  lineEditor_.TakeLine();  // what was typed for the last connection is not this one's
  UpdateSessionMenus();
  UpdateInputMenus();
  if (telnetTrace_.IsOn()) telnetTrace_.Line(text::LineBreak, text::DoConnect, SecondsOfDay());

  TcpClient& client = *winsockClient_;
  if (client.State() != SocketState::Closed) {
    client.Close();
    client.SetRemotePort(0);
    client.SetLocalPort(0);
    // The wait handles no events, so nothing but Close itself can change State
    // here; it ends on its first read, since Close leaves State at 0 when it returns.
    // It is bounded so that a client that broke that promise could not hang the window.
    for (int i = 0; i < kCloseWaitReads && client.State() != SocketState::Closed; ++i) {
    }
  }
  client.SetRemoteHost(RemoteIPAd);
  client.SetRemotePort(RemotePort);
  client.Connect();
  StartScreen();
  panels_->Set(StatusPanels::Status, tr("Connecting to remote host"));
}

void frmTelnet::WinsockClient_Connect() {
  TcpClient& client = *winsockClient_;
  if (telnetTrace_.IsOn()) {
    telnetTrace_.Line(text::Connect, SecondsOfDay(), " ", text::Open, client.RemoteHost(),
                      text::CloseSpace, text::Open, client.RemoteHostIP(), text::CloseSpace,
                      text::Open, client.RemotePort(), text::Close);
  }
  if (!engine_.IsRaw()) {
    telnetTrace_.Line(text::InitialOffer, " ", text::SentOfferDo);
    telnetTrace_.Line(text::InitialOffer, " ", text::SentOfferWill);
  }
  engine_.SendConnectOffer();
  Connected = true;
  keepalive_.SetSessionUp(true);
  UpdateSessionMenus();
  // The hosts offered are telnet hosts: a raw service's port would be wrong there.
  if (settings_ && lastTarget_ && lastTarget_->type == ConnectionType::Telnet) {
    settings_->AddRecentHost(ToQString(lastTarget_->host), lastTarget_->port);
    TellSettingsFailure();
  }
  if (log_) {
    LogNote(tr("connected to %1 (%2) port %3")
                .arg(ToQString(client.RemoteHost()), ToQString(client.RemoteHostIP()))
                .arg(client.RemotePort()));
    logMarkedStart_ = true;
  }
  panels_->Set(StatusPanels::Mode, tr("Connected"));
  panels_->Set(StatusPanels::Lip, ToQString(client.LocalIP()));
  panels_->Set(StatusPanels::Rip, ToQString(client.RemoteHostIP()));
  panels_->Set(StatusPanels::Status, tr("Connection accepted by remote host"));
}

void frmTelnet::WinsockClient_DataArrival(std::int32_t bytesTotal) {
  if (Receiving) return;
  Receiving = true;
  const bool classic = active_ == Emulation::Classic;
  if (classic) terminal_.CursorHold(true);
  // Everything waiting is read, in chunks, so that no byte is left to wait for an
  // event that may never come; `bytesTotal` is covered by that. A flood is taken a
  // slice of time at a turn of the event loop, the rest on the next turn, so that the
  // screen is repainted and typed keys go out meanwhile. A connection that is over
  // delivers everything at once: it is about to be closed.
  (void)bytesTotal;
  const auto sliceEnd = std::chrono::steady_clock::now() + kReceiveSlice;
  for (;;) {
    // A log whose disk lags too far behind: what the host sends waits, in order, until
    // it has caught up. A connection that is over delivers everything.
    const bool logLags = log_ && log_->Backlogged();
    if (logLags && winsockClient_->State() == SocketState::Connected) [[unlikely]] {
      logHold_->start();
      break;
    }
    const std::int32_t n =
        winsockClient_->GetData(batch_.data(), static_cast<std::int32_t>(batch_.size()));
    if (n <= 0) break;
    if (log_) [[unlikely]] {
      engine_.DispatchAll(batch_.data(), static_cast<std::size_t>(n), *log_);
    } else {
      engine_.DispatchAll(batch_.data(), static_cast<std::size_t>(n));
    }
    if (std::chrono::steady_clock::now() >= sliceEnd &&
        winsockClient_->State() == SocketState::Connected) [[unlikely]] {
      receiveOn_->start();
      break;
    }
  }
  if (classic) {
    terminal_.CursorHold(false);
  } else {
    ShowXtermCursor();
  }
  Receiving = false;
  // The host may just have agreed to echo, which ends line editing where it is Auto.
  if (!lineEditor_.Empty()) FlushLineEditor();
}

void frmTelnet::cmdHelp_Click() { ShowHelp(this, QCoreApplication::applicationDirPath()); }

void frmTelnet::cmdAbout_Click() { ShowAboutBox(this); }

void frmTelnet::mSettings_Click() {
  // One dialog at a time: showing it again brings the open one forward as it is.
  // A dialog that is closing (hidden, not yet destroyed) does not count.
  if (remoteHost_ && remoteHost_->isVisible()) {
    remoteHost_->raise();
    remoteHost_->activateWindow();
    return;
  }
  remoteHost_ = new frmTCPIP(*this, this);
  remoteHost_->show();
  remoteHost_->activateWindow();
}

ConnectionOwner::Variables frmTelnet::PublicVariables() {
  return {RemotePort, TraceTelnet, Tracevt100, *statTCP, Connection};
}

void frmTelnet::ConnectToHost(const std::string& host, std::int32_t port) {
  statTCP->setText(QStringLiteral("0"));
  // A connection that stands ends as Disconnect ends it: otherwise the status bar
  // would go on saying "Connected" and DoConnect would ignore the request.
  if (Connecting || Connected) mClose_Click();
  TcpClient& client = *winsockClient_;
  client.Close();
  client.SetLocalPort(0);
  RemoteIPAd = host;
  RemotePort = port;
  client.SetRemotePort(port);
  client.SetRemoteHost(RemoteIPAd);
  statTCP->setText(QStringLiteral("1"));  // runs DoConnect before it returns
}

void frmTelnet::mCopy_Click() {
  if (!view_->HasSelection()) return;
  const QString text = view_->SelectedText();
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(text, QClipboard::Clipboard);
  if (clipboard->supportsSelection()) clipboard->setText(text, QClipboard::Selection);
}

void frmTelnet::mPaste_Click() { PasteText(QGuiApplication::clipboard()->text()); }

void frmTelnet::PasteText(const QString& text) {
  if (!Connected) return;
  const ByteString bytes = active_ == Emulation::Xterm
                               ? XtermPasteBytes(text, KeyModes(nullptr), xterm_.Charset())
                               : GetPasteBytes(text, terminal_.Charset());
  // What waits to be sent is bounded (a host that does not read would otherwise have
  // each paste pile up), so a paste that would pass the bound is refused, and the
  // Status panel, where the window tells what became of the connection, says why.
  const auto doubled = engine_.IsRaw() ? 0 : std::count(bytes.begin(), bytes.end(), telnet::IAC);
  const auto size = static_cast<std::int64_t>(bytes.size() + doubled);
  const std::int64_t waiting = winsockClient_->BytesToWrite() + size;
  if (waiting > TcpClient::SendQueueLimit) {
    const QLocale english(QLocale::English);
    panels_->Set(StatusPanels::Status,
                 tr("Paste refused: %1 KB would wait, %2 KB at most")
                     .arg(english.toString((waiting + 1023) / 1024),
                          english.toString(TcpClient::SendQueueLimit / 1024)));
    return;
  }
  SendTyped(bytes);
}

void frmTelnet::WinsockClient_Close() {
  LogConnectionEnd(tr("connection closed by the host"));
  mClose_Click();
}

// Disconnect runs the steps of the host closing the connection.
void frmTelnet::mClose_Click() {
  LogConnectionEnd(tr("disconnected"));
  TcpClient& client = *winsockClient_;
  panels_->Set(StatusPanels::Mode, tr("Closed"));
  panels_->Set(StatusPanels::Lip, ToQString(client.LocalIP()));
  panels_->Set(StatusPanels::Rip, QString());
  panels_->Set(StatusPanels::Status, tr("Connection reset"));
  if (telnetTrace_.IsOn()) telnetTrace_.Line(text::Closed, SecondsOfDay());
  client.Close();
  client.SetRemotePort(0);
  client.SetLocalPort(0);
  SessionDown();
}

void frmTelnet::SessionDown() {
  Connecting = false;
  Connected = false;
  keepalive_.SetSessionUp(false);
  UpdateSessionMenus();
}

void frmTelnet::WinsockClient_Error(std::int16_t number, const std::string& description) {
  const QString status = QString::number(number) + QStringLiteral(" - ") + ToQString(description);
  LogConnectionEnd(tr("connection lost: %1").arg(status));
  panels_->Set(StatusPanels::Status, status);
  SessionDown();
}

void frmTelnet::closeEvent(QCloseEvent* event) {
  // QueryUnload: the close is refused only by a person who answers that question.
  if (!ConfirmClose()) {
    event->ignore();
    return;
  }
  LogConnectionEnd(tr("window closed"));
  TcpClient& client = *winsockClient_;
  client.Close();
  client.SetRemoteHost("0.0.0.0");
  client.SetRemotePort(0);
  SessionDown();
  event->accept();
  // Unload: the program ends, and every other window with it.
  QCoreApplication::quit();
}

void frmTelnet::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  const bool minimized = isMinimized();
  const bool wasMinimized = surface_.IsMinimized();
  surface_.SetMinimized(minimized);
  // Nothing was drawn while minimized: the window system asks for a repaint. The
  // xterm emulation's cells are its model, drawn whatever the window's state.
  if (wasMinimized && !minimized && active_ == Emulation::Classic) terminal_.RepaintScreen();
}

void frmTelnet::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  if (active_ == Emulation::Classic) terminal_.RepaintScreen();
}

bool frmTelnet::RunMenuShortcut(const QKeyEvent& event) {
  const QKeySequence pressed(
      QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key())));
  for (QAction* action : findChildren<QAction*>()) {
    if (!action->shortcuts().contains(pressed)) continue;
    // A greyed command does nothing, and its key is still not typed.
    if (action->isEnabled()) action->trigger();
    return true;
  }
  return false;
}

void frmTelnet::keyPressEvent(QKeyEvent* event) {
  // A menu shortcut that reaches the window as a key runs its command and is never
  // typed. Qt takes shortcuts before the window sees the key only while the window
  // system has made this window the active one; without a window manager, or just
  // after the Remote host dialog closed, it has not, and Ctrl+D would reach the
  // host's shell as end of input.
  if (RunMenuShortcut(*event)) {
    event->accept();
    return;
  }
  // Page Up and Page Down send nothing, so with Shift they scroll the view instead.
  if (view_->ScrollByKey(event->key(), event->modifiers())) {
    event->accept();
    return;
  }
  if (active_ == Emulation::Xterm) {
    XtermKeyPress(*event);
  } else {
    SendTyped(keyboard_.Keystroke(event->key(), event->modifiers(), event->text()));
  }
  event->accept();
}

void frmTelnet::keyReleaseEvent(QKeyEvent* event) {
  if (!event->isAutoRepeat()) keyboard_.KeyUp(GetKeyCode(event->key()));
  event->accept();
}

bool frmTelnet::focusNextPrevChild(bool /*next*/) { return false; }

void frmTelnet::SendTyped(const ByteString& bytes) {
  if (bytes.empty() || !Connected) return;
  const charset::Kind kind = active_ == Emulation::Xterm ? xterm_.Charset() : terminal_.Charset();
  if (LineEditingOn()) {
    view_->ScrollToLive();
    const LineEditor::Result edited = lineEditor_.Take(bytes, kind);
    if (LocalEchoOn()) EchoLocally(edited.echo);
    SendKeystroke(edited.send);
    return;
  }
  if (!lineEditor_.Empty()) FlushLineEditor();
  if (LocalEchoOn()) {
    view_->ScrollToLive();
    EchoLocally(EchoOfTyped(bytes));
  }
  SendKeystroke(bytes);
}

void frmTelnet::FlushLineEditor() {
  if (LineEditingOn()) return;
  SendKeystroke(lineEditor_.TakeLine());
}

void frmTelnet::EchoLocally(const ByteString& bytes) {
  if (bytes.empty()) return;
  if (active_ == Emulation::Xterm) {
    xterm_.Receive(bytes.data(), bytes.size());
    ShowXtermCursor();
    return;
  }
  Receiving = true;
  terminal_.CursorHold(true);
  for (const std::uint8_t b : bytes) {
    // Drawn as typed: a 255 here is a character, never a command.
    if (terminal_.ProcessDataByte<true>(b) != telnet::StateData) terminal_.ReceiveByte255();
  }
  terminal_.FlushPrinted();
  terminal_.CursorHold(false);
  Receiving = false;
}

InputMode frmTelnet::LocalEchoMode() const {
  if (localEchoChosen_) return *localEchoChosen_;
  return engine_.IsRaw() || active_ == Emulation::Xterm ? InputMode::Auto : InputMode::Off;
}

InputMode frmTelnet::LineEditingMode() const {
  if (lineEditingChosen_) return *lineEditingChosen_;
  return engine_.IsRaw() || active_ == Emulation::Xterm ? InputMode::Auto : InputMode::Off;
}

namespace {
bool IsOn(InputMode mode, bool hostEchoes) {
  return mode == InputMode::On || (mode == InputMode::Auto && !hostEchoes);
}
}  // namespace

bool frmTelnet::LocalEchoOn() const { return IsOn(LocalEchoMode(), engine_.State().HostEchoes); }

bool frmTelnet::LineEditingOn() const {
  return IsOn(LineEditingMode(), engine_.State().HostEchoes);
}

void frmTelnet::SetLocalEcho(InputMode mode) {
  localEchoChosen_ = mode;
  UpdateInputMenus();
}

void frmTelnet::SetLineEditing(InputMode mode) {
  lineEditingChosen_ = mode;
  UpdateInputMenus();
  if (!lineEditor_.Empty()) FlushLineEditor();
}

void frmTelnet::UpdateInputMenus() {
  mLocalEcho[static_cast<std::size_t>(LocalEchoMode())]->setChecked(true);
  mLineEditing[static_cast<std::size_t>(LineEditingMode())]->setChecked(true);
}

void frmTelnet::SendKeystroke(const ByteString& bytes) {
  if (bytes.empty() || !Connected) return;
  // What goes to the host is answered on the screen: the view shows it first.
  view_->ScrollToLive();
  // A raw connection has no telnet: 255 is a byte like any other.
  if (engine_.IsRaw() || std::find(bytes.begin(), bytes.end(), telnet::IAC) == bytes.end())
      [[likely]] {
    SendCommandBytes(bytes);
    return;
  }
  ByteString doubled;
  doubled.reserve(bytes.size() + 8);
  for (const std::uint8_t b : bytes) {
    doubled.push_back(b);
    if (b == telnet::IAC) doubled.push_back(telnet::IAC);
  }
  SendCommandBytes(doubled);
}

void frmTelnet::SendCommandBytes(const ByteString& bytes) {
  if (bytes.empty() || !Connected) return;
  TcpClient& client = *winsockClient_;
  keepalive_.SendData(bytes);
  std::string description;
  const std::int16_t number = client.LastSendError(&description);
  // A keystroke that cannot go out means the connection is gone: say so as an error does.
  if (number != 0) WinsockClient_Error(number, description);
}
