/*
 * Runs a real telnet server as a child process, drives the window against it, and turns the bytes
 * exchanged into readable text. TelnetPeer picks a port and starts the server on it, so Start must
 * succeed before a PeerSession connects to that port. The session passes its client to the window,
 * types by sending bytes through the window's client, and reads results back from the terminal's
 * screen text. For transcripts, the session's exchanges go through DescribeConversation, which has
 * DecodeTelnet spell out each run of bytes.
 */
#include "TelnetPeer.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

#include "ConnectRequest.h"
#include "EventLoop.h"
#include "QtTcpClient.h"
#include "TelnetCodes.h"

namespace {

std::string CommandName(std::uint8_t b) {
  switch (b) {
    case telnet::DONT: return "DONT";
    case telnet::DO: return "DO";
    case telnet::WONT: return "WONT";
    case telnet::WILL: return "WILL";
    case telnet::SB: return "SB";
    case telnet::SE: return "SE";
    case 241: return "NOP";
    case 242: return "DM";
    case 243: return "BRK";
    case 244: return "IP";
    case 245: return "AO";
    case 246: return "AYT";
    case 247: return "EC";
    case 248: return "EL";
    case 249: return "GA";
    case telnet::IAC: return "IAC";
    default: return std::to_string(b);
  }
}

// Only meaningful for the byte after a negotiation command or SB; elsewhere the same numbers are
// plain data. An option without a name here prints as its number.
std::string OptionName(std::uint8_t o) {
  switch (o) {
    case 0: return "BINARY";
    case 1: return "ECHO";
    case 3: return "SGA";
    case 5: return "STATUS";
    case 6: return "TIMING-MARK";
    case 24: return "TTYPE";
    case 31: return "NAWS";
    case 32: return "TSPEED";
    case 33: return "LFLOW";
    case 34: return "LINEMODE";
    case 35: return "XDISPLOC";
    case 36: return "ENVIRON";
    case 37: return "AUTHENTICATION";
    case 38: return "ENCRYPT";
    case 39: return "NEW-ENVIRON";
    default: return std::to_string(o);
  }
}

bool Printable(std::uint8_t b) { return b >= 32 && b < 127; }

}  // namespace

// Example: 255, 251, 31 becomes "IAC WILL NAWS", and the bytes of "hi" followed by 13, 10 become
// "hi" in quotes, then CR LF.
std::string DecodeTelnet(const ByteString& bytes) {
  std::ostringstream out;
  std::string text;
  // Must run before anything else is written to `out`, or pending text would appear after bytes
  // that followed it.
  const auto flushText = [&] {
    if (text.empty()) return;
    out << '"' << text << "\" ";
    text.clear();
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    // An IAC that is the very last byte has no command to read, so it falls through to the final
    // branch and prints as 255.
    if (b == telnet::IAC && i + 1 < bytes.size()) {
      flushText();
      const std::uint8_t cmd = bytes[++i];
      out << "IAC " << CommandName(cmd) << ' ';
      // Relies on WILL, WONT, DO and DONT being consecutive codes, 251 to 254.
      const bool option = cmd >= telnet::WILL && cmd <= telnet::DONT;
      if ((option || cmd == telnet::SB) && i + 1 < bytes.size()) out << OptionName(bytes[++i]) << ' ';
      // Inside a subnegotiation lone bytes are numbers (a width of 80 is no "P").
      if (cmd == telnet::SB) {
        // Looks one byte ahead and stops before the next IAC, leaving the closing IAC SE for the
        // outer loop to decode as a command.
        for (; i + 1 < bytes.size() && bytes[i + 1] != telnet::IAC; ++i) {
          const std::uint8_t v = bytes[i + 1];
          // Text starts only where two printable bytes meet, and then runs on to its last byte. A
          // window size of 0 80 0 24 stays four numbers because 80 is followed by 0, while the
          // final 0 of "VT100" is kept because text is already pending.
          const bool inText = Printable(v) && ((i + 2 < bytes.size() && Printable(bytes[i + 2])) ||
                                               !text.empty());
          if (inText) {
            text.push_back(static_cast<char>(v));
          } else {
            flushText();
            out << static_cast<int>(v) << ' ';
          }
        }
        flushText();
      }
    } else if (Printable(b)) {
      text.push_back(static_cast<char>(b));
    } else {
      flushText();
      switch (b) {
        case '\r': out << "CR "; break;
        case '\n': out << "LF "; break;
        case 0: out << "NUL "; break;
        case 27: out << "ESC "; break;
        default: out << static_cast<int>(b) << ' ';
      }
    }
  }
  flushText();
  std::string s = out.str();
  // Each item written ends in one blank, so a single character is removed.
  if (!s.empty()) s.pop_back();
  return s;
}

std::string DescribeConversation(const std::vector<Exchange>& exchanges) {
  std::ostringstream out;
  for (std::size_t i = 0; i < exchanges.size();) {
    const bool fromHost = exchanges[i].fromHost;
    if (fromHost) {
      ByteString joined;
      // Adjacent host chunks are joined before decoding because TCP may split a command between
      // reads: an IAC ending one chunk would otherwise be separated from the DO that begins the
      // next.
      for (; i < exchanges.size() && exchanges[i].fromHost; ++i) {
        joined.insert(joined.end(), exchanges[i].bytes.begin(), exchanges[i].bytes.end());
      }
      out << "host:    " << DecodeTelnet(joined) << '\n';
    } else {
      out << "brindle: " << DecodeTelnet(exchanges[i].bytes) << '\n';
      ++i;
    }
  }
  return out.str();
}

// Returns the text whether or not the folder variable is set. When it is, the folder gets a
// readable .txt and a .host file with only the host's raw bytes; a file that cannot be opened is
// skipped silently.
std::string KeepTranscript(const std::string& name, PeerSession& session) {
  const std::string text = DescribeConversation(session.Exchanges()) + "Screen:\n" + session.Screen();
  const char* dir = std::getenv("BRINDLE_E2E_TRANSCRIPTS");
  if (!dir) return text;
  const QDir folder(QString::fromLocal8Bit(dir));
  QFile file(folder.filePath(QString::fromStdString(name) + ".txt"));
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text.c_str());
  QFile host(folder.filePath(QString::fromStdString(name) + ".host"));
  if (host.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    for (const Exchange& e : session.Exchanges()) {
      if (e.fromHost) host.write(reinterpret_cast<const char*>(e.bytes.data()), static_cast<qint64>(e.bytes.size()));
    }
  }
  return text;
}

TelnetPeer::TelnetPeer(std::string kind, std::map<std::string, std::string> environment)
    : kind_(std::move(kind)), environment_(std::move(environment)) {}

TelnetPeer::~TelnetPeer() { Stop(); }

bool TelnetPeer::Start(std::chrono::milliseconds timeout) {
  // A port the system just handed out and took back is as good as free.
  {
    // The probe lives in its own block so that its socket is closed before the server tries to
    // bind the same port.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
      error_ = "no free port on 127.0.0.1";
      return false;
    }
    port_ = probe.serverPort();
  }
  // Starts from the inherited environment, so PATH and the like survive; the peer's own values
  // replace those of the same name.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : environment_) {
    env.insert(QString::fromStdString(name), QString::fromStdString(value));
  }
  process_.setProcessEnvironment(env);
  process_.setProcessChannelMode(QProcess::MergedChannels);
  // Its own process group, so that stopping it reaches what it started as well.
  process_.setChildProcessModifier([] { setsid(); });
  process_.start(QStringLiteral("bash"), {QStringLiteral(BRINDLE_E2E_DIR "/start-peer.sh"),
                                          QString::fromStdString(kind_), QString::number(port_)});
  // This only proves that bash is running; whether the server is up is decided by the wait below.
  if (!process_.waitForStarted(kWaitBoundMs)) {
    error_ = "could not run start-peer.sh";
    return false;
  }
  // Fetching a server package on first use takes a moment.
  const bool up = QTest::qWaitFor(
      [&] { return Listening() || process_.state() == QProcess::NotRunning; },
      static_cast<int>(timeout.count()));
  // The wait also ends when the process exits, so listening is checked again to tell success from
  // an early death.
  if (up && Listening()) return true;
  error_ = kind_ + " telnet server did not start: " + process_.readAll().toStdString();
  Stop();
  return false;
}

// Looks for the listening socket rather than connecting to it: a test connection
// would start a login shell on the server.
bool TelnetPeer::Listening() const {
  QFile table(QStringLiteral("/proc/net/tcp"));
  if (!table.open(QIODevice::ReadOnly)) return false;
  const QByteArray local = "0100007F:" + QByteArray::number(port_, 16).toUpper().rightJustified(4, '0');
  for (const QByteArray& line : table.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    // Field 1 is the local address and field 3 the socket state, where 0A means listening. The
    // size check passes over the empty piece after the last newline.
    if (fields.size() > 3 && fields[1] == local && fields[3] == "0A") return true;
  }
  return false;
}

void TelnetPeer::Stop() {
  if (process_.state() == QProcess::NotRunning) return;
  // Because the child called setsid, its process id is also its group id, and the negated id
  // signals the whole group.
  const pid_t group = static_cast<pid_t>(process_.processId());
  ::kill(-group, SIGTERM);
  if (!process_.waitForFinished(5000)) {
    ::kill(-group, SIGKILL);
    process_.waitForFinished(5000);
  }
}

PeerSession::PeerSession(TelnetPeer& peer)
    : PeerSession(peer, std::make_unique<RecordingTcpClient>(std::make_unique<QtTcpClient>())) {}

// The raw pointer has to be taken before the client is moved to the window, so client_ must be
// declared ahead of window_: members initialise in declaration order.
PeerSession::PeerSession(TelnetPeer& peer, std::unique_ptr<RecordingTcpClient> client)
    : peer_(peer), client_(client.get()), window_(std::move(client)) {}

bool PeerSession::Connect(std::chrono::milliseconds timeout) {
  RequestConnect(window_, "127.0.0.1", peer_.Port());
  return WaitFor([&] { return window_.IsConnected(); }, timeout);
}

// Nothing is appended to the text, so callers supply their own line ending.
void PeerSession::Type(const std::string& text) {
  ByteString bytes;
  AppendText(bytes, text);
  window_.WinsockClient().SendData(bytes);
}

bool PeerSession::WaitForPrompt(std::chrono::milliseconds timeout) {
  return WaitForRow(
      [](const std::string& row) {
        return row == "$" || row == "#" || row.ends_with(" $") || row.ends_with(" #");
      },
      timeout);
}

std::vector<std::string> PeerSession::Rows() {
  std::vector<std::string> rows;
  for (const vt100::Row& r : window_.Terminal().State().ScreenText) {
    std::string row(r.begin(), r.end());
    // On a blank row the search gives npos, and adding 1 wraps it to 0, so the whole row is erased
    // and an empty string remains.
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

// Blank rows are left out, so a line's place here is not its screen row; use Rows for positions.
std::string PeerSession::Screen() {
  std::string out;
  for (const std::string& row : Rows()) {
    if (!row.empty()) out += row + '\n';
  }
  return out;
}

// qWaitFor keeps processing events while it waits, which lets the window's socket make progress; a
// plain sleep would stall it.
bool PeerSession::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
}
