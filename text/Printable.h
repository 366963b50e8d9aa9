#pragma once
// Text that may carry what a host or a command line gave (a host name, a file name,
// an argument), made safe to show on a terminal or to keep in a file a person will
// print with cat: a control character in it would otherwise drive the terminal
// (ESC ] 0 retitles it, ESC [ 2 J clears it, U+009B is CSI where 8-bit controls are
// honoured).
#include <string>
#include <string_view>

namespace printable {

// `utf8` with each C0 control, DEL, C1 control and byte that is not part of a
// well-formed UTF-8 character written as \x and two hex digits (\x1b, \x9b).
inline std::string EscapeControls(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(utf8.size());
  const auto escape = [&out](unsigned value) {
    out += "\\x";
    out.push_back(kHex[(value >> 4) & 0xF]);
    out.push_back(kHex[value & 0xF]);
  };
  const auto byte = [&utf8](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned b = byte(i);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F) {
        escape(b);
      } else {
        out.push_back(static_cast<char>(b));
      }
      ++i;
      continue;
    }
    // A well-formed sequence: its length, its continuation bytes, no overlong form,
    // no surrogate, nothing past U+10FFFF.
    std::size_t length = 0;
    char32_t ch = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
      ch = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      ch = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      ch = b & 0x07;
    }
    bool wellFormed = length > 0 && i + length <= utf8.size();
    for (std::size_t k = 1; wellFormed && k < length; ++k) {
      wellFormed = (byte(i + k) & 0xC0) == 0x80;
      ch = (ch << 6) | (byte(i + k) & 0x3F);
    }
    if (wellFormed) {
      wellFormed = !(length == 3 && (ch < 0x800 || (ch >= 0xD800 && ch <= 0xDFFF))) &&
                   !(length == 4 && (ch < 0x10000 || ch > 0x10FFFF));
    }
    if (!wellFormed) {
      escape(b);
      ++i;
    } else if (ch >= 0x80 && ch <= 0x9F) {
      escape(static_cast<unsigned>(ch));
      i += length;
    } else {
      out.append(utf8.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace printable
