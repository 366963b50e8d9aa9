#pragma once
// The main window as the Remote host dialog sees it. The dialog keeps no settings of
// its own: it shows the window's port, trace switch and connection type when it
// opens, its Trace box sets both trace switches, and Connect stores the type and hands
// host and port to ConnectToHost. Declared
// here so that the dialogs do not depend on the window that shows them.
#include <cstdint>
#include <string>
#include <vector>

class QLineEdit;

// How a connection talks to its host: telnet, or raw bytes both ways with no telnet at
// all, for a service reached by hand (HTTP, SMTP, POP3, Redis, IRC).
enum class ConnectionType : std::uint8_t { Telnet, Raw };

class ConnectionOwner {
 public:
  // The main window's public variables the dialog reads and writes, and the hidden
  // field whose change from "0" to "1" runs a connection (the dialog sets it to "0"
  // when it opens). `Connection` is the type of the next connection.
  struct Variables {
    std::int32_t& RemotePort;
    bool& TraceTelnet;
    bool& Tracevt100;
    QLineEdit& statTCP;
    ConnectionType& Connection;
  };
  virtual Variables PublicVariables() = 0;
  // Connect with a host and a port already found good (ReadPort).
  virtual void ConnectToHost(const std::string& host, std::int32_t port) = 0;
  // Hosts connected to before, most recent first, each with the port last used.
  struct RecentHost {
    std::string host;
    std::int32_t port = 23;
  };
  virtual std::vector<RecentHost> RecentHosts() { return {}; }

 protected:
  ~ConnectionOwner() = default;
};
