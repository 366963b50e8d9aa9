#pragma once
// What a terminal of either emulation tells whoever listens to its printing (the text
// session log), declared here so that the log needs neither emulation.
#include <cstddef>
#include <cstdint>

// Hears what a terminal prints, as it prints it: each character drawn at the cursor
// (a mark joining the character before it included), in the character set's reading,
// and the controls that lay text out (backspace, tab, line feed, vertical tab, form
// feed, carriage return) as they are carried out. What an escape sequence does is not
// printing, and neither is a repaint. The text session log is one.
class PrintObserver {
 public:
  virtual ~PrintObserver() = default;
  // Characters printed a byte each, in the byte's Windows-1252 reading (printable ASCII,
  // nearly always, which reads so in every character set). Told in runs, since a call
  // a character would cost the logged receive path half its speed.
  virtual void PrintedBytes(const std::uint8_t* bytes, std::size_t count) = 0;
  virtual void Printed(char32_t ch) = 0;
  virtual void LaidOut(std::uint8_t control) = 0;
};
