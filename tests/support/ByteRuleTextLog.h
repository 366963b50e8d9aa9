#pragma once
// An oracle for the text session log, kept by the tests alone: what the terminal
// prints, worked out again from the data bytes by the data path's rules, without a
// terminal. The program's log hears the terminal itself; comparing the two on real
// sessions and on fuzzed input is what keeps the terminal's printing and these
// rules from drifting apart.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Charset.h"
#include "Cp1252.h"
#include "vt100.h"

class ByteRuleTextLog {
 public:
  // Data bytes as the telnet engine hands them on, in the character set `kind`.
  void Feed(const std::uint8_t* bytes, std::size_t count, charset::Kind kind) {
    const auto put = [this](char32_t ch) { charset::AppendUtf8(ch, text); };
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t b = bytes[i];
      if (inEscape_) {
        // The terminal's own rule for where a sequence ends.
        if (vt100::Terminal::NextEscapeStep(collected_, b) == vt100::Terminal::EscapeStep::Collect) {
          ++collected_;
        } else {
          inEscape_ = false;
        }
        continue;
      }
      // 255 comes here only as data (IAC IAC), never as the start of a command.
      const bool high = b >= 0x80;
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
        case 0:  // ignored by the terminal
        case 7:  // a beep
          break;
        case 8: case 9: case 10: case 11: case 12: case 13:
          text.push_back(static_cast<char>(b));
          break;
        default:
          put(cp1252::ToUnicode(b));
          break;
      }
    }
  }
  // The end of a telnet subnegotiation came between two data bytes: a UTF-8
  // character it cut off ends.
  void Interrupt() {
    decoder_.Interrupt([this](char32_t ch) { charset::AppendUtf8(ch, text); });
  }
  // A new connection: the terminal starts afresh.
  void Reset() {
    inEscape_ = false;
    collected_ = 0;
    decoder_.Reset();
  }

  std::string text;

 private:
  bool inEscape_ = false;
  std::size_t collected_ = 0;
  charset::Utf8Decoder decoder_;
};
