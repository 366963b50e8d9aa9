#include "SessionLog.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Charset.h"
#include "Cp1252.h"
#include "Printable.h"

namespace {
std::string SystemReason(int error) { return std::error_code(error, std::generic_category()).message(); }

// Why a file of this type is no log file, worded as the system words "Is a directory".
std::string NotARegularFile(mode_t mode) {
  if (S_ISDIR(mode)) return SystemReason(EISDIR);
  if (S_ISLNK(mode)) return "Is a symbolic link; name the file it points to";
  if (S_ISFIFO(mode)) return "Is a FIFO, not a regular file";
  if (S_ISSOCK(mode)) return "Is a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "Is a device, not a regular file";
  return "Is not a regular file";
}

// Whether the screen printed `ch` without acting on it although it is a control
// character: such a character in the file would act on whatever shows the file.
bool IsUnactedControl(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F); }
}  // namespace

std::unique_ptr<SessionLog> SessionLog::Open(const std::string& path, Kind kind, bool append,
                                             std::string* reason) {
  const auto refuse = [reason](std::string why) -> std::unique_ptr<SessionLog> {
    if (reason) *reason = std::move(why);
    return nullptr;
  };
  // What is there already is looked at before it is opened: opening a device may do
  // something by itself (a tape rewinds), and a FIFO or a link is never taken.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return refuse(NotARegularFile(st.st_mode));
  }
  // O_NOFOLLOW: a link put there since is refused by the system itself.
  // O_NONBLOCK: a FIFO put there since would otherwise hold the window in open.
  // Never O_TRUNC: only a file found to be the user's own is emptied.
  const int flags =
      O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | (append ? O_APPEND : 0);
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return refuse(NotARegularFile(st.st_mode));
    }
    return refuse(SystemReason(error));
  }
  const auto refuseOpen = [&](std::string why) {
    ::close(fd);
    return refuse(std::move(why));
  };
  if (::fstat(fd, &st) != 0) return refuseOpen(SystemReason(errno));
  if (!S_ISREG(st.st_mode)) return refuseOpen(NotARegularFile(st.st_mode));
  if (!append && st.st_size > 0) {
    // Replace empties what another user keeps only because a folder let it be named
    // here: that is no log of ours to throw away.
    if (st.st_uid != ::geteuid()) {
      return refuseOpen("Belongs to another user; only a file of your own is replaced");
    }
    if (::ftruncate(fd, 0) != 0) return refuseOpen(SystemReason(errno));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::unique_ptr<SessionLog>(new SessionLog(fd, path, kind));
}

std::unique_ptr<SessionLog> SessionLog::Adopt(int fd, std::string path, Kind kind) {
  return std::unique_ptr<SessionLog>(new SessionLog(fd, std::move(path), kind));
}

SessionLog::SessionLog(int fd, std::string path, Kind kind)
    : path_(std::move(path)), kind_(kind), fd_(fd) {
  pending_.reserve(64 * 1024);
  writer_ = std::thread([this] { Write(); });
}

SessionLog::~SessionLog() {
  Close();
  writer_.join();
}

void SessionLog::TapData(const std::uint8_t* bytes, std::size_t count) {
  if (Failed() || closing_) return;
  if (kind_ == Kind::Raw) pending_.append(reinterpret_cast<const char*>(bytes), count);
  // Once a run for either kind: the text log's characters came with the run.
  if (pending_.size() >= FlushAt) Flush();
}

void SessionLog::PrintedBytes(const std::uint8_t* bytes, std::size_t count) {
  if (kind_ != Kind::Text || Failed() || closing_ || count == 0) return;
  for (std::size_t i = 0; i < count;) {
    // Printable ASCII, nearly all of it, a run at a time. Every other byte reads as a
    // symbol or a letter in Windows-1252 as the screen draws it: no control.
    const std::size_t from = i;
    while (i < count && bytes[i] >= 0x20 && bytes[i] < 0x7F) ++i;
    pending_.append(reinterpret_cast<const char*>(bytes + from), i - from);
    if (i < count) charset::AppendUtf8(cp1252::ToUnicode(bytes[i++]), pending_);
  }
  atLineStart_ = false;
}

void SessionLog::Printed(char32_t ch) {
  if (kind_ != Kind::Text || Failed() || closing_) return;
  if (IsUnactedControl(ch)) return;
  if (ch < 0x80) [[likely]] {
    pending_.push_back(static_cast<char>(ch));
  } else {
    charset::AppendUtf8(ch, pending_);
  }
  atLineStart_ = false;
}

void SessionLog::LaidOut(std::uint8_t control) {
  if (kind_ != Kind::Text || Failed() || closing_) return;
  pending_.push_back(static_cast<char>(control));
  atLineStart_ = control == '\n';
}

void SessionLog::Note(std::string_view line) {
  if (Failed() || closing_ || kind_ == Kind::Raw) return;
  if (!atLineStart_) pending_ += "\r\n";
  pending_ += printable::EscapeControls(line);
  pending_ += "\r\n";
  atLineStart_ = true;
}

bool SessionLog::Flush() {
  if (Failed()) {
    pending_.clear();
    pending_.shrink_to_fit();
    return false;
  }
  if (pending_.empty()) return true;
  {
    const std::lock_guard lock(mutex_);
    backlog_ += pending_.size();
    if (queued_.empty()) {
      queued_.swap(pending_);
    } else {
      queued_ += pending_;
    }
  }
  pending_.clear();
  wake_.notify_one();
  return true;
}

bool SessionLog::Sync() {
  Flush();
  return WaitWritten();
}

bool SessionLog::WaitWritten() {
  std::unique_lock lock(mutex_);
  written_.wait(lock, [this] { return backlog_ == 0 || failed_ || finished_; });
  return !failed_;
}

void SessionLog::Close() {
  if (closing_) return;
  Flush();
  closing_ = true;
  {
    const std::lock_guard lock(mutex_);
    finish_ = true;
  }
  wake_.notify_one();
}

bool SessionLog::Closed() const { return finished_; }

bool SessionLog::Failed() const { return failed_; }

std::size_t SessionLog::Backlog() const { return backlog_; }

void SessionLog::Write() {
  std::string chunk;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !queued_.empty() || finish_; });
      if (queued_.empty()) break;  // finishing, and all is written
      chunk.clear();
      chunk.swap(queued_);
    }
    int error = 0;
    const char* at = chunk.data();
    std::size_t left = chunk.size();
    while (left > 0 && error == 0) {
      const ssize_t n = ::write(fd_, at, left);
      if (n > 0) {
        at += n;
        left -= static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        // A descriptor that does not block (a test's pipe): wait until it takes more.
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, -1);
      } else {
        error = n < 0 ? errno : ENOSPC;
      }
    }
    // Writing to a file that was deleted meanwhile succeeds, into nothing: the person
    // would lose the log without a word.
    struct stat st {};
    if (error == 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0) {
      error = ENOENT;
    }
    const std::lock_guard lock(mutex_);
    if (error != 0) {
      reason_ = SystemReason(error);
      failed_ = true;
      queued_.clear();
      queued_.shrink_to_fit();
      backlog_ = 0;
      break;
    }
    backlog_ -= chunk.size();
    written_.notify_all();
  }
  // Nothing of what waits is needed any more, by either thread.
  chunk.clear();
  chunk.shrink_to_fit();
  ::close(fd_);
  const std::lock_guard lock(mutex_);
  finished_ = true;
  written_.notify_all();
}
