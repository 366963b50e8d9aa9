// The memory figures: what /proc/meminfo says, and how the About box writes it.
#include <gtest/gtest.h>

#include "MemoryStatus.h"

namespace {

// Checks the functions that turn the text of /proc/meminfo into byte counts and a load, and those
// that write such numbers for the About box. The tables concentrate on the edges: zero, missing
// lines, and values at or beyond 64 bits.
TEST(FormatKilobytes, WholeKilobytesGroupedByTheLocale) {
  const QLocale c = QLocale::c();
  const QLocale german(QLocale::German, QLocale::Germany);
  const struct {
    std::uint64_t bytes;
    const char* c;
    const char* german;
  } rows[] = {
      {0, "K", "K"},
      {1023, "K", "K"},  // less than one whole K: no number at all
      {1024, "1K", "1K"},
      {134'217'728, "131,072K", "131.072K"},
      {5'368'709'120, "5,242,880K", "5.242.880K"},                 // above 4 GB
      {17'592'186'044'416, "17,179,869,184K", "17.179.869.184K"},  // more digits than the pattern
      {UINT64_MAX, "18,014,398,509,481,983K", "18.014.398.509.481.983K"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bytes);
    // The division by 1024 rounds down, so 1023 bytes count as zero and UINT64_MAX ends in 983
    // instead of going up to 984.
    EXPECT_EQ(FormatKilobytes(row.bytes, c), row.c);
    EXPECT_EQ(FormatKilobytes(row.bytes, german), row.german);
  }
}

TEST(FormatPercentTip, ZeroShowsThePercentSignAlone) {
  EXPECT_EQ(FormatPercentTip(0), "%");
  EXPECT_EQ(FormatPercentTip(57), "57%");
  EXPECT_EQ(FormatPercentTip(100), "100%");
}

TEST(ParseMemInfo, PhysicalAndVirtualFiguresInBytes) {
  const char* meminfo =
      "MemTotal:       16326428 kB\n"
      "MemFree:         1000000 kB\n"
      "MemAvailable:    7020364 kB\n"
      "Buffers:          123456 kB\n"
      "SwapCached:            0 kB\n"
      "SwapTotal:       2097148 kB\n"
      "SwapFree:        1048574 kB\n"
      "HugePages_Total:       0\n";
  const MemoryStatus m = ParseMemInfo(meminfo);
  EXPECT_EQ(m.TotalPhys, 16326428ull * 1024);
  // MemAvailable is preferred to the smaller MemFree when both are present.
  EXPECT_EQ(m.AvailPhys, 7020364ull * 1024);
  // 9,306,064 of 16,326,428 kB are in use, which is 57 %.
  EXPECT_EQ(m.MemoryLoad, 57);
  EXPECT_EQ(m.TotalVirtual, (16326428ull + 2097148) * 1024);
  EXPECT_EQ(m.AvailVirtual, (7020364ull + 1048574) * 1024);
}

TEST(ParseMemInfo, OldKernelsMissingLinesAndNonsense) {
  // No MemAvailable before kernel 3.14: free memory stands in.
  MemoryStatus m = ParseMemInfo("MemTotal: 2000 kB\nMemFree: 500 kB\n");
  EXPECT_EQ(m.AvailPhys, 500u * 1024);
  EXPECT_EQ(m.MemoryLoad, 75);
  // Without swap lines the swap counts as zero.
  EXPECT_EQ(m.TotalVirtual, 2000u * 1024);

  m = ParseMemInfo("");
  EXPECT_EQ(m.TotalPhys, 0u);
  // A total of zero must give 0 and not a division by zero.
  EXPECT_EQ(m.MemoryLoad, 0);

  // Figures that overflow saturate; available never exceeds total.
  m = ParseMemInfo(
      "MemTotal: 99999999999999999999999 kB\nMemAvailable: 100 kB\n"
      "SwapTotal: 99999999999999999999 kB\nSwapFree: 99999999999999999999 kB\n");
  EXPECT_EQ(m.TotalPhys, UINT64_MAX);
  // Adding the swap to a total already at the maximum must not wrap round to a small number.
  EXPECT_EQ(m.TotalVirtual, UINT64_MAX);
  EXPECT_LE(m.AvailVirtual, m.TotalVirtual);
  EXPECT_EQ(m.MemoryLoad, 100);
}

TEST(PercentInUse, RoundsAndStaysWithinZeroToHundred) {
  EXPECT_EQ(PercentInUse(0, 0), 0);
  EXPECT_EQ(PercentInUse(1000, 1000), 0);
  // More available than there is in total counts as nothing in use, not as a negative share.
  EXPECT_EQ(PercentInUse(1000, 2000), 0);
  EXPECT_EQ(PercentInUse(1000, 0), 100);
  EXPECT_EQ(PercentInUse(1000, 994), 1);  // 0.6 %
  // Multiplying values this large by 100 in 64 bits would overflow.
  EXPECT_EQ(PercentInUse(UINT64_MAX, UINT64_MAX / 2), 50);
}

}  // namespace
