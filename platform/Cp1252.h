#pragma once
// The 8-bit character set of the screen: Windows-1252 for 128 to 255, the familiar
// PC symbols for the control positions 1 to 31 and 127.
#include <cstdint>

namespace cp1252 {
// The character a byte is drawn as. Positions Windows-1252 leaves undefined are
// drawn as a visible box.
char16_t ToUnicode(std::uint8_t byte);
// Whether a byte's Windows-1252 character is a letter (A to Z, a to z, and the
// accented and other letters above 127).
bool IsLetter(std::uint8_t byte);
// The byte of a character, or -1 when Windows-1252 has none.
int FromUnicode(char16_t ch);
}  // namespace cp1252
