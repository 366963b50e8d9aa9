#pragma once
// The main window: owner of the connection, the terminal screen and the status bar.
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CellSurface.h"
#include "ColourSchemes.h"
#include "ConnectionOwner.h"
#include "Emulation.h"
#include "Keepalive.h"
#include "Keyboard.h"
#include "LineEditor.h"
#include "SessionLog.h"
#include "SessionOwner.h"
#include "Settings.h"
#include "StatusPanels.h"
#include "TcpClient.h"
#include "TelnetEngine.h"
#include "Terminal.h"
#include "TerminalFont.h"
#include "TerminalView.h"
#include "XtermKeys.h"
#include "frmTCPIP.h"
#include "vt100.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;

class frmTelnet final : public QMainWindow,
                        public TcpClientEvents,
                        public vt100::TerminalHost,
                        public xterm::TerminalHost,
                        public ConnectionOwner,
                        public SessionOwner {
  Q_OBJECT

 public:
  // The window owns `client`; without one it makes a QtTcpClient.
  explicit frmTelnet(std::unique_ptr<TcpClient> client = nullptr, QWidget* parent = nullptr);
  ~frmTelnet() override;

  // Public variables, written by the Remote host dialog.
  bool Receiving = false;
  std::string RemoteIPAd;
  // Wide enough for every TCP port: a 16-bit signed port could not hold those above 32767.
  std::int32_t RemotePort = 23;
  bool TraceTelnet = false;
  bool Tracevt100 = false;
  // The type of the next connection: the dialog's choice, or --raw.
  ConnectionType Connection = ConnectionType::Telnet;

  // The hidden field that carries the connect request: "0" then "1".
  QLineEdit* statTCP = nullptr;

  TcpClient& WinsockClient() { return *winsockClient_; }
  vt100::Terminal& Terminal() { return terminal_; }
  xterm::Terminal& Xterm() { return xterm_; }
  telnet::TelnetEngine& Engine() { return engine_; }
  CellSurface& Screen() { return surface_; }
  TerminalView* View() const { return view_; }
  QTimer* CursorTimer() const { return cursor_timer; }
  bool IsConnecting() const { return Connecting; }
  bool IsConnected() const { return Connected; }
  bool IsCtrlDown() const { return keyboard_.CtrlDown; }
  // The Remote host dialog while it is open.
  frmTCPIP* RemoteHostDialog() const { return remoteHost_; }
  // The status bar's panels by key ("Mode", "Lip", "Rip", "Status"), left to right.
  QStringList PanelKeys() const;
  QString PanelText(const QString& key) const;
  QLabel* Panel(const QString& key) const;

  // Menu commands
  QAction* mSettings = nullptr;
  QAction* mOpen = nullptr;
  QAction* mClose = nullptr;
  QAction* mExit = nullptr;
  QAction* mCopy = nullptr;
  QAction* mPaste = nullptr;
  QAction* mFind = nullptr;
  QAction* mClearHistory = nullptr;
  QAction* cmdHelp = nullptr;
  QAction* cmdAbout = nullptr;
  // Character set: Windows-1252, UTF-8, PC code page 437, by charset::Kind.
  std::array<QAction*, 3> mCharset{};
  // Terminal > Emulation: Classic, xterm, by Emulation.
  std::array<QAction*, 2> mEmulation{};
  // Terminal > Local echo and Terminal > Line editing: Auto, On, Off, by InputMode.
  std::array<QAction*, 3> mLocalEcho{};
  std::array<QAction*, 3> mLineEditing{};
  // For people who keep equipment running: again to the last host, telnet commands,
  // the session log and the keepalive.
  QAction* mReconnect = nullptr;
  QMenu* mSend = nullptr;
  QAction* mLog = nullptr;
  QAction* mKeepalive = nullptr;
  // Connect > Sessions..., and the View menu: zoom, font and colours.
  QAction* mSessions = nullptr;
  QAction* mZoomIn = nullptr;
  QAction* mZoomOut = nullptr;
  QAction* mZoomNormal = nullptr;
  QAction* mFont = nullptr;
  std::array<QAction*, 3> mColours{};  // by ColourScheme

  void DoConnect();
  void cmdHelp_Click();
  void cmdAbout_Click();
  void mSettings_Click();
  void mClose_Click();
  // The character set of what the host sends from now on and of what is typed and
  // pasted, in the emulation in force; the menu's tick follows it.
  void SetCharset(charset::Kind kind);
  // The emulation of the next connection, and of the screen at once while no
  // connection stands; the menu's tick follows it.
  void SetEmulation(Emulation emulation);
  Emulation CurrentEmulation() const { return active_; }
  Emulation ChosenEmulation() const { return chosen_; }
  // Local echo and line editing as chosen, from now on. Until a choice is made each
  // is Auto on a raw connection and in the xterm emulation, and Off for the classic
  // emulation's telnet, which shows only what the host echoes; the menus' ticks show
  // the mode in force.
  void SetLocalEcho(InputMode mode);
  void SetLineEditing(InputMode mode);
  InputMode LocalEchoMode() const;
  InputMode LineEditingMode() const;
  // Whether each is on now: Auto is on while the host does not echo.
  bool LocalEchoOn() const;
  bool LineEditingOn() const;
  // Edit: the selected cells to the clipboard and the primary selection; the clipboard
  // to the host.
  void mCopy_Click();
  void mPaste_Click();
  // Sends text to the host as if it were typed, in one message, while connected.
  void PasteText(const QString& text);

  // Connect > Reconnect: the steps of the Remote host dialog's Connect, with the host
  // and port of the last connection attempt.
  void mReconnect_Click();
  // Connect > Send: IAC and the command byte in one message, while connected (never on
  // a raw connection, which has no telnet).
  void SendTelnetCommand(std::uint8_t command);
  // Connect > Log session...: asks for a file and starts logging, or ends the log.
  void mLog_Click();
  // Logs the session to `log`, which is open, from now on.
  void StartLog(std::unique_ptr<SessionLog> log);
  void StopLog();
  SessionLog* Log() const { return log_.get(); }
  // Beside the status panels: shown while the session is logged.
  QLabel* LogIndicator() const { return logIndicator_; }
  // Writes what the log holds; a failed write ends logging and says why in a message box.
  void FlushLog();
  // brindle-HOST-YYYYMMDD-HHMMSS.log in the home folder.
  QString DefaultLogPath() const;
  // Seconds without a send before IAC NOP goes out, and the socket's keepalive; 0 off.
  void SetKeepalive(int seconds);
  const Keepalive& KeepaliveState() const { return keepalive_; }

  // The settings file: what it holds is applied now (the command line's options come
  // after), and what a person chooses from here on is written to it. Without one, as
  // in tests, nothing is kept. `settings` outlives the window.
  void UseSettings(Settings* settings);
  // View: the cells in another size or font, in whole pixels; the screen keeps its
  // columns and rows and the window fits around it (a maximised xterm window keeps
  // its size, and the grid and the host follow). False for a size out of bounds.
  bool SetTerminalFont(const QString& family, int pixelSize);
  void ZoomIn();
  void ZoomOut();
  void ZoomNormal();
  QString FontFamily() const { return fontFamily_; }
  int FontPixels() const { return fontPixels_; }
  void mFont_Click();
  void SetColourScheme(ColourScheme scheme);
  ColourScheme CurrentColourScheme() const { return scheme_; }
  // Connect > Sessions...
  void mSessions_Click();
  // Connects as the session says: its emulation and character set, and its log.
  void ConnectSession(const Settings::Session& session);
  // Closing while connected in the xterm emulation asks first, unless the person said
  // not to; true when the window may close.
  bool ConfirmClose();

  // ConnectionOwner
  Variables PublicVariables() override;
  // The steps of the Remote host dialog's Connect, which the command line takes too:
  // a connection that stands ends, the client is closed, host and port are stored,
  // and the connect request runs DoConnect.
  void ConnectToHost(const std::string& host, std::int32_t port) override;
  std::vector<RecentHost> RecentHosts() override;

  // SessionOwner
  QStringList SessionNames() override;
  QString SessionSummary(const QString& name) override;
  QString CurrentSummary() override;
  bool SaveCurrentSession(const QString& name) override;
  bool RenameSession(const QString& from, const QString& to) override;
  bool DeleteSession(const QString& name) override;
  void OpenSession(const QString& name) override;
  bool SessionNameAllowed(const QString& name) override;

  // TcpClientEvents
  void WinsockClient_Connect() override;
  void WinsockClient_DataArrival(std::int32_t bytesTotal) override;
  void WinsockClient_Close() override;
  void WinsockClient_Error(std::int16_t number, const std::string& description) override;

  // vt100::TerminalHost
  bool IsReceiving() const override { return Receiving; }
  trace::Gate Vt100Trace() const override { return Tracevt100; }
  void SizeToScreen(int width, int height) override;
  void EnableCursorTimer() override;

  // xterm::TerminalHost
  void Bell() override;
  void TitleChanged(const std::string& title) override;
  void ModesChanged() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // Tab is a key for the host, not a move between controls.
  bool focusNextPrevChild(bool next) override;

 private:
  void BuildMenus();
  void BuildEditMenu();
  void BuildHelpMenu();
  // Reconnect, Send, Log session... and Keepalive (SessionTools.cpp).
  void BuildSessionMenus(class QMenu& mConnection);
  void BuildCharsetMenu();
  void BuildTerminalMenu();
  // View (ViewMenu.cpp).
  void BuildViewMenu();
  // Menu choices a person makes are written to the settings file (Sessions.cpp).
  void RememberChoices();
  void Remember(Settings::Key key, const QVariant& value);
  // After a write of the settings file: the first that failed is told in the status bar.
  void TellSettingsFailure();
  // The cells of font_ shown; the window fitted around the screen.
  void ApplyTerminalFont();
  // The session that a save keeps, from what stands.
  std::optional<Settings::Session> CurrentSession() const;
  void RememberXtermSize();
  // The xterm emulation's side of the window (XtermWindow.cpp).
  void ApplyEmulation(Emulation emulation);
  // The menus' shortcuts as the emulation in force has them.
  void ApplyShortcuts();
  // Where the screen starts afresh for a connection: InitTerminal, or xterm's reset.
  void StartScreen();
  void XtermKeyPress(const QKeyEvent& event);
  XtermKeyModes KeyModes(const QKeyEvent* event) const;
  bool XtermMouse(TerminalView::MouseAction action, Qt::MouseButton button,
                  Qt::KeyboardModifiers modifiers, int col, int row);
  void XtermResized(QSize cells);
  // The cursor the view draws over the xterm emulation's cells.
  void ShowXtermCursor();
  void Form_Load();
  void statTCP_Change();
  // What the user types or pastes, through local echo and line editing where they are
  // on, to SendKeystroke.
  void SendTyped(const ByteString& bytes);
  // Shows `bytes` as if the host had sent them, through the terminal in force: so the
  // text log has them too, and the raw log, the host's bytes alone, has not.
  void EchoLocally(const ByteString& bytes);
  // A line left in the editor when line editing went off goes to the host as it is.
  void FlushLineEditor();
  void UpdateInputMenus();
  // What goes to the host as data: one message, and only while connected. On a telnet
  // connection a 255 in it goes out doubled, so the host reads it as the byte and not
  // as IAC.
  void SendKeystroke(const ByteString& bytes);
  // A telnet command as it is, in one message, while connected.
  void SendCommandBytes(const ByteString& bytes);
  // Runs the menu command whose shortcut the key is; false when it is none.
  bool RunMenuShortcut(const QKeyEvent& event);
  // Greys what needs a connection, or a host to connect to again.
  void UpdateSessionMenus();
  // The connection is over or never came up: no keepalive, no Send menu.
  void SessionDown();
  // A line of the text log, stamped with the date and time.
  void LogNote(const QString& what);
  // Marks the end of a connection the log saw start, once, and writes the log.
  void LogConnectionEnd(const QString& how);
  void EndLog(const QString& failure);
  // Once a second while a log runs or an ended one is still being written: flushes
  // the log, and lets go of ended logs whose writers are done.
  void LogTick();
  // While the log's disk lags too far behind, what the host sends waits in the
  // socket; this resumes reading once it has caught up.
  void ResumeAfterLog();

  bool Connecting = false;
  bool Connected = false;
  Keyboard keyboard_;
  // The switch of the negotiation trace, shared with the telnet engine.
  const trace::Gate telnetTrace_{TraceTelnet};

  std::unique_ptr<TcpClient> winsockClient_;
  QFont font_;
  CellSurface surface_;
  vt100::Terminal terminal_;
  // Every send passes through it, so that it knows when the line is idle.
  Keepalive keepalive_;
  telnet::TelnetEngine engine_;
  xterm::Terminal xterm_;
  Emulation active_ = Emulation::Classic;
  Emulation chosen_ = Emulation::Classic;
  std::array<charset::Kind, 2> charsetOf_{DefaultCharset(Emulation::Classic),
                                          DefaultCharset(Emulation::Xterm)};
  TerminalView* view_ = nullptr;
  QTimer* cursor_timer = nullptr;
  std::optional<StatusPanels> panels_;
  std::array<std::uint8_t, 32768> batch_{};
  bool shownOnce_ = false;
  QPointer<frmTCPIP> remoteHost_;
  // Host, port and type of the last connection attempt, for Reconnect.
  struct Target {
    std::string host;
    std::int32_t port;
    ConnectionType type;
  };
  std::optional<Target> lastTarget_;
  std::optional<InputMode> localEchoChosen_;
  std::optional<InputMode> lineEditingChosen_;
  LineEditor lineEditor_;
  std::unique_ptr<SessionLog> log_;
  // Logs ended while their writers still write what they were handed.
  std::vector<std::unique_ptr<SessionLog>> endedLogs_;
  QTimer* logHold_ = nullptr;
  QTimer* receiveOn_ = nullptr;  // the rest of a flood, on the event loop's next turn
  // Set once the log has marked the start of the connection that stands.
  bool logMarkedStart_ = false;
  QTimer* logTimer_ = nullptr;
  QLabel* logIndicator_ = nullptr;
  int keepaliveChosen_ = 60;

  Settings* settings_ = nullptr;
  // A failed write of the settings file is told once.
  bool settingsFailureTold_ = false;
  QString fontFamily_ = DefaultFontFamily();
  int fontPixels_ = DefaultFontPixels;
  ColourScheme scheme_ = ColourScheme::Classic;
  // The size the xterm emulation starts in.
  QSize xtermCells_{80, 24};
  bool askBeforeClosing_ = true;
};
