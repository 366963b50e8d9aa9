/*
 * Maps Windows-1252 bytes to characters and back. Every byte decodes to something visible or
 * blank, but the way back is not a full inverse: control codes encode as themselves, and the
 * symbols drawn for them do not return to those bytes. The bullet, shown for both 7 and 149,
 * encodes as 149.
 */
#include "Cp1252.h"

#include <array>

namespace cp1252 {
namespace {
constexpr char16_t kBox = u'\u25A1';

// 0 to 31 and 127 as the PC shows them; 0 stays blank.
constexpr std::array<char16_t, 32> kControls = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC'};

constexpr std::array<char16_t, 32> kHigh = {
    u'\u20AC', kBox,      u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', kBox,      u'\u017D', kBox,
    kBox,      u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', kBox,      u'\u017E', u'\u0178'};

// These five bytes must stay in step with the kBox entries of kHigh.
constexpr bool IsUndefined(std::uint8_t b) {
  return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

}  // namespace

char16_t ToUnicode(std::uint8_t b) {
  if (b < 32) return kControls[b];
  if (b == 127) return u'\u2302';
  if (b < 128 || b >= 160) return static_cast<char16_t>(b);
  return kHigh[b - 128];
}

int FromUnicode(char16_t ch) {
  if (ch < 128 || (ch >= 160 && ch < 256)) return ch;
  for (int i = 0; i < 32; ++i) {
    // Without the second test U+25A1 would encode as 129, the first box in the table.
    if (kHigh[i] == ch && !IsUndefined(static_cast<std::uint8_t>(128 + i))) return 128 + i;
  }
  return -1;
}
}  // namespace cp1252
