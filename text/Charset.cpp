/*
 * Turns characters into bytes and back for three character sets, and works out how many cells a
 * character takes. Code page 437 uses one table both ways: decoding indexes it, encoding searches
 * it. Windows-1252 is left to cp1252, and UTF-8 to AppendUtf8 after a range check. Widths come
 * from sorted range tables, spread at start-up into two arrays that CellWidth indexes directly.
 */
#include "Charset.h"

#include <algorithm>
#include <array>

#include "Cp1252.h"
#include "UnicodeTables.h"

namespace charset {
namespace {

// Entry i is byte 128 + i, so the order is the mapping: entry 2, U+00E9, is byte 130.
constexpr std::array<char16_t, 128> kCp437High = {
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0',
};

template <std::size_t N>
bool InRanges(const std::array<unicode::Range, N>& ranges, char32_t ch) {
  // The ranges must be sorted and must not overlap: only the last one starting at or before ch can
  // then hold it. When ch lies before them all there is no such range, and the begin() test keeps
  // std::prev off the front.
  const auto it = std::upper_bound(ranges.begin(), ranges.end(), ch,
                                   [](char32_t c, const unicode::Range& r) { return c < r.First; });
  return it != ranges.begin() && ch <= std::prev(it)->Last;
}

}  // namespace

std::string_view Name(Kind kind) {
  switch (kind) {
    case Kind::Utf8: return "utf-8";
    case Kind::Cp437: return "cp437";
    case Kind::Windows1252: break;
  }
  return "windows-1252";
}

std::optional<Kind> FromName(std::string_view name) {
  // Comparing with Name keeps the two in step, and the match is exact, case included. A new Kind
  // has to join this list to be found.
  for (const Kind kind : {Kind::Windows1252, Kind::Utf8, Kind::Cp437}) {
    if (name == Name(kind)) return kind;
  }
  return std::nullopt;
}

char32_t Cp437ToUnicode(std::uint8_t byte) {
  if (byte < 128) return cp1252::ToUnicode(byte);  // the PC's symbols below 32 and at 127
  return kCp437High[byte - 128];
}

namespace {
int WidthFromTables(char32_t ch) {
  // Joining is asked first, so a character in both tables takes no cell.
  if (InRanges(unicode::kJoining, ch)) return 0;
  return InRanges(unicode::kWide, ch) ? 2 : 1;
}
}  // namespace

namespace detail {
// Built once, from the same tables.
const std::array<std::uint8_t, 0x10000> kBmpWidths = [] {
  std::array<std::uint8_t, 0x10000> widths{};
  for (char32_t ch = 0; ch < 0x10000; ++ch) widths[ch] = static_cast<std::uint8_t>(WidthFromTables(ch));
  return widths;
}();

const std::array<std::uint8_t, 0x1000> kSymbolWidths = [] {
  std::array<std::uint8_t, 0x1000> widths{};
  // The index is the offset from kSymbolsFirst, as CellWidth computes it: U+1F600 is at 0x600.
  for (char32_t i = 0; i < widths.size(); ++i) widths[i] = static_cast<std::uint8_t>(WidthFromTables(kSymbolsFirst + i));
  return widths;
}();

int WidthBeyondBmp(char32_t ch) { return WidthFromTables(ch); }
}  // namespace detail

bool Encode(Kind kind, char32_t ch, ByteString& out) {
  switch (kind) {
    case Kind::Utf8:
      // Surrogates and code points past U+10FFFF have no UTF-8 form.
      if ((ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) return false;
      AppendUtf8(ch, out);
      return true;
    case Kind::Cp437:
      // ASCII goes out as itself, control codes included, so a carriage return stays byte 13.
      if (ch < 128) {
        out.push_back(static_cast<std::uint8_t>(ch));
        return true;
      }
      for (int i = 0; i < 128; ++i) {
        if (kCp437High[static_cast<std::size_t>(i)] == ch) {
          out.push_back(static_cast<std::uint8_t>(128 + i));
          return true;
        }
      }
      return false;
    case Kind::Windows1252:
      break;
  }
  // The cast below keeps sixteen bits: without this test U+10041 would be sent as "A".
  if (ch > 0xFFFF) return false;
  const int b = cp1252::FromUnicode(static_cast<char16_t>(ch));
  if (b < 0) return false;
  out.push_back(static_cast<std::uint8_t>(b));
  return true;
}

}  // namespace charset
