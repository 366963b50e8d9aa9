#pragma once
// The session log: what the host sends, kept in a file while the person wants it.
// It is fed the bytes the terminal takes (a tap on the telnet engine) and only
// appends them to memory; the file is written when Flush is called (the window does
// once a second, at disconnect and at exit) or when much has piled up. Plain C++:
// the window shows what goes wrong.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Charset.h"
#include "TelnetEngine.h"

// What the screen was sent, as UTF-8 text: the characters drawn, in the character set
// of the screen, and the controls that lay text out (backspace, tab, line feed,
// vertical tab, form feed, carriage return) as they came. Escape sequences, NUL and
// bell are left out; the other control codes are drawn as symbols, and so are written
// as those symbols. Escape sequences end where the terminal ends them.
class TextLogFilter {
 public:
  void Feed(const std::uint8_t* bytes, std::size_t count, charset::Kind kind, std::string& out);
  // A telnet command came between two data bytes: a UTF-8 character it cut off ends.
  void Interrupt(std::string& out);
  // The terminal starts afresh (a new connection): no sequence is open.
  void Reset();
  // The terminal is inside an escape sequence with this many bytes collected.
  void ContinueEscape(std::size_t collected);

 private:
  bool inEscape_ = false;
  std::size_t collected_ = 0;
  charset::Utf8Decoder decoder_;
};

class SessionLog final : public telnet::DataTap {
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

  // The character set of the screen, asked for every run of text; Windows-1252 unset.
  void SetCharsetSource(std::function<charset::Kind()> source) { charset_ = std::move(source); }

  // telnet::DataTap
  void TapData(const std::uint8_t* bytes, std::size_t count) override;
  void TapCommand() override;

  // A line of our own in the text log (the raw log holds data bytes alone), on a line
  // by itself, ended by CR LF as hosts end theirs.
  void Note(std::string_view line);
  // How the text log reads the bytes: Reset when the terminal starts afresh.
  TextLogFilter& Filter() { return filter_; }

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
  TextLogFilter filter_;
  std::function<charset::Kind()> charset_;
  std::string reason_;
};
