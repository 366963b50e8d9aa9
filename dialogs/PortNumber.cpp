#include "PortNumber.h"

#include <QString>

std::optional<std::int32_t> ReadPort(const QString& text) {
  if (text.isEmpty() || text.size() > 5) return std::nullopt;
  std::int32_t port = 0;
  for (const QChar ch : text) {
    if (ch < u'0' || ch > u'9') return std::nullopt;
    port = port * 10 + (ch.unicode() - u'0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}
