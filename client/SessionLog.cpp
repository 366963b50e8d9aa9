#include "SessionLog.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Cp1252.h"
#include "vt100.h"

namespace {
std::string SystemReason(int error) { return std::error_code(error, std::generic_category()).message(); }
}  // namespace

// Byte by byte as the terminal takes them (vt100::Terminal::ProcessDataByte and its
// character sets), writing what it draws instead of drawing it.
void TextLogFilter::Feed(const std::uint8_t* bytes, std::size_t count, charset::Kind kind,
                         std::string& out) {
  const auto put = [&out](char32_t ch) { charset::AppendUtf8(ch, out); };
  std::size_t i = 0;
  while (i < count) {
    if (!inEscape_ && !decoder_.InSequence()) {
      // Most of what hosts send: printable ASCII, taken a run at a time.
      const std::size_t from = i;
      while (i < count && bytes[i] >= 32 && bytes[i] < 127) ++i;
      out.append(reinterpret_cast<const char*>(bytes + from), i - from);
      if (i == count) break;
    }
    const std::uint8_t b = bytes[i++];
    if (inEscape_) {
      // The terminal's own rule for where a sequence ends.
      if (vt100::Terminal::NextEscapeStep(collected_, b) == vt100::Terminal::EscapeStep::Collect) {
        ++collected_;
      } else {
        inEscape_ = false;
      }
      continue;
    }
    const bool high = b >= 0x80 && b != 255;
    if (high && kind == charset::Kind::Utf8) {
      decoder_.Feed(b, put);
      continue;
    }
    decoder_.Interrupt(put);
    if (high && kind == charset::Kind::Cp437) {
      put(charset::Cp437ToUnicode(b));
      continue;
    }
    switch (b) {
      case 27:
        inEscape_ = true;
        collected_ = 0;
        break;
      case 0:    // ignored by the terminal
      case 7:    // a beep
      case 255:  // never data outside a sequence: it starts a command
        break;
      case 8: case 9: case 10: case 11: case 12: case 13:
        out.push_back(static_cast<char>(b));
        break;
      default:
        put(cp1252::ToUnicode(b));
        break;
    }
  }
}

void TextLogFilter::Interrupt(std::string& out) {
  decoder_.Interrupt([&out](char32_t ch) { charset::AppendUtf8(ch, out); });
}

void TextLogFilter::Reset() {
  inEscape_ = false;
  collected_ = 0;
  decoder_.Reset();
}

void TextLogFilter::ContinueEscape(std::size_t collected) {
  inEscape_ = true;
  collected_ = collected;
}

std::unique_ptr<SessionLog> SessionLog::Open(const std::string& path, Kind kind, bool append,
                                             std::string* reason) {
  // Non-blocking only while opening: a FIFO with no reader would otherwise hold the
  // window here.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (append ? O_APPEND : O_TRUNC);
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (reason) *reason = SystemReason(errno);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::unique_ptr<SessionLog>(new SessionLog(fd, path, kind));
}

SessionLog::SessionLog(int fd, std::string path, Kind kind)
    : fd_(fd), path_(std::move(path)), kind_(kind), charset_([] { return charset::Kind::Windows1252; }) {
  pending_.reserve(64 * 1024);
}

SessionLog::~SessionLog() {
  Flush();
  if (fd_ >= 0) ::close(fd_);
}

void SessionLog::TapData(const std::uint8_t* bytes, std::size_t count) {
  if (Failed()) return;
  if (kind_ == Kind::Raw) {
    pending_.append(reinterpret_cast<const char*>(bytes), count);
  } else {
    const std::size_t before = pending_.size();
    filter_.Feed(bytes, count, charset_(), pending_);
    if (pending_.size() > before) atLineStart_ = pending_.back() == '\n';
  }
  if (pending_.size() >= FlushAt) Flush();
}

void SessionLog::TapCommand() {
  if (Failed() || kind_ == Kind::Raw) return;
  const std::size_t before = pending_.size();
  filter_.Interrupt(pending_);
  if (pending_.size() > before) atLineStart_ = false;
}

void SessionLog::Note(std::string_view line) {
  if (Failed() || kind_ == Kind::Raw) return;
  if (!atLineStart_) pending_ += "\r\n";
  pending_ += line;
  pending_ += "\r\n";
  atLineStart_ = true;
}

bool SessionLog::Flush() {
  if (Failed()) return false;
  const char* at = pending_.data();
  std::size_t left = pending_.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(n < 0 ? errno : ENOSPC);
      return false;
    }
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  pending_.clear();
  // Writing to a file that was deleted meanwhile succeeds, into nothing: the person
  // would lose the log without a word.
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0) {
    Fail(ENOENT);
    return false;
  }
  return true;
}

void SessionLog::Fail(int error) {
  reason_ = SystemReason(error);
  ::close(fd_);
  fd_ = -1;
  pending_.clear();
  pending_.shrink_to_fit();
}
