/*
 * Checks typed text by length, then digits, then range, so ReadPort refuses "65536" for its value
 * but "000080" for its six characters, although it would read as 80.
 */
#include "PortNumber.h"

#include <QString>

std::optional<std::int32_t> ReadPlainNumber(const QString& text, int maxDigits, std::int32_t low,
                                            std::int32_t high) {
  if (text.isEmpty() || text.size() > maxDigits) return std::nullopt;
  std::int32_t value = 0;
  for (const QChar ch : text) {
    if (ch < u'0' || ch > u'9') return std::nullopt;
    value = value * 10 + (ch.unicode() - u'0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::optional<std::int32_t> ReadPort(const QString& text) { return ReadPlainNumber(text, 5, 1, 65535); }
