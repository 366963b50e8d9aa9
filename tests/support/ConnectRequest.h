#pragma once
// The main window's connect request as the Remote host dialog raises it at the end of
// its Connect: host and port into the window's public variables, then "0" and "1" into
// the hidden field, which runs DoConnect. The dialog first ends a connection that
// stands; this does not.
#include <QLineEdit>
#include <QString>
#include <cstdint>
#include <string>

#include "frmTelnet.h"

inline void RequestConnect(frmTelnet& window, const std::string& host, std::int32_t port = 23) {
  window.RemoteIPAd = host;
  window.RemotePort = port;
  window.statTCP->setText(QStringLiteral("0"));
  window.statTCP->setText(QStringLiteral("1"));
}
