#pragma once
// The session log: what the host sends, kept in a file while the person wants it.
// The raw log is fed the data bytes the terminal takes (a tap on the telnet engine);
// the text log hears what the terminal prints (a print observer on it), as UTF-8:
// the characters drawn, in the character set of the screen, and the controls that
// lay text out as they came. Escape sequences, NUL and bell are not printed, so they
// are not there; the other control codes are drawn as symbols, and so are written as
// those symbols. Either only appends to memory; the file is written when Flush is
// called (the window does once a second, at disconnect and at exit) or when much has
// piled up. Plain C++: the window shows what goes wrong.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "TelnetEngine.h"
#include "vt100.h"

class SessionLog final : public telnet::DataTap, public PrintObserver {
 public:
  enum class Kind { Text, Raw };
  // Past this many bytes in memory the file is written at once, so memory stays bounded.
  static constexpr std::size_t FlushAt = 1 << 20;

  // Opens (and creates, readable by its owner alone: a session may show secrets) the
  // file at `path`, at its end or emptied. Null when it cannot, with the system's
  // reason in `reason`.
  static std::unique_ptr<SessionLog> Open(const std::string& path, Kind kind, bool append,
                                          std::string* reason);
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
  // by itself, ended by CR LF as hosts end theirs.
  void Note(std::string_view line);
  // Writes what is held. False once a write has failed; the log then takes nothing more.
  bool Flush();
  bool Failed() const { return fd_ < 0; }
  // The system's reason for the failure.
  const std::string& Reason() const { return reason_; }
  const std::string& Path() const { return path_; }
  Kind LogKind() const { return kind_; }

 private:
  SessionLog(int fd, std::string path, Kind kind);
  void Fail(int error);

  int fd_;
  std::string path_;
  Kind kind_;
  std::string pending_;
  bool atLineStart_ = true;
  std::string reason_;
};
