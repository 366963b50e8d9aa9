// The run finder against a byte at a time: random buffers of every length up to a few
// blocks, their bytes drawn from around the span's edges, where a wrong comparison (a
// signed one, an off-by-one at either end) shows; and the block stores of a short run.
// ByteSpanPortableTest.cpp builds the same tests over the portable way, which
// processors without SSE2 take.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "ByteSpan.h"

#ifndef SPAN_SUITE
#define SPAN_SUITE ByteSpan
#define SPANS bytespan
#endif

namespace {

std::size_t OneByOne(const std::vector<std::uint8_t>& bytes, std::uint8_t low, std::uint8_t span) {
  std::size_t i = 0;
  while (i < bytes.size() && static_cast<std::uint8_t>(bytes[i] - low) < span) ++i;
  return i;
}

struct Span {
  std::uint8_t low;
  std::uint8_t span;
};
// Printable ASCII, Windows-1252's printable bytes, a span of high bytes, one that wraps
// past 255, a single value, none.
constexpr Span kSpans[] = {{0x20, 0x5F}, {0x20, 0xDF}, {0x80, 0x40}, {0xF0, 0x20}, {0x41, 1}, {0x20, 0}};

TEST(SPAN_SUITE, CountsWhatAByteAtATimeCounts) {
  std::mt19937 rng(20261216);
  for (const Span s : kSpans) {
    SCOPED_TRACE(testing::Message() << "low " << int(s.low) << " span " << int(s.span));
    const std::uint8_t edges[] = {static_cast<std::uint8_t>(s.low - 1), s.low,
                                  static_cast<std::uint8_t>(s.low + s.span - 1),
                                  static_cast<std::uint8_t>(s.low + s.span), 0x00, 0x7F, 0x80, 0xFF};
    for (int trial = 0; trial < 4000; ++trial) {
      const std::size_t length = rng() % 70;
      // Mostly bytes inside the span, so runs are long enough to cross blocks.
      std::vector<std::uint8_t> bytes(length);
      for (auto& b : bytes) {
        b = rng() % 8 == 0 ? edges[rng() % 8]
                           : static_cast<std::uint8_t>(s.low + (s.span ? rng() % s.span : 0));
      }
      ASSERT_EQ(SPANS::LeadingInSpan(bytes.data(), bytes.size(), s.low, s.span),
                OneByOne(bytes, s.low, s.span))
          << "length " << length << " trial " << trial;
    }
  }
}

// A short run stored as a block: the first n bytes change, the rest of the sixteen and
// the bytes around them do not, for every n a block holds.
TEST(SPAN_SUITE, StoresTheFirstBytesOfABlockAndNoOthers) {
  std::mt19937 rng(20270103);
  for (std::size_t n = 0; n <= 16; ++n) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    std::vector<std::uint8_t> from(16);
    std::vector<std::uint8_t> before(48);
    for (auto& b : from) b = static_cast<std::uint8_t>(rng());
    for (auto& b : before) b = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> copied = before;
    std::vector<std::uint8_t> filled = before;
    SPANS::CopyShort(copied.data() + 16, from.data(), n);
    SPANS::FillShort(filled.data() + 16, 0xA5, n);
    for (std::size_t i = 0; i < before.size(); ++i) {
      const bool stored = i >= 16 && i < 16 + n;
      ASSERT_EQ(copied[i], stored ? from[i - 16] : before[i]) << "byte " << i;
      ASSERT_EQ(filled[i], stored ? 0xA5 : before[i]) << "byte " << i;
    }
  }
}

}  // namespace
