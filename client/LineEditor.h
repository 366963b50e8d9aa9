#pragma once
// Local echo and line editing, for hosts that do neither: a service reached raw (HTTP,
// SMTP, POP3, Redis, IRC by hand) or a telnet host that never offers to echo. What is
// typed is shown as if the host had echoed it, and with line editing a line is edited
// here (Backspace, Ctrl+U, Ctrl+W, the left and right arrows) and sent whole, with
// CR LF, on Enter. Plain C++: the window decides when each is on.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ByteString.h"
#include "Charset.h"

// Each of local echo and line editing: Auto is on until the host agrees to echo
// (WILL ECHO), and off while it does.
enum class InputMode : std::uint8_t { Auto, On, Off };

// The names the command line uses: "auto", "on", "off".
constexpr std::string_view InputModeName(InputMode mode) {
  return mode == InputMode::On ? "on" : mode == InputMode::Off ? "off" : "auto";
}
constexpr std::optional<InputMode> InputModeFromName(std::string_view name) {
  for (const InputMode m : {InputMode::Auto, InputMode::On, InputMode::Off}) {
    if (name == InputModeName(m)) return m;
  }
  return std::nullopt;
}

// What the screen shows of keys typed without line editing, as a host's echo would
// show them: characters as they are, Enter as CR LF, Backspace as a step back over a
// blanked cell, Tab; keys that send an escape sequence or another control show nothing.
ByteString EchoOfTyped(const ByteString& typed);

class LineEditor {
 public:
  struct Result {
    ByteString send;  // to the host: finished lines with CR LF, and keys that act at once
    ByteString echo;  // to the screen, where local echo is on
  };

  // What one key or a paste typed, as bytes in the character set `kind`. Enter (CR,
  // CR LF, CR NUL or LF) sends the line; Backspace (8 or 127), Ctrl+U, Ctrl+W and the
  // left and right arrows edit it; other controls and escape sequences (Ctrl+C, the
  // up arrow, F1) go to the host at once, the line left as it is.
  Result Take(const ByteString& typed, charset::Kind kind);
  // The line being edited, taken out as it is: what is left when line editing ends.
  ByteString TakeLine();
  bool Empty() const { return chars_.empty(); }

 private:
  struct Char {
    ByteString bytes;
    int width;  // cells on the screen
  };
  void Insert(Char ch, ByteString& echo);
  // Removes the characters from `from` to the cursor, which then stands at `from`.
  void EraseBefore(std::size_t from, ByteString& echo);
  void EndLine(Result& out);
  // The characters from the cursor on, as shown, and the cells they take.
  int EchoTail(ByteString& echo) const;

  std::vector<Char> chars_;
  std::size_t cursor_ = 0;  // in characters
};
