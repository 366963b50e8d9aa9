// The session log fed by the telnet engine and the terminal: what the host's streams
// leave in the text and the raw file, byte for byte, however the stream is cut into batches; and what
// happens when the file cannot be opened or written.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include "SessionLog.h"
#include "TerminalRig.h"

namespace {

using namespace std::string_literals;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string U8(std::u8string_view text) { return {text.begin(), text.end()}; }

struct LogRow {
  const char* name;
  std::string host;
  std::string text;
  // The data bytes, where the stream holds telnet commands; otherwise the stream itself.
  std::optional<std::string> raw = std::nullopt;
  charset::Kind charset = charset::Kind::Windows1252;
};

const LogRow kRows[] = {
    {"colours", "\x1b[1;31mred\x1b[0m and \x1b[44mblue\x1b[m\r\n", "red and blue\r\n"},
    {"cursor addressing", "\x1b[5;10Hhere\x1b[Hhome\x1b[2A\x1b[3C.", "herehome."},
    {"erase", "line\x1b[K\x1b[1K\x1b[2K\x1b[J\x1b[2Jend", "lineend"},
    {"single-character escapes and character set choice",
     "\x1b"
     "7x\x1b"
     "8\x1b"
     "Dy\x1b(Bz",
     "xyz"},
    {"a sequence abandoned for its length", "\x1b[" + std::string(14, '1') + "2tail", "tail"},
    {"telnet commands inside the data",
     "ab\xff\xf1"
     "cd\xff\xfd\x01"
     "ef\xff\xfa\x18\x01\xff\xf0"
     "gh\xff\xff"
     "ij",
     "abcdefghij", "abcdefghij"},
    {"byte 255 inside an escape sequence is data", "\x1b[\xffx", "x"},
    {"CR LF, lone LF and lone CR as sent", "one\r\ntwo\nthree\rfour\n\r",
     "one\r\ntwo\nthree\rfour\n\r"},
    {"bytes 128 to 254 as the Windows-1252 characters shown", "caf\xe9 \x80 \xa0\xa9 \x81\xfe",
     U8(u8"café € \u00a0© □þ")},
    {"controls: layout kept, NUL and bell left out, the rest as the symbols shown",
     "\x07" "a\x00" "b\x01" "c\x08\x09" "d\x0b\x0c\x7f"s, U8(u8"ab☺c\b\td\v\f⌂")},
    // A telnet command is outside the data: the character around it stays whole.
    {"UTF-8, a telnet command between the bytes of a character",
     "\xc3\xa9t\xc3\xa9 \xe2\x82\xff\xf1\xac \xe4\xb8\xad", U8(u8"été € 中"),
     "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xe4\xb8\xad", charset::Kind::Utf8},
    {"UTF-8, the end of a subnegotiation ends a character",
     "\xe2\x82\xff\xfa\x18\x01\xff\xf0\xac", U8(u8"\uFFFD\uFFFD"), "\xe2\x82\xac",
     charset::Kind::Utf8},
    {"code page 437", "\xdb\xb0\xc9", U8(u8"█░╔"), std::nullopt, charset::Kind::Cp437},
    // IAC IAC is the byte 255: the no-break space of code page 437, U+FFFD in UTF-8.
    {"code page 437, IAC IAC", "A\xff\xff" "B", U8(u8"A\u00A0B"), "A\xff" "B",
     charset::Kind::Cp437},
    {"UTF-8, IAC IAC", "A\xff\xff" "B", U8(u8"A\uFFFDB"), "A\xff" "B", charset::Kind::Utf8},
    {"C1 controls written in UTF-8, printed without being acted on, are left out",
     "a\xc2\x9b"
     "31mb\xc2\x85\xc2\x80\xc2\x9f"
     "c\xc2\xa0",
     U8(u8"a31mbc\u00a0"), std::nullopt, charset::Kind::Utf8},
};

// Feeds the stream through a fresh terminal and engine with a log on them, in two
// batches cut at `cut`, and returns what the file holds once the log is closed.
std::string Logged(const LogRow& row, SessionLog::Kind kind, std::size_t cut, const std::string& path) {
  TerminalRig rig;
  rig.term.SetCharset(row.charset);
  std::string reason;
  std::unique_ptr<SessionLog> log = SessionLog::Open(path, kind, false, &reason);
  EXPECT_TRUE(log) << reason;
  if (!log) return {};
  rig.tap = log.get();
  rig.term.SetPrintObserver(log.get());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(row.host.data());
  rig.Feed(bytes, cut);
  rig.Feed(bytes + cut, row.host.size() - cut);
  rig.tap = nullptr;
  rig.term.SetPrintObserver(nullptr);
  log.reset();
  return ReadFile(path);
}

TEST(SessionLog, HoldsTheTextShownAndTheDataBytesInEveryCutOfTheStream) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.filePath("session.log").toStdString();
  for (const LogRow& row : kRows) {
    SCOPED_TRACE(row.name);
    for (std::size_t cut = 0; cut <= row.host.size(); ++cut) {
      SCOPED_TRACE("cut after byte " + std::to_string(cut));
      EXPECT_EQ(Logged(row, SessionLog::Kind::Text, cut, path), row.text);
      EXPECT_EQ(Logged(row, SessionLog::Kind::Raw, cut, path), row.raw.value_or(row.host));
    }
  }
}

// Our own lines sit on lines of their own in the text log, and never in the raw one.
TEST(SessionLog, NotesTakeLinesOfTheirOwnInTheTextLogAlone) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.filePath("notes.log").toStdString();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>("prompt$ ");
  for (const auto& [kind, expected] :
       {std::pair{SessionLog::Kind::Text, "start\r\nprompt$ \r\nend\r\n"s},
        std::pair{SessionLog::Kind::Raw, "prompt$ "s}}) {
    std::unique_ptr<SessionLog> log = SessionLog::Open(path, kind, false, nullptr);
    ASSERT_TRUE(log);
    log->Note("start");
    // As the receive path hands them on: the data bytes, and what the terminal printed.
    log->TapData(bytes, 8);
    log->PrintedBytes(bytes, 8);
    log->Note("end");
    log.reset();
    EXPECT_EQ(ReadFile(path), expected);
  }
}

// Our own lines may carry what a host or a link gave (a host name): its control
// characters are written escaped, so that showing the log never obeys them.
TEST(SessionLog, ControlCharactersInANoteAreWrittenEscaped) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.filePath("escaped.log").toStdString();
  std::unique_ptr<SessionLog> log = SessionLog::Open(path, SessionLog::Kind::Text, false, nullptr);
  ASSERT_TRUE(log);
  log->Note(
      "connected to \x1b]0;PWNED\x07\x1b[2J\xc2\x9b"
      "31m\xff caf\xc3\xa9 \xe4\xb8\xad");
  log.reset();
  EXPECT_EQ(ReadFile(path),
            "connected to \\x1b]0;PWNED\\x07\\x1b[2J\\x9b31m\\xff caf\xc3\xa9 \xe4\xb8\xad\r\n");
}

TEST(SessionLog, AnExistingFileIsAppendedToOrReplacedAndANewOneIsTheOwnersAlone) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>("new");
  for (const auto& [append, expected] : {std::pair{true, "old\nnew"s}, std::pair{false, "new"s}}) {
    SCOPED_TRACE(append ? "append" : "replace");
    const std::string path = dir.filePath(append ? "a.log" : "r.log").toStdString();
    std::ofstream(path) << "old\n";
    std::unique_ptr<SessionLog> log = SessionLog::Open(path, SessionLog::Kind::Raw, append, nullptr);
    ASSERT_TRUE(log);
    log->TapData(bytes, 3);
    log.reset();
    EXPECT_EQ(ReadFile(path), expected);
  }
  const std::string fresh = dir.filePath("fresh.log").toStdString();
  ASSERT_TRUE(SessionLog::Open(fresh, SessionLog::Kind::Text, true, nullptr));
  struct stat st {};
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Root may write anywhere. For the length of `open`, this thread leaves the powers to
// pass over file permissions out of its effective set, as an ordinary user has none.
std::unique_ptr<SessionLog> OpenAsOrdinaryUser(const std::string& path, std::string* reason) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct caps[2]{};
  const bool held = syscall(SYS_capget, &header, caps) == 0;
  __user_cap_data_struct lowered[2] = {caps[0], caps[1]};
  lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
  if (held) {
    EXPECT_EQ(syscall(SYS_capset, &header, lowered), 0);
  }
  std::unique_ptr<SessionLog> log = SessionLog::Open(path, SessionLog::Kind::Text, true, reason);
  if (held) {
    EXPECT_EQ(syscall(SYS_capset, &header, caps), 0);
  }
  return log;
}

TEST(SessionLog, AFileThatCannotBeOpenedGivesTheSystemsReason) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string locked = dir.filePath("locked").toStdString();
  ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
  const struct {
    const char* name;
    std::string path;
    const char* reason;
  } cases[] = {
      {"no such folder", "/nonexistent/x", "No such file or directory"},
      {"a folder without write permission", locked + "/x.log", "Permission denied"},
      {"a folder", dir.path().toStdString(), "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    EXPECT_FALSE(OpenAsOrdinaryUser(c.path, &reason));
    EXPECT_EQ(reason, c.reason);
  }
}

// A file that may grow no further (the size a process may write, set for this
// thread's write alone: the disk full a regular file can be made to show).
struct FileSizeLimit {
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    // Past the limit the system would end the process; ignored, the write fails.
    previous = signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
  }
  rlimit saved{};
  sighandler_t previous = nullptr;
};

TEST(SessionLog, AFailedWriteEndsTheLogWithTheSystemsReason) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string removed = dir.filePath("removed.log").toStdString();
  const std::string full = dir.filePath("full.log").toStdString();
  const struct {
    const char* name;
    std::string path;
    std::function<void()> meanwhile;
    const char* reason;
  } cases[] = {
      {"the file may grow no further", full, [] {}, "File too large"},
      {"file removed", removed, [&removed] { unlink(removed.c_str()); },
       "No such file or directory"},
  };
  const auto* bytes = reinterpret_cast<const std::uint8_t*>("data");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SessionLog> log = SessionLog::Open(c.path, SessionLog::Kind::Raw, false, nullptr);
    ASSERT_TRUE(log);
    c.meanwhile();
    log->TapData(bytes, 4);
    {
      const FileSizeLimit limit(c.path == full ? 2 : RLIM_INFINITY);
      EXPECT_FALSE(log->Sync());
    }
    EXPECT_TRUE(log->Failed());
    EXPECT_EQ(log->Reason(), c.reason);
    // It takes nothing more, and says so again.
    log->TapData(bytes, 4);
    EXPECT_FALSE(log->Flush());
  }
}

// What is there where the log goes is looked at first: a link is never followed (one
// planted in a shared folder would have the session written wherever it points),
// and only a regular file is taken, so a FIFO, a device or a socket never holds or
// surprises the window. What the link names is left as it was.
TEST(SessionLog, OnlyARegularFileIsTakenAndALinkIsNeverFollowed) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto at = [&dir](const char* name) { return dir.filePath(name).toStdString(); };
  const std::string victim = at("victim");
  std::ofstream(victim) << "the victim's own\n";
  ASSERT_EQ(symlink(victim.c_str(), at("link.log").c_str()), 0);
  ASSERT_EQ(symlink(at("created-through-link").c_str(), at("dangling.log").c_str()), 0);
  ASSERT_EQ(mkfifo(at("fifo.log").c_str(), 0600), 0);
  // A FIFO someone holds open and never reads: it would take the log's first write
  // and hold the next one for good.
  const int reader = ::open(at("fifo.log").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = at("socket.log");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const struct {
    const char* name;
    std::string path;
    const char* reason;
  } cases[] = {
      {"a link to a file", at("link.log"), "Is a symbolic link; name the file it points to"},
      {"a link to nothing", at("dangling.log"), "Is a symbolic link; name the file it points to"},
      {"a FIFO", at("fifo.log"), "Is a FIFO, not a regular file"},
      {"a device", "/dev/null", "Is a device, not a regular file"},
      {"a socket", socketPath, "Is a socket, not a regular file"},
      {"a folder", dir.path().toStdString(), "Is a directory"},
  };
  for (const auto& c : cases) {
    for (const bool append : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (append ? ", appended to" : ", replaced"));
      std::string reason;
      EXPECT_FALSE(SessionLog::Open(c.path, SessionLog::Kind::Raw, append, &reason));
      EXPECT_EQ(reason, c.reason);
    }
  }
  EXPECT_EQ(ReadFile(victim), "the victim's own\n");
  EXPECT_FALSE(std::filesystem::exists(at("created-through-link")));
  ::close(reader);
  ::close(listener);
}

// Replace empties a file only when it is the user's own: a file of another user's
// that a folder lets be named here is no log of ours to throw away. Appending to it,
// where its permissions allow, is as before.
TEST(SessionLog, ReplaceEmptiesOnlyAFileOfTheUsersOwn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.filePath("theirs.log").toStdString();
  std::ofstream(path) << "theirs\n";
  constexpr uid_t kNobody = 65534;
  if (chown(path.c_str(), kNobody, kNobody) != 0)
    GTEST_SKIP() << "no other user's file can be made here";
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  std::string reason;
  EXPECT_FALSE(SessionLog::Open(path, SessionLog::Kind::Raw, false, &reason));
  EXPECT_EQ(reason, "Belongs to another user; only a file of your own is replaced");
  EXPECT_EQ(ReadFile(path), "theirs\n");
  std::unique_ptr<SessionLog> log = SessionLog::Open(path, SessionLog::Kind::Raw, true, &reason);
  ASSERT_TRUE(log) << reason;
  log->TapData(reinterpret_cast<const std::uint8_t*>("ours"), 4);
  log.reset();
  EXPECT_EQ(ReadFile(path), "theirs\nours");
}

// A disk that does not keep up (a pipe nobody reads stands in for it): the caller is
// never held, what waits for the disk stays bounded and says so, and once the disk
// takes it again everything arrives, in order.
TEST(SessionLog, ASlowDiskHoldsNeitherTheCallerNorUnboundedMemory) {
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);
  std::unique_ptr<SessionLog> log = SessionLog::Adopt(pipeEnds[1], "pipe", SessionLog::Kind::Raw);
  std::string fed;
  std::string chunk(64 * 1024, ' ');
  for (std::size_t n = 0; !log->Backlogged(); ++n) {
    ASSERT_LT(fed.size(), 4 * SessionLog::BacklogLimit) << "nothing waits for the disk";
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>('a' + (n + i) % 26);
    log->TapData(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
    log->Flush();
    fed += chunk;
  }
  EXPECT_FALSE(log->Failed());
  EXPECT_LE(log->Backlog(), SessionLog::BacklogLimit + chunk.size());

  std::string drained;
  std::thread disk([&] {
    char buffer[65536];
    for (;;) {
      pollfd p{pipeEnds[0], POLLIN, 0};
      poll(&p, 1, -1);
      const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
      if (n == 0) return;  // the log closed its end
      if (n > 0) drained.append(buffer, static_cast<std::size_t>(n));
    }
  });
  EXPECT_TRUE(log->Sync());
  EXPECT_EQ(log->Backlog(), 0u);
  log.reset();
  disk.join();
  ::close(pipeEnds[0]);
  EXPECT_TRUE(drained == fed) << drained.size() << " bytes arrived of " << fed.size();
}

// However much arrives between two writes, what is held stays bounded.
TEST(SessionLog, MuchDataIsWrittenBeforeTheNextFlush) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.filePath("flood.log").toStdString();
  std::unique_ptr<SessionLog> log = SessionLog::Open(path, SessionLog::Kind::Raw, false, nullptr);
  ASSERT_TRUE(log);
  const std::string chunk(64 * 1024, 'x');
  std::size_t fed = 0;
  while (fed <= SessionLog::FlushAt) {
    log->TapData(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
    fed += chunk.size();
  }
  // Handed to the writer, which writes it without being asked again.
  EXPECT_TRUE(log->WaitWritten());
  EXPECT_GE(ReadFile(path).size(), SessionLog::FlushAt);
}

}  // namespace
