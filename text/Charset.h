#pragma once
// The character sets a host may write in: Windows-1252, the default, where each byte
// is a character; UTF-8; and the PC's code page 437 of bulletin boards. Here are the
// decoding of each, the encoding of what the person types, and how many cells a
// character takes on the grid.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ByteString.h"

namespace charset {

enum class Kind : std::uint8_t { Windows1252, Utf8, Cp437 };

// The names the command line and the menu use: "windows-1252", "utf-8", "cp437".
std::string_view Name(Kind kind);
std::optional<Kind> FromName(std::string_view name);

constexpr char32_t Replacement = U'\uFFFD';

// The character a byte is in code page 437. Bytes 1 to 31 and 127 are the PC's
// symbols, as in every character set here.
char32_t Cp437ToUnicode(std::uint8_t byte);

namespace detail {
// The widths of the Basic Multilingual Plane, nearly every character a host sends,
// looked up rather than searched for.
extern const std::array<std::uint8_t, 0x10000> kBmpWidths;
// U+1F000 to U+1FFFF, where the emoji are, most of what hosts send beyond that plane.
constexpr char32_t kSymbolsFirst = 0x1F000;
extern const std::array<std::uint8_t, 0x1000> kSymbolWidths;
int WidthBeyondBmp(char32_t ch);
}  // namespace detail

// Cells a character takes: 2 for East Asian wide and fullwidth characters (emoji
// among them), 0 for marks and format characters that join the character before,
// 1 for the rest. Inline: the receive path asks it of every character.
inline int CellWidth(char32_t ch) {
  // Nothing below U+0300 joins or is wide: the common case costs one compare.
  if (ch < 0x300) return 1;
  if (ch < 0x10000) return detail::kBmpWidths[ch];
  if (ch - detail::kSymbolsFirst < detail::kSymbolWidths.size()) return detail::kSymbolWidths[ch - detail::kSymbolsFirst];
  return detail::WidthBeyondBmp(ch);
}

// Appends the bytes of `ch` in `kind`; false, with nothing appended, when the
// character set has no such character.
bool Encode(Kind kind, char32_t ch, ByteString& out);

// Appends `ch`, a Unicode scalar value, in UTF-8 to a string of bytes or chars.
template <class Bytes>
void AppendUtf8(char32_t ch, Bytes& out) {
  using Byte = typename Bytes::value_type;
  if (ch < 0x80) {
    out.push_back(static_cast<Byte>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<Byte>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<Byte>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<Byte>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<Byte>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<Byte>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<Byte>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<Byte>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<Byte>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<Byte>(0x80 | (ch & 0x3F)));
  }
}

// UTF-8, a byte at a time, as it arrives: a sequence split across reads decodes as if
// it came whole. Ill-formed input gives U+FFFD for each maximal subpart, as the
// Unicode standard recommends: an overlong form, a surrogate, a code point above
// U+10FFFF, a stray continuation byte or a sequence cut short each give one.
class Utf8Decoder {
 public:
  // Takes one byte and calls deliver(ch) for each character it completes: none while a
  // sequence is open, one when it closes, two when a byte that cannot continue the
  // sequence also starts or is a character of its own.
  template <class Deliver>
  void Feed(std::uint8_t b, Deliver&& deliver) {
    if (need_ != 0) {
      if (b >= lower_ && b <= upper_) {
        code_ = (code_ << 6) | (b & 0x3Fu);
        lower_ = 0x80;
        upper_ = 0xBF;
        if (--need_ == 0) deliver(code_);
        return;
      }
      // The sequence so far is a maximal subpart: one U+FFFD, and b starts afresh.
      need_ = 0;
      deliver(Replacement);
    }
    Start(b, deliver);
  }
  // A sequence cut short by something that is not data (a control byte or ESC, which
  // is then handled as always, or the end of a telnet subnegotiation): one U+FFFD
  // for what was collected.
  template <class Deliver>
  void Interrupt(Deliver&& deliver) {
    if (need_ == 0) return;
    need_ = 0;
    deliver(Replacement);
  }
  bool InSequence() const { return need_ != 0; }
  void Reset() { need_ = 0; }

 private:
  template <class Deliver>
  void Start(std::uint8_t b, Deliver& deliver) {
    // The second byte's bounds rule out overlong forms (E0, F0), surrogates (ED) and
    // code points above U+10FFFF (F4) at the first byte that shows them.
    lower_ = 0x80;
    upper_ = 0xBF;
    if (b < 0x80) {
      deliver(static_cast<char32_t>(b));
    } else if (b >= 0xC2 && b <= 0xDF) {
      Open(b & 0x1Fu, 1);
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (b == 0xE0) lower_ = 0xA0;
      if (b == 0xED) upper_ = 0x9F;
      Open(b & 0x0Fu, 2);
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (b == 0xF0) lower_ = 0x90;
      if (b == 0xF4) upper_ = 0x8F;
      Open(b & 0x07u, 3);
    } else {
      deliver(Replacement);  // 80 to C1, F5 to FF: never part of a well-formed sequence
    }
  }
  void Open(char32_t bits, std::uint8_t need) {
    code_ = bits;
    need_ = need;
  }

  char32_t code_ = 0;
  std::uint8_t need_ = 0;  // continuation bytes still to come
  std::uint8_t lower_ = 0x80;
  std::uint8_t upper_ = 0xBF;
};

// The length of the well-formed UTF-8 character whose lead byte (0x80 or more) is at
// p, with the character in ch; 0 when the bytes there are none, being cut short by
// the end or ill-formed: the decoder takes those a byte at a time. The bounds are the
// decoder's: no overlong form, surrogate or code point above U+10FFFF. For a run of
// text decoded where it stands.
inline std::size_t WholeUtf8Character(const std::uint8_t* p, std::size_t n, char32_t& ch) {
  const std::uint32_t b = p[0];
  // A continuation byte, 0x80 to 0xBF, becomes its six bits; any other byte more.
  const auto bits = [p](std::size_t k) { return std::uint32_t{p[k]} ^ 0x80u; };
  if (b < 0xE0) {
    if (b < 0xC2 || n < 2 || bits(1) > 0x3F) return 0;
    ch = (b & 0x1Fu) << 6 | bits(1);
    return 2;
  }
  if (b < 0xF0) {
    if (n < 3 || (bits(1) | bits(2)) > 0x3F) return 0;
    ch = (b & 0x0Fu) << 12 | bits(1) << 6 | bits(2);
    if (ch < 0x800 || ch - 0xD800 < 0x800) return 0;
    return 3;
  }
  if (b > 0xF4 || n < 4 || (bits(1) | bits(2) | bits(3)) > 0x3F) return 0;
  ch = (b & 0x07u) << 18 | bits(1) << 12 | bits(2) << 6 | bits(3);
  if (ch < 0x10000 || ch > 0x10FFFF) return 0;
  return 4;
}

}  // namespace charset
