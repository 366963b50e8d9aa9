#pragma once
// The main window over a fake TCP client the test drives: it records every call and
// send and raises the socket's events on demand.
#include <QTest>
#include <memory>
#include <string>

#include "ConnectRequest.h"
#include "FakeTcpClient.h"
#include "frmTelnet.h"

struct WindowRig {
  WindowRig() {
    auto owned = std::make_unique<FakeTcpClient>();
    fake = owned.get();
    window = std::make_unique<frmTelnet>(std::move(owned));
    fake->calls.clear();  // what the window did while it was made
  }

  // Shows the window and makes it the active one, as a person's click would: menu
  // shortcuts only act in the active window. False when the window system never did.
  [[nodiscard]] bool ShowActive() {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window.get());
  }

  void RequestConnect(const std::string& host, std::int32_t port = 23) {
    ::RequestConnect(*window, host, port);
  }
  // Connected, with the connect offer already sent and forgotten.
  void ConnectNow(const std::string& host = "host.test") {
    RequestConnect(host);
    fake->RaiseConnect();
    fake->sends.clear();
  }

  FakeTcpClient* fake = nullptr;
  std::unique_ptr<frmTelnet> window;
};
