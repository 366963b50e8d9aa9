#pragma once
// A TCP client the test drives: it records every call and raises events on demand.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "TcpClient.h"

class FakeTcpClient : public TcpClient {
 public:
  void SetEventSink(TcpClientEvents* events) override { events_ = events; }
  std::string RemoteHost() const override { return remoteHost; }
  void SetRemoteHost(const std::string& host) override {
    remoteHost = host;
    calls.push_back("RemoteHost=" + host);
  }
  std::int32_t RemotePort() const override { return remotePort; }
  void SetRemotePort(std::int32_t port) override {
    remotePort = port;
    calls.push_back("RemotePort=" + std::to_string(port));
  }
  std::int32_t LocalPort() const override { return localPort; }
  void SetLocalPort(std::int32_t port) override {
    localPort = port;
    calls.push_back("LocalPort=" + std::to_string(port));
  }
  std::int16_t State() const override { return state; }
  std::string LocalIP() const override { return localIP; }
  std::string RemoteHostIP() const override { return remoteHostIP; }
  void Connect() override {
    calls.push_back("Connect");
    state = SocketState::Connecting;
  }
  void SendData(const ByteString& bytes) override {
    sends.push_back(bytes);
    sendError = state == SocketState::Connected ? 0 : SocketError::NotConnected;
  }
  std::int32_t GetData(std::uint8_t* buffer, std::int32_t maxCount) override {
    std::int32_t n = 0;
    while (n < maxCount && !waiting.empty()) {
      buffer[n++] = waiting.front();
      waiting.pop_front();
    }
    ++getDataCalls;
    return n;
  }
  void Close() override {
    calls.push_back("Close");
    state = SocketState::Closed;
  }
  std::int64_t BytesToWrite() const override { return bytesToWrite; }
  std::int16_t LastSendError(std::string* description) const override {
    if (description) *description = sendError ? "Socket is not connected" : "";
    return sendError;
  }

  // Events, as the socket would raise them.
  void RaiseConnect() {
    state = SocketState::Connected;
    events_->WinsockClient_Connect();
  }
  void RaiseData(const ByteString& bytes) {
    waiting.insert(waiting.end(), bytes.begin(), bytes.end());
    // The window may take a flood a slice at a turn of the event loop; the turns come
    // here at once, for as long as each takes some (a window holding what arrives
    // takes none).
    std::size_t before;
    do {
      before = waiting.size();
      events_->WinsockClient_DataArrival(static_cast<std::int32_t>(waiting.size()));
    } while (!waiting.empty() && waiting.size() < before);
  }
  void RaiseClose() {
    state = SocketState::Closing;
    events_->WinsockClient_Close();
  }
  void RaiseError(std::int16_t number, const std::string& description) {
    state = SocketState::Error;
    events_->WinsockClient_Error(number, description);
  }

  std::string remoteHost;
  std::int32_t remotePort = 0;
  std::int32_t localPort = 0;
  std::int16_t state = SocketState::Closed;
  std::string localIP = "192.0.2.7";
  std::string remoteHostIP = "198.51.100.9";
  std::vector<std::string> calls;
  std::vector<ByteString> sends;
  std::deque<std::uint8_t> waiting;
  int getDataCalls = 0;
  std::int64_t bytesToWrite = 0;  // as a host that does not read would leave it
  std::int16_t sendError = 0;

 private:
  TcpClientEvents* events_ = nullptr;
};
