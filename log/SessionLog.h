#pragma once
// The session log: what the host sends, kept in a file while the person wants it.
// The raw log is fed the data bytes the terminal takes (a tap on the telnet engine);
// the text log hears what the terminal prints (a print observer on it), as UTF-8:
// the characters drawn, in the character set of the screen, and the controls that
// lay text out as they came. Escape sequences, NUL and bell are not printed, so they
// are not there; the other control codes are drawn as symbols, and so are written as
// those symbols. C0 and C1 controls the screen printed without acting on them (a
// UTF-8 U+009B, say, which a terminal that honours 8-bit controls would take for
// CSI when the log is shown) are left out.
//
// Either only appends to memory; Flush hands what is held to a thread of the log's
// own, which writes the file, so that a slow or stalled disk never holds the window.
// The window flushes once a second, at disconnect and at exit; much piled up is
// handed over at once. Plain C++: the window shows what goes wrong.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "TelnetEngine.h"
#include "vt100.h"

class SessionLog final : public telnet::DataTap, public PrintObserver {
 public:
  enum class Kind { Text, Raw };
  // Past this many bytes in memory they are handed to the writer at once.
  static constexpr std::size_t FlushAt = 1 << 20;
  // Handed over and not yet written: past this the disk is not keeping up, and the
  // window reads nothing more from the host until the writer is below it again, so
  // memory stays bounded and nothing is lost. Eight writes' worth: a disk that
  // keeps up never comes near it.
  static constexpr std::size_t BacklogLimit = 8 * FlushAt;

  // Opens the file at `path`, at its end or emptied; a new file is created readable
  // by its owner alone (a session may show secrets). Only a regular file is taken,
  // never through a symbolic link in the last part of the path (one planted in a
  // shared folder would have the session written wherever it points), and only a
  // file of the user's own is emptied. Null when it cannot, with the reason in
  // `reason`.
  static std::unique_ptr<SessionLog> Open(const std::string& path, Kind kind, bool append,
                                          std::string* reason);
  // Writes to `fd`, which it takes over and which need not be a file: for the tests,
  // which stand a pipe in for a slow disk, and the benchmark, which writes to /dev/null.
  static std::unique_ptr<SessionLog> Adopt(int fd, std::string path, Kind kind);
  // Hands what is held over and waits until the writer has written it all.
  ~SessionLog() override;
  SessionLog(const SessionLog&) = delete;
  SessionLog& operator=(const SessionLog&) = delete;

  // telnet::DataTap: every data byte, for the raw log.
  void TapData(const std::uint8_t* bytes, std::size_t count) override;
  // PrintObserver: what the terminal prints, for the text log.
  void PrintedBytes(const std::uint8_t* bytes, std::size_t count) override;
  void Printed(char32_t ch) override;
  void LaidOut(std::uint8_t control) override;

  // A line of our own in the text log (the raw log holds data bytes alone), on a line
  // by itself, ended by CR LF as hosts end theirs. Control characters in it (from a
  // host name, say) are written escaped, as \x1b.
  void Note(std::string_view line);
  // Hands what is held to the writer and returns at once. False once a write has
  // failed; the log then takes nothing more.
  bool Flush();
  // Waits until everything handed over is written: false when a write failed.
  bool WaitWritten();
  // Flush and WaitWritten.
  bool Sync();
  // Flush, and the writer closes the file once everything is written; the log takes
  // nothing more. Returns at once.
  void Close();
  // After Close: the writer has finished and the file is closed.
  bool Closed() const;
  bool Failed() const;
  // Bytes handed to the writer and not yet written.
  std::size_t Backlog() const;
  bool Backlogged() const { return Backlog() >= BacklogLimit; }
  // The system's reason for the failure, once Failed().
  const std::string& Reason() const { return reason_; }
  const std::string& Path() const { return path_; }
  Kind LogKind() const { return kind_; }

 private:
  SessionLog(int fd, std::string path, Kind kind);
  void Write();

  std::string path_;
  Kind kind_;
  std::string pending_;
  bool atLineStart_ = true;
  bool closing_ = false;  // Close was called: nothing more is taken

  // Shared with the writer thread.
  mutable std::mutex mutex_;
  std::condition_variable wake_;         // work for the writer
  std::condition_variable written_;      // the writer has written a part, failed or finished
  int fd_;                               // the writer's alone once it runs
  std::string queued_;                   // handed over, not yet taken by the writer
  std::atomic<std::size_t> backlog_{0};  // handed over, not yet written
  bool finish_ = false;                  // the writer ends once the queue is written
  std::atomic<bool> finished_{false};
  std::atomic<bool> failed_{false};
  std::string reason_;  // written by the writer before failed_, read only after it
  std::thread writer_;
};
