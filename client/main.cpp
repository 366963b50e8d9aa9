#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "CellSurface.h"
#include "CommandLine.h"
#include "FindBar.h"
#include "Printable.h"
#include "SessionLog.h"
#include "Settings.h"
#include "Startup.h"
#include "TerminalView.h"
#include "frmTelnet.h"

namespace {
// Without a display Qt aborts with a message about platform plugins; say plainly
// what is missing instead.
bool HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return true;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// What the window shows, as text: the 25 rows in view (the screen's, or the
// history's while scrolled back), then the status panels, then what the view lays
// over the cells: how many lines lie below it, and the find bar's count.
QString ScreenText(frmTelnet& window) {
  QString text;
  const TerminalView& view = *window.View();
  for (int row = 0; row < window.Screen().Rows(); ++row) text += view.RowText(row) + u'\n';
  for (const QString& key : window.PanelKeys()) {
    text += QStringLiteral("[%1] %2\n").arg(key, window.PanelText(key));
  }
  if (!view.IsLive()) text += QStringLiteral("[Below] %1\n").arg(view.LinesBelow());
  if (view.FindBarWidget()->isVisible()) {
    text += QStringLiteral("[Find] %1\n").arg(view.FindBarWidget()->CountText());
  }
  return text;
}

// For end-to-end tests only: BRINDLE_SCREEN_DUMP names a file that is kept holding
// what the window shows, so that a script typing into the real window can wait for
// the host's answer. Unset, as it is for users, nothing of this runs.
void StartScreenDump(frmTelnet& window, const QString& path) {
  auto* timer = new QTimer(&window);
  auto last = std::make_shared<QString>();
  QObject::connect(timer, &QTimer::timeout, &window, [&window, path, last] {
    const QString text = ScreenText(window);
    if (text == *last) return;
    QSaveFile file(path);  // replaced whole, never seen half written
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(text.toUtf8());
    if (file.commit()) *last = text;
  });
  timer->start(100);
}

// For the end-to-end benchmark: the time of every repaint of the screen, a line each
// (nanoseconds of CLOCK_MONOTONIC, which the benchmark's host reads too), written as
// it happens so that nothing waits for the program's end.
void StartPaintLog(frmTelnet& window, const QString& path) {
  struct PaintLog final : QObject {
    std::FILE* file = nullptr;
    ~PaintLog() override {
      if (file) std::fclose(file);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::fprintf(file, "%lld\n",
                     static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        std::fflush(file);
      }
      return QObject::eventFilter(watched, event);
    }
  };
  std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "we");
  if (!file) return;
  auto* log = new PaintLog;
  log->file = file;
  log->setParent(&window);
  window.View()->installEventFilter(log);
}

QStringList Arguments(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  return arguments;
}

void Print(std::FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
}

// What an argument carried, as a message on standard error may show it: standard
// error is often the terminal the program was started from, which must not obey it.
QString Escaped(const QString& text) {
  return QString::fromStdString(printable::EscapeControls(text.toStdString()));
}

// Qt reads --session ID as its own option (X session management's -session) and
// takes it out of the arguments; here it is ours, so Qt is never shown it. What is
// taken goes to the command line's reading as it was.
QStringList TakeSessionOption(int& argc, char* argv[]) {
  QStringList taken;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--session") {
      taken.append(QString::fromLocal8Bit(argv[i]));
      if (i + 1 < argc) taken.append(QString::fromLocal8Bit(argv[++i]));
      continue;
    }
    if (argument.starts_with("--session=")) {
      taken.append(QString::fromLocal8Bit(argv[i]));
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
  return taken;
}

int UsageError(const CommandLine& line) {
  Print(stderr, QStringLiteral("brindle: ") + Escaped(line.error) + u'\n' + UsageText());
  return 2;
}

// SIGTERM, SIGINT and SIGHUP end the program as Connect > Exit does, so that the log
// is written whole and closed with its end note. The handler only writes a byte to a
// pipe (what a signal handler may safely do); the window's event loop reads it.
int quitPipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int signal) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(quitPipe[1], &byte, 1);
  errno = saved;
}

void QuitOnSignals(frmTelnet& window) {
  if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [] {
    unsigned char byte;
    while (::read(quitPipe[0], &byte, 1) > 0) {
    }
    // As Exit, but without the question Exit may ask before closing a connection:
    // nobody need be there to answer a signal (a shutdown sends SIGTERM, then
    // SIGKILL). Every event loop ends, a dialog's too.
    QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // One ignored from the start (nohup's SIGHUP, a background job's SIGINT) stays
    // ignored, as whoever started the program asked.
    struct sigaction inherited {};
    if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}
}  // namespace

int main(int argc, char* argv[]) {
  // A password in a telnet: link would otherwise stay readable in /proc and `ps` for
  // as long as the program runs.
  for (int i = 1; i < argc; ++i) HideLinkUserInfo(argv[i]);
  // Read before Qt starts, so that --help, --version and a wrong argument need no display.
  const CommandLine early = ParseCommandLine(Arguments(argc, argv));
  if (early.action == CommandLine::Action::ShowHelp) {
    Print(stdout, HelpText());
    return 0;
  }
  if (early.action == CommandLine::Action::ShowVersion) {
    Print(stdout, VersionText());
    return 0;
  }
  if (!HasDisplay()) {
    if (early.action == CommandLine::Action::Usage) return UsageError(early);
    std::fprintf(stderr,
                 "brindle: no graphical display. Brindle is a desktop program: start it in an X11 "
                 "or Wayland session, or under Xvfb (xvfb-run ./brindle).\n");
    return 1;
  }
  const QStringList sessionOption = TakeSessionOption(argc, argv);
  QApplication app(argc, argv);
  // Qt has now taken its own options (-display, -style, ...) out of argv; the rest is ours.
  const CommandLine line = ParseCommandLine(Arguments(argc, argv) + sessionOption);
  if (line.action == CommandLine::Action::Usage) return UsageError(line);
  QApplication::setApplicationName(QStringLiteral("Brindle"));
  QApplication::setDesktopFileName(QStringLiteral("brindle"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/brindle/brindle.png")));
  // Before any window opens: a log that cannot be written is a reason not to start.
  std::unique_ptr<SessionLog> log;
  if (!line.logPath.isEmpty()) {
    std::string reason;
    log = SessionLog::Open(QFile::encodeName(line.logPath).toStdString(),
                           line.logRaw ? SessionLog::Kind::Raw : SessionLog::Kind::Text,
                           /*append=*/true, &reason);
    if (!log) {
      Print(stderr, QStringLiteral("brindle: cannot log the session to %1: %2\n")
                        .arg(Escaped(line.logPath), QString::fromStdString(reason)));
      return 2;
    }
  }
  // What a person chose before; the options win over it for this run.
  Settings settings(Settings::DefaultPath(),
                    [](const QString& warning) { Print(stderr, warning + u'\n'); });
  if (!line.session.isEmpty() && !settings.FindSession(line.session)) {
    Print(stderr,
          QStringLiteral("brindle: no session is saved as \"%1\"\n").arg(Escaped(line.session.left(100))));
    return 2;
  }
  frmTelnet window;
  if (log) window.StartLog(std::move(log));
  const std::optional<Settings::Session> session = ApplyStartChoices(window, &settings, line);
  if (const char* dump = std::getenv("BRINDLE_SCREEN_DUMP"); dump && *dump) {
    StartScreenDump(window, QString::fromLocal8Bit(dump));
  }
  if (const char* paints = std::getenv("BRINDLE_PAINT_LOG"); paints && *paints) {
    StartPaintLog(window, QString::fromLocal8Bit(paints));
  }
  window.show();
  QuitOnSignals(window);
  ConnectAtStart(window, line, session);
  return app.exec();
}
