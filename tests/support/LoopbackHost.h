#pragma once
// A host on 127.0.0.1 for the real window and socket: a listening server, the
// connection it accepted, and what the window sent over it.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "EventLoop.h"
#include "TcpClient.h"
#include "frmTelnet.h"

struct LoopbackHost {
  [[nodiscard]] bool Listen() { return server.listen(QHostAddress::LocalHost); }
  quint16 Port() const { return server.serverPort(); }

  // Takes the window's connection and waits for the window's Connect event; null when
  // either never came.
  QTcpSocket* Accept(frmTelnet& window) {
    if (!server.hasPendingConnections() && !server.waitForNewConnection(kWaitBoundMs)) return nullptr;
    peer = server.nextPendingConnection();
    if (!QTest::qWaitFor([&] { return window.IsConnected(); }, kWaitBoundMs)) return nullptr;
    return peer;
  }

  // Everything the window sent since the last call, up to now and nothing after: once
  // pending events have run, a marker goes out through the window's own client,
  // behind every send made before it on the same stream, and what arrives in front of
  // it is the answer. IAC NOP twice: a telnet no-op the window sends only when the
  // person asks (Connect > Send, the keepalive), which these tests do not.
  QByteArray ReceivedUpToNow(frmTelnet& window) {
    static const ByteString kMarker = {255, 241, 255, 241};
    const QByteArray marker(reinterpret_cast<const char*>(kMarker.data()),
                            static_cast<qsizetype>(kMarker.size()));
    EXPECT_TRUE(HandlePostedEvents());
    window.WinsockClient().SendData(kMarker);
    const bool arrived = QTest::qWaitFor([&] {
      received += peer->readAll();
      return received.endsWith(marker);
    }, kWaitBoundMs);
    EXPECT_TRUE(arrived) << "the marker sent behind everything else never arrived";
    QByteArray out = arrived ? received.chopped(marker.size()) : received;
    received.clear();
    return out;
  }

  QTcpServer server;
  QTcpSocket* peer = nullptr;
  QByteArray received;
};
