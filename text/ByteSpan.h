#pragma once
// How many bytes at the start of a buffer lie in a span of byte values: the run of
// printable bytes a terminal can take whole; and a short run stored into a row as one
// block. Sixteen bytes a step, which every x86-64 processor can do (SSE2), so no
// choice is made at run time; a byte at a time elsewhere, or where
// BRINDLE_PORTABLE_SPANS is defined (the tests hold the two alike). Each way has a
// namespace of its own, so both may be in one program.
#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) && !defined(BRINDLE_PORTABLE_SPANS)
#define BRINDLE_SPANS_SSE2 1
#include <emmintrin.h>
#endif

namespace bytespan {
#if defined(BRINDLE_SPANS_SSE2)
inline namespace sse2 {
#else
inline namespace portable {
#endif

// The count of leading bytes b of p[0..n) with (b - low) < span, taken as unsigned
// bytes (span 0: none), for one span: its comparison is made ready once, for a caller
// that counts many runs.
class SpanFinder {
 public:
  SpanFinder(std::uint8_t low, std::uint8_t span) : low_(low), span_(span) {
#if defined(BRINDLE_SPANS_SSE2)
    // (b - low) <= span - 1, unsigned: the saturating difference from span - 1 is 0.
    lowv_ = _mm_set1_epi8(static_cast<char>(low));
    most_ = _mm_set1_epi8(static_cast<char>(span - 1));
#endif
  }
  std::size_t Leading(const std::uint8_t* p, std::size_t n) const {
    if (span_ == 0) return 0;
    std::size_t i = 0;
#if defined(BRINDLE_SPANS_SSE2)
    // Most runs end in their first block.
    while (n - i >= 16) {
      const unsigned out = OutOfSpan(p + i);
      if (out != 0) return i + static_cast<std::size_t>(__builtin_ctz(out));
      i += 16;
    }
#endif
    while (i < n && static_cast<std::uint8_t>(p[i] - low_) < span_) ++i;
    return i;
  }
  // Lines one after the other from p, each a run in the span of at most `longest`
  // (at most 255) bytes ended by CR LF: up to `most` of them, their runs' lengths into
  // `lengths`. How many, and in `end`, the bytes they take. The span holds neither CR
  // nor LF. Sixteen bytes a step too, where there are several lines in sixteen.
  std::size_t Lines(const std::uint8_t* p, std::size_t n, std::size_t longest,
                    std::uint8_t* lengths, std::size_t most, std::size_t& end) const {
    std::size_t lines = 0;
    std::size_t start = 0;  // where the line being looked at starts
    std::size_t i = 0;
#if defined(BRINDLE_SPANS_SSE2)
    unsigned carriage = 0;  // the block before ended in a CR
    for (; span_ != 0 && n - i >= 16 && lines < most; i += 16) {
      const unsigned out = OutOfSpan(p + i);
      // Text all through, the middle of a long line: no CR or LF, which is right
      // unless the block before ended in a CR.
      if (out == 0 && carriage == 0) continue;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const unsigned cr = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
      unsigned lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
      // A byte that is neither in the span nor CR or LF, a CR not followed by LF, or
      // an LF without a CR before it: the lines end before it.
      const unsigned wrong = (out & ~(cr | lf)) | (lf ^ (((cr << 1) | carriage) & 0xFFFFu));
      if (wrong != 0) lf &= (1u << __builtin_ctz(wrong)) - 1;
      for (; lf != 0; lf &= lf - 1) {
        const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(lf));
        const std::size_t length = at - 1 - start;
        if (length > longest) {
          end = start;
          return lines;
        }
        lengths[lines++] = static_cast<std::uint8_t>(length);
        start = at + 1;
        if (lines == most) break;
      }
      if (wrong != 0 || lines == most) {
        end = start;
        return lines;
      }
      carriage = cr >> 15;
    }
    // The rest a byte at a time, from the start of the line it is in.
    i = start;
#endif
    while (lines < most) {
      while (i < n && static_cast<std::uint8_t>(p[i] - low_) < span_) ++i;
      if (i - start > longest || n - i < 2 || p[i] != '\r' || p[i + 1] != '\n') break;
      lengths[lines++] = static_cast<std::uint8_t>(i - start);
      i += 2;
      start = i;
    }
    end = start;
    return lines;
  }

 private:
#if defined(BRINDLE_SPANS_SSE2)
  // A bit for each of the sixteen bytes at p outside the span.
  unsigned OutOfSpan(const std::uint8_t* p) const {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i over = _mm_subs_epu8(_mm_sub_epi8(v, lowv_), most_);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(over, _mm_setzero_si128()))) ^ 0xFFFFu;
  }
#endif
  std::uint8_t low_;
  std::uint8_t span_;
#if defined(BRINDLE_SPANS_SSE2)
  __m128i lowv_;
  __m128i most_;
#endif
};

inline std::size_t LeadingInSpan(const std::uint8_t* p, std::size_t n, std::uint8_t low,
                                 std::uint8_t span) {
  return SpanFinder(low, span).Leading(p, n);
}

// The first n (at most 16) bytes at `to` become those at `from`, or `value`; the
// rest of the sixteen at `to` keep theirs. Sixteen bytes must be there to read at
// both and to write at `to`: a short run of text goes into a row as one block.
#if defined(BRINDLE_SPANS_SSE2)
namespace detail {
// Row n: n bytes of all ones, then zeros.
alignas(16) inline constexpr std::array<std::array<std::uint8_t, 16>, 17> kLeadingMasks = [] {
  std::array<std::array<std::uint8_t, 16>, 17> masks{};
  for (std::size_t n = 0; n <= 16; ++n) {
    for (std::size_t i = 0; i < n; ++i) masks[n][i] = 0xFF;
  }
  return masks;
}();
inline void StoreBlended(std::uint8_t* to, __m128i value, std::size_t n) {
  const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(kLeadingMasks[n].data()));
  const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_or_si128(_mm_and_si128(mask, value), _mm_andnot_si128(mask, old)));
}
}  // namespace detail
inline void CopyShort(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  detail::StoreBlended(to, _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), n);
}
inline void FillShort(std::uint8_t* to, std::uint8_t value, std::size_t n) {
  detail::StoreBlended(to, _mm_set1_epi8(static_cast<char>(value)), n);
}
#else
inline void CopyShort(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
}
inline void FillShort(std::uint8_t* to, std::uint8_t value, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) to[i] = value;
}
#endif

}  // namespace sse2 or portable
}  // namespace bytespan
#undef BRINDLE_SPANS_SSE2
