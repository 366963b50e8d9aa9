#pragma once
// The main window as the Remote host dialog sees it. The dialog keeps nothing of its
// own: it reads and writes these, and is gone when it closes. Declared here so that
// the dialogs do not depend on the window that shows them.
#include <cstdint>
#include <string>

class QLineEdit;

class ConnectionOwner {
 public:
  // The main window's public variables and the field that carries the connect request.
  struct Variables {
    std::int32_t& RemotePort;
    bool& TraceTelnet;
    bool& Tracevt100;
    QLineEdit& statTCP;
  };
  virtual Variables PublicVariables() = 0;
  // Connect with a host and a port already found good (ReadPort).
  virtual void ConnectToHost(const std::string& host, std::int32_t port) = 0;

 protected:
  ~ConnectionOwner() = default;
};
