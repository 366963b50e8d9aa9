#pragma once
#include <QAbstractSocket>
#include <QObject>

#include "TcpClient.h"

class QTcpSocket;

// TcpClient on QTcpSocket. Qt reports a close the program made itself through
// `disconnected()` as well, synchronously inside abort(); that one is swallowed
// here, so the program sees a Close event only when the host closed.
//
// What waits to be sent is bounded: once it reaches SendQueueLimit, GetData gives
// nothing and no DataArrival is raised until it is down to ResumeBelow. Meanwhile
// what the host sends waits, in order, in a read buffer of ReadBufferSize and then in
// the system's, and the host, once those are full, can send no more.
class QtTcpClient final : public QObject, public TcpClient {
  Q_OBJECT

 public:
  // Reading resumes when what waits to be sent is down to this.
  static constexpr qint64 ResumeBelow = 1 << 20;
  // Qt's own buffer of what the host sent; without a bound, Qt would read all the
  // system has while reading is paused.
  static constexpr qint64 ReadBufferSize = 1 << 20;

  explicit QtTcpClient(QObject* parent = nullptr);
  ~QtTcpClient() override;

  void SetEventSink(TcpClientEvents* events) override { events_ = events; }

  std::string RemoteHost() const override { return remoteHost_; }
  void SetRemoteHost(const std::string& host) override { remoteHost_ = host; }
  std::int32_t RemotePort() const override { return remotePort_; }
  void SetRemotePort(std::int32_t port) override { remotePort_ = port; }
  std::int32_t LocalPort() const override { return localPort_; }
  void SetLocalPort(std::int32_t port) override { localPort_ = port; }
  std::int16_t State() const override;
  std::string LocalIP() const override;
  std::string RemoteHostIP() const override { return remoteHostIP_; }

  void Connect() override;
  void SendData(const ByteString& bytes) override;
  std::int32_t GetData(std::uint8_t* buffer, std::int32_t maxCount) override;
  void Close() override;
  std::int16_t LastSendError(std::string* description) const override;
  std::int64_t BytesToWrite() const override;
  // Reading waits until the host has taken what was sent.
  bool ReadingPaused() const { return paused_; }
  void SetKeepalive(std::int32_t idleSeconds) override;

  // The classic number and description for one of Qt's socket errors.
  static std::pair<std::int16_t, std::string> MapError(QAbstractSocket::SocketError error,
                                                       const QString& qtText);

 private:
  void OnConnected();
  void OnReadyRead();
  void OnDisconnected();
  void OnError(QAbstractSocket::SocketError error);
  void OnBytesWritten();
  void RaiseError(std::int16_t number, const std::string& description);
  void RaiseErrorLater(std::int16_t number, const std::string& description);
  void ApplyKeepalive();

  QTcpSocket* socket_;
  TcpClientEvents* events_ = nullptr;
  std::string remoteHost_;
  std::int32_t remotePort_ = 0;
  std::int32_t localPort_ = 0;
  std::string remoteHostIP_;
  bool closingByUs_ = false;
  bool remoteClosed_ = false;
  bool failed_ = false;
  bool connecting_ = false;  // inside Connect
  bool paused_ = false;
  unsigned attempt_ = 0;
  std::int32_t keepaliveSeconds_ = 0;
  std::int16_t sendError_ = 0;
  std::string sendErrorText_;
};
