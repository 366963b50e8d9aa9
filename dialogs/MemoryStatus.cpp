/*
 * Turns the kernel's memory text into byte counts, percentages and display text. ReadMemoryStatus
 * loads the file and passes it to ParseMemInfo, which picks five figures out line by line and
 * derives the physical and virtual totals from them. Counts stay in bytes until the formatting
 * functions turn them into text, and sums are capped rather than allowed to wrap.
 */
#include "MemoryStatus.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace {
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > kMax - b ? kMax : a + b;
}

// "MemTotal:       16326428 kB" -> bytes. The kernel writes these figures in KiB.
bool ParseLine(std::string_view line, std::string_view key, std::uint64_t& bytes) {
  // The colon must follow at once, so a longer name that merely begins with `key` does not match.
  // The length test comes first to keep that index in range.
  if (line.substr(0, key.size()) != key || line.size() <= key.size() || line[key.size()] != ':') {
    return false;
  }
  std::size_t i = key.size() + 1;
  while (i < line.size() && line[i] == ' ') ++i;
  std::uint64_t kib = 0;
  bool any = false;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    const unsigned digit = static_cast<unsigned>(line[i] - '0');
    // Testing before multiplying avoids the overflow itself. Once at kMax the value stays there
    // through further digits, and the conversion to bytes keeps it there.
    kib = kib > (kMax - digit) / 10 ? kMax : kib * 10 + digit;
    any = true;
  }
  // `bytes` is left alone, so a MemAvailable line without a number still leads to the MemFree
  // fallback.
  if (!any) return false;
  bytes = kib > kMax / 1024 ? kMax : kib * 1024;
  return true;
}
}  // namespace

MemoryStatus ParseMemInfo(std::string_view meminfo) {
  std::uint64_t memTotal = 0, memAvailable = 0, memFree = 0, swapTotal = 0, swapFree = 0;
  bool haveAvailable = false;
  while (!meminfo.empty()) {
    const std::size_t end = meminfo.find('\n');
    const std::string_view line = meminfo.substr(0, end);
    meminfo.remove_prefix(end == std::string_view::npos ? meminfo.size() : end + 1);
    ParseLine(line, "MemTotal", memTotal);
    haveAvailable |= ParseLine(line, "MemAvailable", memAvailable);
    ParseLine(line, "MemFree", memFree);
    ParseLine(line, "SwapTotal", swapTotal);
    ParseLine(line, "SwapFree", swapFree);
  }
  // Kernels before 3.14 do not estimate what is available; free is the nearest figure.
  if (!haveAvailable) memAvailable = memFree;

  MemoryStatus status;
  status.TotalPhys = memTotal;
  status.AvailPhys = std::min(memAvailable, memTotal);
  status.TotalVirtual = SaturatingAdd(memTotal, swapTotal);
  // With 16 GiB of memory, 8 available, and 4 GiB of swap, 3 free, the virtual total is 20 GiB and
  // 11 are available, which PercentInUse turns into 45.
  status.AvailVirtual =
      std::min(SaturatingAdd(status.AvailPhys, std::min(swapFree, swapTotal)), status.TotalVirtual);
  status.MemoryLoad = PercentInUse(status.TotalPhys, status.AvailPhys);
  return status;
}

MemoryStatus ReadMemoryStatus(const std::string& path) {
  std::ifstream file(path);
  if (!file) return {};
  std::ostringstream text;
  // Files under /proc report a size of 0, so the text is read to its end instead of by size.
  text << file.rdbuf();
  return ParseMemInfo(text.str());
}

int PercentInUse(std::uint64_t total, std::uint64_t available) {
  // Also keeps the unsigned subtraction below from wrapping.
  if (total == 0 || available >= total) return 0;
  const double share = static_cast<double>(total - available) / static_cast<double>(total);
  return std::clamp(static_cast<int>(std::lround(share * 100.0)), 0, 100);
}

QString FormatGrouped(std::uint64_t value, const QLocale& locale) {
  if (value == 0) return QString();
  // The pattern always groups; the locale only says with what. (The C locale would
  // otherwise leave the groups out.)
  QLocale grouped = locale;
  grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return grouped.toString(static_cast<qulonglong>(value));
}

QString FormatKilobytes(std::uint64_t bytes, const QLocale& locale) {
  return FormatGrouped(bytes / 1024, locale) + QLatin1Char('K');
}

QString FormatPercentTip(int percent) {
  return (percent == 0 ? QString() : QString::number(percent)) + QLatin1Char('%');
}
