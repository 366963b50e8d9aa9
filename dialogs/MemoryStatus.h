#pragma once
// The computer's memory figures as the About box shows them.
#include <QLocale>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

struct MemoryStatus {
  int MemoryLoad = 0;           // percent of physical memory in use, 0 to 100
  std::uint64_t TotalPhys = 0;  // bytes
  std::uint64_t AvailPhys = 0;
  std::uint64_t TotalVirtual = 0;  // physical memory and swap together
  std::uint64_t AvailVirtual = 0;
};

// Reads the figures from the text of /proc/meminfo. Missing or unreadable lines count
// as 0; figures too large for 64 bits saturate.
MemoryStatus ParseMemInfo(std::string_view meminfo);
// The figures of the file at `path` (normally /proc/meminfo); all 0 when it cannot be
// read.
MemoryStatus ReadMemoryStatus(const std::string& path);

// Share of `total` not `available`, in whole percent from 0 to 100; 0 when total is 0.
int PercentInUse(std::uint64_t total, std::uint64_t available);

// A number as the pattern "###,###,###" shows it: groups of three digits split by the
// locale's group separator, however many digits there are, and 0 as an empty text.
QString FormatGrouped(std::uint64_t value, const QLocale& locale);
// A byte count in whole K: the grouped number followed by "K" (no line break).
QString FormatKilobytes(std::uint64_t bytes, const QLocale& locale);
// A percentage as the bars' tooltips show it: "##" then "%", so 0 gives "%" alone.
QString FormatPercentTip(int percent);
