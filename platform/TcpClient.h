#pragma once
// The program's TCP client: every call returns at once, outcomes arrive later as
// events on the user-interface thread.
#include <cstdint>
#include <string>

#include "ByteString.h"

// One message to the host per call.
class DataSender {
 public:
  virtual ~DataSender() = default;
  virtual void SendData(const ByteString& bytes) = 0;
};

class TcpClientEvents {
 public:
  virtual ~TcpClientEvents() = default;
  virtual void WinsockClient_Connect() = 0;
  // `bytesTotal` counts every waiting byte, including those left unread earlier.
  virtual void WinsockClient_DataArrival(std::int32_t bytesTotal) = 0;
  // The remote host closed the connection.
  virtual void WinsockClient_Close() = 0;
  virtual void WinsockClient_Error(std::int16_t number, const std::string& description) = 0;
};

// The numbers of the Error event and LastSendError, which the status bar shows before
// the description ("10061 - Connection is forcefully rejected"). They are the Windows
// Sockets numbers, the ones people look telnet failures up by; QtTcpClient maps Qt's
// socket errors onto them.
namespace SocketError {
constexpr std::int16_t AccessDenied = 10013;
constexpr std::int16_t AddressInUse = 10048;
constexpr std::int16_t AddressNotAvailable = 10049;
constexpr std::int16_t NetworkUnreachable = 10051;
constexpr std::int16_t ConnectionAborted = 10053;
constexpr std::int16_t ConnectionReset = 10054;
constexpr std::int16_t NoBufferSpace = 10055;
constexpr std::int16_t NotConnected = 10057;
constexpr std::int16_t TimedOut = 10060;
constexpr std::int16_t ConnectionRefused = 10061;
constexpr std::int16_t HostUnreachable = 10065;
constexpr std::int16_t HostNotFound = 11001;
}  // namespace SocketError

// State values; the program itself only tests 0 against the rest.
namespace SocketState {
constexpr std::int16_t Closed = 0;
constexpr std::int16_t Resolving = 4;
constexpr std::int16_t Connecting = 6;
constexpr std::int16_t Connected = 7;
constexpr std::int16_t Closing = 8;
constexpr std::int16_t Error = 9;
}  // namespace SocketState

class TcpClient : public DataSender {
 public:
  // What may wait to be sent, in bytes. Replies to what the host sends are small but
  // may outgrow it (twenty bytes for three, say), and a host that sends and never reads
  // would have them pile up without end: past this, a client reads nothing more from
  // the host until the host has taken most of them, and the window refuses a paste
  // that would pass it. A few megabytes take every paste a person makes and whatever
  // a host that reads at all leaves waiting for a moment.
  static constexpr std::int64_t SendQueueLimit = 4 << 20;

  virtual void SetEventSink(TcpClientEvents* events) = 0;

  virtual std::string RemoteHost() const = 0;
  virtual void SetRemoteHost(const std::string& host) = 0;
  virtual std::int32_t RemotePort() const = 0;
  virtual void SetRemotePort(std::int32_t port) = 0;
  virtual std::int32_t LocalPort() const = 0;
  virtual void SetLocalPort(std::int32_t port) = 0;
  virtual std::int16_t State() const = 0;
  virtual std::string LocalIP() const = 0;
  virtual std::string RemoteHostIP() const = 0;

  // Starts connecting to RemoteHost at RemotePort; the Connect or Error event follows.
  virtual void Connect() = 0;
  // Moves up to `maxCount` waiting bytes into `buffer`; returns how many.
  virtual std::int32_t GetData(std::uint8_t* buffer, std::int32_t maxCount) = 0;
  // Ends the connection, if any. State reads 0 on return; no Close event is raised.
  virtual void Close() = 0;
  // Bytes handed to SendData that have not gone out yet.
  virtual std::int64_t BytesToWrite() const { return 0; }
  // Number and description of the last send that failed, 0 when it went out.
  virtual std::int16_t LastSendError(std::string* description = nullptr) const = 0;
  // The system's keepalive probes on this connection and the next ones, after this
  // many idle seconds; 0 turns them off. A client without them ignores it.
  virtual void SetKeepalive(std::int32_t /*idleSeconds*/) {}
};
