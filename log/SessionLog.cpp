#include "SessionLog.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Charset.h"
#include "Cp1252.h"

namespace {
std::string SystemReason(int error) { return std::error_code(error, std::generic_category()).message(); }
}  // namespace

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
    : fd_(fd), path_(std::move(path)), kind_(kind) {
  pending_.reserve(64 * 1024);
}

SessionLog::~SessionLog() {
  Flush();
  if (fd_ >= 0) ::close(fd_);
}

void SessionLog::TapData(const std::uint8_t* bytes, std::size_t count) {
  if (Failed()) return;
  if (kind_ == Kind::Raw) pending_.append(reinterpret_cast<const char*>(bytes), count);
  // Once a run for either kind: the text log's characters came with the run.
  if (pending_.size() >= FlushAt) Flush();
}

void SessionLog::PrintedBytes(const std::uint8_t* bytes, std::size_t count) {
  if (kind_ != Kind::Text || Failed() || count == 0) return;
  for (std::size_t i = 0; i < count;) {
    // Printable ASCII, nearly all of it, a run at a time.
    const std::size_t from = i;
    while (i < count && bytes[i] >= 0x20 && bytes[i] < 0x7F) ++i;
    pending_.append(reinterpret_cast<const char*>(bytes + from), i - from);
    if (i < count) charset::AppendUtf8(cp1252::ToUnicode(bytes[i++]), pending_);
  }
  atLineStart_ = false;
}

void SessionLog::Printed(char32_t ch) {
  if (kind_ != Kind::Text || Failed()) return;
  if (ch < 0x80) [[likely]] {
    pending_.push_back(static_cast<char>(ch));
  } else {
    charset::AppendUtf8(ch, pending_);
  }
  atLineStart_ = false;
}

void SessionLog::LaidOut(std::uint8_t control) {
  if (kind_ != Kind::Text || Failed()) return;
  pending_.push_back(static_cast<char>(control));
  atLineStart_ = control == '\n';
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
