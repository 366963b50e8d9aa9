/*
 * Converts text to NFC in three passes: characters are split into canonical parts, marks are put
 * in order, and parts are joined again from left to right. ToNfc runs the passes, keeping
 * characters, source indices and classes in parallel arrays that must move together. Decompose and
 * Compose handle Hangul by arithmetic and the rest by binary search, so the tables must stay
 * sorted by the keys searched.
 */
#include "Normalize.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "UnicodeTables.h"

namespace unicode {
namespace {

// Hangul syllables, composed and decomposed by arithmetic.
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

template <class T, std::size_t N>
bool InRanges(const std::array<T, N>& ranges, char32_t ch) {
  const auto it = std::upper_bound(ranges.begin(), ranges.end(), ch,
                                   [](char32_t c, const T& r) { return c < r.First; });
  return it != ranges.begin() && ch <= std::prev(it)->Last;
}

// Returns 0 when the pair has no composite. Hangul joins in two calls: U+1112 and U+1161 give
// 0xAC00 + 18 * 21 * 28 = U+D558, then U+11AB adds 4 for U+D55C.
char32_t Compose(char32_t first, char32_t second) {
  if (first >= kLBase && first < kLBase + kLCount && second >= kVBase &&
      second < kVBase + kVCount) {
    return kSBase + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
  }
  // Remainder 0 means the syllable has no trailing consonant yet. kTBase itself stands for none,
  // hence the strict comparison.
  if (first >= kSBase && first < kSBase + kSCount && (first - kSBase) % kTCount == 0 &&
      second > kTBase && second < kTBase + kTCount) {
    return first + (second - kTBase);
  }
  const auto it =
      std::lower_bound(kCompositions.begin(), kCompositions.end(), Composition{first, second, 0},
                       [](const Composition& a, const Composition& b) {
                         return a.First != b.First ? a.First < b.First : a.Second < b.Second;
                       });
  if (it == kCompositions.end() || it->First != first || it->Second != second) return 0;
  return it->Composite;
}

void Decompose(char32_t ch, std::uint32_t from, std::u32string& out,
               std::vector<std::uint32_t>& origin) {
  const auto put = [&](char32_t c) {
    out.push_back(c);
    origin.push_back(from);
  };
  if (ch >= kSBase && ch < kSBase + kSCount) {
    const char32_t s = ch - kSBase;
    put(kLBase + s / kNCount);
    put(kVBase + (s % kNCount) / kTCount);
    if (s % kTCount != 0) put(kTBase + s % kTCount);
    return;
  }
  const auto it = std::lower_bound(kDecompositions.begin(), kDecompositions.end(), ch,
                                   [](const Decomposition& d, char32_t c) { return d.Ch < c; });
  if (it == kDecompositions.end() || it->Ch != ch) {
    put(ch);
    return;
  }
  // The parts are not decomposed again, so the pool must hold full decompositions.
  for (std::size_t i = 0; i < it->Length; ++i) put(kDecompositionPool[it->Offset + i]);
}

}  // namespace

namespace detail {
const std::array<std::uint64_t, 0x10000 / 64> kBmpNfcUnstable = [] {
  std::array<std::uint64_t, 0x10000 / 64> bits{};
  for (const Range& r : kNfcUnstable) {
    // The second bound keeps ranges beyond the BMP from writing past the array.
    for (char32_t ch = r.First; ch <= r.Last && ch < 0x10000; ++ch) {
      bits[ch / 64] |= std::uint64_t{1} << (ch % 64);
    }
  }
  return bits;
}();

bool NfcUnstableBeyondBmp(char32_t ch) { return InRanges(kNfcUnstable, ch); }
}  // namespace detail

std::uint8_t CombiningClass(char32_t ch) {
  if (ch < 0x300) return 0;
  const auto it = std::upper_bound(kCombiningClasses.begin(), kCombiningClasses.end(), ch,
                                   [](char32_t c, const ClassRange& r) { return c < r.First; });
  // A character in a gap between ranges has class 0, like a starter.
  if (it == kCombiningClasses.begin() || ch > std::prev(it)->Last) return 0;
  return std::prev(it)->Class;
}

void ToNfc(std::u32string_view text, std::u32string& out, std::vector<std::uint32_t>* origin) {
  // Decomposed, with each character's source.
  std::u32string chars;
  std::vector<std::uint32_t> from;
  chars.reserve(text.size());
  from.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    Decompose(text[i], static_cast<std::uint32_t>(i), chars, from);
  }

  // Canonical order: each run of marks sorted by class, stably.
  std::vector<std::uint8_t> classes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) classes[i] = CombiningClass(chars[i]);
  for (std::size_t i = 1; i < chars.size(); ++i) {
    // Class 0 neither moves nor lets a mark pass it, so sorting stays within a run. The strict
    // comparison keeps marks of equal class in order: classes 230, 220, 230 become 220, 230, 230.
    for (std::size_t j = i; j > 0 && classes[j] != 0 && classes[j - 1] > classes[j]; --j) {
      std::swap(chars[j], chars[j - 1]);
      std::swap(from[j], from[j - 1]);
      std::swap(classes[j], classes[j - 1]);
    }
  }

  // Composed: each character with the last starter, unless a mark of the same or a
  // higher class stands between them.
  out.clear();
  if (origin) origin->clear();
  std::size_t starter = 0;
  bool haveStarter = false;
  int lastClass = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const int cls = classes[i];
    // A successful join leaves lastClass alone, since the absorbed mark no longer stands in
    // between. For a, U+0323 (220), U+0302 (230), the first join gives U+1EA1 and the second
    // U+1EAD. The second alternative lets adjacent starters join, as Hangul needs.
    if (haveStarter && (lastClass < cls || (lastClass == 0 && starter + 1 == out.size()))) {
      if (const char32_t composite = Compose(out[starter], chars[i])) {
        out[starter] = composite;
        continue;
      }
    }
    if (cls == 0) {
      starter = out.size();
      haveStarter = true;
    }
    lastClass = cls;
    out.push_back(chars[i]);
    if (origin) origin->push_back(from[i]);
  }
}

}  // namespace unicode
