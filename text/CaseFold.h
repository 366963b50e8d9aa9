#pragma once
// Case folding for finding text regardless of case: each character to one character,
// so that a match keeps its length and its cells. Covers the scripts hosts commonly
// send: Latin (with Windows-1252's letters, Latin Extended-A and the regular pairs of
// Extended-B and Extended Additional), Greek, Cyrillic, Armenian and the fullwidth
// forms. Other characters fold to themselves, and so do the ones whose folding is
// longer than a character (German sharp s stays itself rather than "ss").
#include <array>

namespace casefold {
namespace detail {

constexpr bool In(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }
constexpr bool Even(char32_t c) { return c % 2 == 0; }

// Upper case letters of blocks laid out in pairs, each followed by its lower case.
constexpr bool EvenPairUpper(char32_t c) {
  return Even(c) && (In(c, 0x100, 0x12F) || In(c, 0x132, 0x137) || In(c, 0x14A, 0x177) ||
                     In(c, 0x1DE, 0x1EF) || In(c, 0x1F4, 0x1F5) || In(c, 0x1F8, 0x21F) ||
                     In(c, 0x222, 0x233) || In(c, 0x246, 0x24F) || In(c, 0x3D8, 0x3EF) ||
                     In(c, 0x460, 0x481) || In(c, 0x48A, 0x4BF) || In(c, 0x4D0, 0x52F) ||
                     In(c, 0x1E00, 0x1E95) || In(c, 0x1EA0, 0x1EFF));
}
constexpr bool OddPairUpper(char32_t c) {
  return !Even(c) && (In(c, 0x139, 0x148) || In(c, 0x179, 0x17E) || In(c, 0x1CD, 0x1DC) ||
                      In(c, 0x4C1, 0x4CE));
}

// Unicode's simple case folding for the characters above; the rest is unchanged.
constexpr char32_t Rule(char32_t c) {
  if (In(c, 'A', 'Z')) return c + 32;
  if (c < 0xB5) return c;
  if (In(c, 0xC0, 0xDE) && c != 0xD7) return c + 32;
  if (EvenPairUpper(c) || OddPairUpper(c)) return c + 1;
  switch (c) {
    case 0xB5: return 0x3BC;   // micro sign: Greek mu
    case 0x178: return 0xFF;   // Y with diaeresis
    case 0x17F: return 's';    // long s
    case 0x1C4: case 0x1C5: return 0x1C6;  // DZ with caron, and its title case
    case 0x1C7: case 0x1C8: return 0x1C9;  // LJ
    case 0x1CA: case 0x1CB: return 0x1CC;  // NJ
    case 0x1F1: case 0x1F2: return 0x1F3;  // DZ
    case 0x386: return 0x3AC;
    case 0x38C: return 0x3CC;
    case 0x38E: case 0x38F: return c + 63;
    case 0x3C2: return 0x3C3;  // final sigma: sigma
    case 0x4C0: return 0x4CF;
    case 0x1E9B: return 0x1E61;  // long s with dot above
    case 0x1E9E: return 0xDF;    // capital sharp s
    default: break;
  }
  if (In(c, 0x388, 0x38A)) return c + 37;
  if (In(c, 0x391, 0x3AB) && c != 0x3A2) return c + 32;  // Greek
  if (In(c, 0x400, 0x40F)) return c + 80;                 // Cyrillic
  if (In(c, 0x410, 0x42F)) return c + 32;
  if (In(c, 0x531, 0x556)) return c + 48;    // Armenian
  if (In(c, 0xFF21, 0xFF3A)) return c + 32;  // fullwidth Latin
  return c;
}

// Every character a host can send in Windows-1252 and most of those in UTF-8 text
// lie below this: a table for them, the rule for the rest.
constexpr char32_t kTableSize = 0x530;
inline constexpr auto kTable = [] {
  std::array<char16_t, kTableSize> table{};
  for (char32_t c = 0; c < kTableSize; ++c) table[c] = static_cast<char16_t>(Rule(c));
  return table;
}();

}  // namespace detail

// Inline: a search folds every character of every line it reads.
inline char32_t Fold(char32_t ch) {
  return ch < detail::kTableSize ? detail::kTable[ch] : detail::Rule(ch);
}

}  // namespace casefold
