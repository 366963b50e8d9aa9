#pragma once
// End-to-end fixtures: a real telnet server on 127.0.0.1, and the real main window
// (real socket) in a session with it, with a record of everything said both ways.
#include <QProcess>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TcpClient.h"
#include "frmTelnet.h"

// A server that tests/e2e/start-peer.sh knows ("busybox", "inetutils"), started on a
// free port with /bin/sh as its login program. The destructor stops it and every
// process it started.
class TelnetPeer {
 public:
  // `environment` is added to the server's, and so to its shells' (TERM, say).
  explicit TelnetPeer(std::string kind, std::map<std::string, std::string> environment = {});
  ~TelnetPeer();
  TelnetPeer(const TelnetPeer&) = delete;
  TelnetPeer& operator=(const TelnetPeer&) = delete;

  // Starts the server and waits until it listens. On failure Error() says why.
  bool Start(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  quint16 Port() const { return port_; }
  const std::string& Kind() const { return kind_; }
  const std::string& Error() const { return error_; }

 private:
  bool Listening() const;
  void Stop();

  std::string kind_;
  std::map<std::string, std::string> environment_;
  QProcess process_;
  quint16 port_ = 0;
  std::string error_;
};

// One turn of a conversation: bytes the host sent (as one read) or one send of ours.
struct Exchange {
  bool fromHost;
  ByteString bytes;
};

// Telnet bytes made readable: commands by name, text quoted, other bytes in decimal.
std::string DecodeTelnet(const ByteString& bytes);
// The conversation, one line per turn, consecutive reads of the host joined.
std::string DescribeConversation(const std::vector<Exchange>& exchanges);

// A TcpClient that passes everything to the real one and records what crosses it.
class RecordingTcpClient final : public TcpClient {
 public:
  explicit RecordingTcpClient(std::unique_ptr<TcpClient> inner) : inner_(std::move(inner)) {}

  void SetEventSink(TcpClientEvents* events) override { inner_->SetEventSink(events); }
  std::string RemoteHost() const override { return inner_->RemoteHost(); }
  void SetRemoteHost(const std::string& host) override { inner_->SetRemoteHost(host); }
  std::int32_t RemotePort() const override { return inner_->RemotePort(); }
  void SetRemotePort(std::int32_t port) override { inner_->SetRemotePort(port); }
  std::int32_t LocalPort() const override { return inner_->LocalPort(); }
  void SetLocalPort(std::int32_t port) override { inner_->SetLocalPort(port); }
  std::int16_t State() const override { return inner_->State(); }
  std::string LocalIP() const override { return inner_->LocalIP(); }
  std::string RemoteHostIP() const override { return inner_->RemoteHostIP(); }
  void Connect() override { inner_->Connect(); }
  void SendData(const ByteString& bytes) override {
    exchanges.push_back({false, bytes});
    inner_->SendData(bytes);
  }
  std::int32_t GetData(std::uint8_t* buffer, std::int32_t maxCount) override {
    const std::int32_t n = inner_->GetData(buffer, maxCount);
    if (n > 0) exchanges.push_back({true, ByteString(buffer, buffer + n)});
    return n;
  }
  void Close() override { inner_->Close(); }
  std::int16_t LastSendError(std::string* description) const override {
    return inner_->LastSendError(description);
  }
  std::int64_t BytesToWrite() const override { return inner_->BytesToWrite(); }
  void SetKeepalive(std::int32_t idleSeconds) override { inner_->SetKeepalive(idleSeconds); }

  std::vector<Exchange> exchanges;

 private:
  std::unique_ptr<TcpClient> inner_;
};

class PeerSession;
// The conversation and the screen as text. When BRINDLE_E2E_TRANSCRIPTS names a
// folder, they are written there as NAME.txt, and every byte the host sent, as it
// came, as NAME.host (a seed for the fuzz corpus, say).
std::string KeepTranscript(const std::string& name, PeerSession& session);

// The main window with a real socket, connected to a peer.
class PeerSession {
 public:
  explicit PeerSession(TelnetPeer& peer);
  PeerSession(const PeerSession&) = delete;
  PeerSession& operator=(const PeerSession&) = delete;

  // Raises the connect request and waits for the Connect event.
  bool Connect(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Sends text as the host would receive typed bytes, in one send.
  void Type(const std::string& text);
  // Waits until some row of the screen model, blanks at its end removed, satisfies `match`.
  template <class Match>
  bool WaitForRow(Match match, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool WaitForRowEqual(const std::string& text,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return WaitForRow([&](const std::string& row) { return row == text; }, timeout);
  }
  // A prompt of /bin/sh: a row that ends in "$ " or "# ".
  bool WaitForPrompt(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  std::vector<std::string> Rows();
  std::string Screen();  // the rows that hold anything, one per line
  const std::vector<Exchange>& Exchanges() const { return client_->exchanges; }
  frmTelnet& Window() { return window_; }

 private:
  PeerSession(TelnetPeer& peer, std::unique_ptr<RecordingTcpClient> client);
  bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

  TelnetPeer& peer_;
  RecordingTcpClient* client_;
  frmTelnet window_;
};

template <class Match>
bool PeerSession::WaitForRow(Match match, std::chrono::milliseconds timeout) {
  return WaitFor(
      [&] {
        for (const std::string& row : Rows()) {
          if (match(row)) return true;
        }
        return false;
      },
      timeout);
}
