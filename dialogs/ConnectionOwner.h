#pragma once
// The main window as the Remote host dialog sees it. The dialog keeps nothing of its
// own: it reads and writes these, and is gone when it closes. Declared here so that
// the dialogs do not depend on the window that shows them.
#include <cstdint>
#include <string>

class QLineEdit;
class TcpClient;

class ConnectionOwner {
 public:
  // The main window's public variables and the field that carries the connect request.
  struct Variables {
    std::string& RemoteIPAd;
    std::int32_t& RemotePort;
    bool& TraceTelnet;
    bool& Tracevt100;
    QLineEdit& statTCP;
  };
  virtual Variables PublicVariables() = 0;
  virtual TcpClient& WinsockClient() = 0;
  virtual bool IsConnecting() const = 0;
  virtual bool IsConnected() const = 0;
  // Disconnect: the steps of the host closing the connection, status texts included.
  virtual void mClose_Click() = 0;

 protected:
  ~ConnectionOwner() = default;
};
