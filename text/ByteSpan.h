#pragma once
// How many bytes at the start of a buffer lie in a span of byte values: the run of
// printable bytes a terminal can take whole. Sixteen bytes a step, which every x86-64
// processor can do (SSE2), so no choice is made at run time; a byte at a time
// elsewhere, or where BRINDLE_PORTABLE_SPANS is defined (the tests hold the two
// alike). Each way has a namespace of its own, so both may be in one program.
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
// bytes (span 0: none).
inline std::size_t LeadingInSpan(const std::uint8_t* p, std::size_t n, std::uint8_t low,
                                 std::uint8_t span) {
  if (span == 0) return 0;
  std::size_t i = 0;
#if defined(BRINDLE_SPANS_SSE2)
  // (b - low) <= span - 1, unsigned: the saturating difference from span - 1 is 0.
  const __m128i lowv = _mm_set1_epi8(static_cast<char>(low));
  const __m128i most = _mm_set1_epi8(static_cast<char>(span - 1));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i over = _mm_subs_epu8(_mm_sub_epi8(v, lowv), most);
    const unsigned in = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(over, zero)));
    if (in != 0xFFFFu) return i + static_cast<std::size_t>(__builtin_ctz(~in));
  }
#endif
  while (i < n && static_cast<std::uint8_t>(p[i] - low) < span) ++i;
  return i;
}

// Whether all eight bytes at p lie in the span, as LeadingInSpan counts them.
inline bool AllInSpan8(const std::uint8_t* p, std::uint8_t low, std::uint8_t span) {
  if (span == 0) return false;
#if defined(BRINDLE_SPANS_SSE2)
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  const __m128i over = _mm_subs_epu8(_mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(low))),
                                     _mm_set1_epi8(static_cast<char>(span - 1)));
  return (_mm_movemask_epi8(_mm_cmpeq_epi8(over, _mm_setzero_si128())) & 0xFF) == 0xFF;
#else
  for (int i = 0; i < 8; ++i) {
    if (static_cast<std::uint8_t>(p[i] - low) >= span) return false;
  }
  return true;
#endif
}

}  // namespace sse2 or portable
}  // namespace bytespan
#undef BRINDLE_SPANS_SSE2
