// The session log fed by the telnet engine and the terminal: what the host's streams
// leave in the text and the raw file, byte for byte, however the stream is cut into batches; and what
// happens when the file cannot be opened or written.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
     "\x1b" "7x\x1b" "8\x1b" "Dy\x1b(Bz", "xyz"},
    {"a sequence abandoned for its length", "\x1b[" + std::string(14, '1') + "2tail", "tail"},
    {"telnet commands inside the data",
     "ab\xff\xf1" "cd\xff\xfd\x01" "ef\xff\xfa\x18\x01\xff\xf0" "gh\xff\xff" "ij",
     "abcdefghij", "abcdefghij"},
    {"byte 255 inside an escape sequence is data", "\x1b[\xffx", "x"},
    {"CR LF, lone LF and lone CR as sent", "one\r\ntwo\nthree\rfour\n\r", "one\r\ntwo\nthree\rfour\n\r"},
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

TEST(SessionLog, AFailedWriteEndsTheLogWithTheSystemsReason) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string removed = dir.filePath("removed.log").toStdString();
  const struct {
    const char* name;
    std::string path;
    std::function<void()> meanwhile;
    const char* reason;
  } cases[] = {
      {"disk full", "/dev/full", [] {}, "No space left on device"},
      {"file removed", removed, [&removed] { unlink(removed.c_str()); }, "No such file or directory"},
  };
  const auto* bytes = reinterpret_cast<const std::uint8_t*>("data");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SessionLog> log = SessionLog::Open(c.path, SessionLog::Kind::Raw, false, nullptr);
    ASSERT_TRUE(log);
    c.meanwhile();
    log->TapData(bytes, 4);
    EXPECT_FALSE(log->Flush());
    EXPECT_TRUE(log->Failed());
    EXPECT_EQ(log->Reason(), c.reason);
    // It takes nothing more, and says so again.
    log->TapData(bytes, 4);
    EXPECT_FALSE(log->Flush());
  }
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
  EXPECT_GE(ReadFile(path).size(), SessionLog::FlushAt);
}

}  // namespace
