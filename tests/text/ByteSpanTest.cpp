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

// Lines ended by CR LF, counted a byte at a time.
std::vector<std::uint8_t> LinesOneByOne(const std::vector<std::uint8_t>& bytes, std::uint8_t low,
                                        std::uint8_t span, std::size_t longest, std::size_t most,
                                        std::size_t& end) {
  std::vector<std::uint8_t> lengths;
  std::size_t start = 0;
  while (lengths.size() < most) {
    std::size_t i = start;
    while (i < bytes.size() && static_cast<std::uint8_t>(bytes[i] - low) < span) ++i;
    if (i - start > longest || i + 1 >= bytes.size() || bytes[i] != '\r' || bytes[i + 1] != '\n') break;
    lengths.push_back(static_cast<std::uint8_t>(i - start));
    start = i + 2;
  }
  end = start;
  return lengths;
}

// Streams of lines of every length around a block's and the longest line's, now and
// then broken: a byte outside the span, a CR alone, an LF alone, CR CR LF, LF CR.
TEST(SPAN_SUITE, FindsTheLinesAByteAtATimeFinds) {
  std::mt19937 rng(20270104);
  const std::string breaks[] = {"\x01", "\r", "\n", "\r\r\n", "\n\r", "\x1b[m"};
  for (const Span s : {Span{0x20, 0x5F}, Span{0x20, 0xDF}, Span{0x41, 1}, Span{0x20, 0}}) {
    for (int trial = 0; trial < 3000; ++trial) {
      std::vector<std::uint8_t> bytes;
      const int lines = static_cast<int>(rng() % 40);
      for (int k = 0; k < lines; ++k) {
        const std::size_t length = rng() % 4 == 0 ? rng() % 90 : rng() % 6;
        for (std::size_t c = 0; c < length; ++c) {
          bytes.push_back(static_cast<std::uint8_t>(s.low + (s.span ? rng() % s.span : 0)));
        }
        if (rng() % 30 == 0) {
          const std::string& b = breaks[rng() % std::size(breaks)];
          bytes.insert(bytes.end(), b.begin(), b.end());
        } else {
          bytes.push_back('\r');
          bytes.push_back('\n');
        }
      }
      // Now and then cut short, inside a line or its CR LF.
      if (rng() % 4 == 0 && !bytes.empty()) bytes.resize(rng() % bytes.size());
      const std::size_t longest = rng() % 2 ? 80 : rng() % 20;
      const std::size_t most = rng() % 3 ? 1000 : rng() % 10;
      std::size_t expectedEnd = 0;
      const std::vector<std::uint8_t> expected = LinesOneByOne(bytes, s.low, s.span, longest, most, expectedEnd);
      std::vector<std::uint8_t> lengths(most);
      std::size_t end = 99999;
      const std::size_t found = SPANS::SpanFinder(s.low, s.span)
                                    .Lines(bytes.data(), bytes.size(), longest, lengths.data(), most, end);
      lengths.resize(found);
      ASSERT_EQ(lengths, expected) << "trial " << trial << " span " << int(s.span);
      ASSERT_EQ(end, expectedEnd) << "trial " << trial << " span " << int(s.span);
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
