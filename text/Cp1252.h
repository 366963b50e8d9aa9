#pragma once
// The 8-bit character set of the screen: Windows-1252 for 128 to 255, the familiar
// PC symbols for the control positions 1 to 31 and 127.
#include <array>
#include <cstdint>

namespace cp1252 {
// The character a byte is drawn as. Positions Windows-1252 leaves undefined are
// drawn as a visible box.
char16_t ToUnicode(std::uint8_t byte);
namespace detail {
constexpr bool ComputeLetter(std::uint8_t b) {
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return true;
  switch (b) {
    case 0x83: case 0x88: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C:
    case 0x9E: case 0x9F: case 0xAA: case 0xB5: case 0xBA:
      return true;
    default:
      return b >= 0xC0 && b != 0xD7 && b != 0xF7;
  }
}
inline constexpr std::array<bool, 256> kLetters = [] {
  std::array<bool, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = ComputeLetter(static_cast<std::uint8_t>(b));
  return t;
}();
}  // namespace detail

// Whether a byte's Windows-1252 character is a letter (A to Z, a to z, and the
// accented and other letters above 127). Inline: asked for every byte of an escape
// sequence.
inline bool IsLetter(std::uint8_t byte) { return detail::kLetters[byte]; }
// The byte of a character, or -1 when Windows-1252 has none.
int FromUnicode(char16_t ch);
}  // namespace cp1252
