#pragma once
// Canonical composition (Unicode's NFC), so that find takes "é" as one character or
// as "e" and its combining accent alike: canonically equivalent texts have one NFC.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace unicode {

namespace detail {
// A bit for each character of the Basic Multilingual Plane, where nearly all text is.
extern const std::array<std::uint64_t, 0x10000 / 64> kBmpNfcUnstable;
bool NfcUnstableBeyondBmp(char32_t ch);
}  // namespace detail

// Whether NFC may change `ch`, or join it to the character before. A text with no
// such character is in NFC already, which is what nearly every line is. Inline: find
// asks it of every character of a line that holds more than bytes.
inline bool NfcUnstable(char32_t ch) {
  if (ch < 0x300) return false;
  if (ch < 0x10000) return (detail::kBmpNfcUnstable[ch / 64] >> (ch % 64)) & 1;
  return detail::NfcUnstableBeyondBmp(ch);
}

std::uint8_t CombiningClass(char32_t ch);

// `text` in NFC, into `out`. With `origin`, each character of `out` is told the index
// in `text` of the character it begins with (a composed one, its first part's).
void ToNfc(std::u32string_view text, std::u32string& out,
           std::vector<std::uint32_t>* origin = nullptr);
inline std::u32string ToNfc(std::u32string_view text) {
  std::u32string out;
  ToNfc(text, out);
  return out;
}

}  // namespace unicode
