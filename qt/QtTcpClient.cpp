#include "QtTcpClient.h"

#include <algorithm>
#include <cstdint>

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {
// Qt's NetworkError stands for several failures of the system's connect that users
// know apart. Qt reports a failed connect only after it has closed the socket, so
// there is no descriptor left to ask for SO_ERROR, and errno then holds whatever the
// last failing call left, which nothing promises. What still tells them apart is the
// text Qt gives with the error (in English: the program loads no Qt translations).
// The texts are Qt's; tests/qt/QtTcpClientTest.cpp makes the system refuse each way
// and checks what the user sees, so a Qt that words them otherwise fails a test.
struct NetworkErrorText {
  const char* qtText;
  std::int16_t number;
  const char* description;
};
constexpr NetworkErrorText kNetworkErrorTexts[] = {
    {"Network unreachable", SocketError::NetworkUnreachable, "Network is unreachable"},
    {"Host unreachable", SocketError::HostUnreachable, "No route to host"},
};

std::string DottedAddress(const QHostAddress& address) {
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4).toString().toStdString() : address.toString().toStdString();
}
}  // namespace

QtTcpClient::QtTcpClient(QObject* parent) : QObject(parent), socket_(new QTcpSocket(this)) {
  connect(socket_, &QTcpSocket::connected, this, &QtTcpClient::OnConnected);
  connect(socket_, &QTcpSocket::readyRead, this, &QtTcpClient::OnReadyRead);
  connect(socket_, &QTcpSocket::disconnected, this, &QtTcpClient::OnDisconnected);
  connect(socket_, &QTcpSocket::errorOccurred, this, &QtTcpClient::OnError);
  connect(socket_, &QTcpSocket::bytesWritten, this, &QtTcpClient::OnBytesWritten);
  socket_->setReadBufferSize(ReadBufferSize);
}

QtTcpClient::~QtTcpClient() {
  events_ = nullptr;
  Close();
}

std::int16_t QtTcpClient::State() const {
  if (failed_) return SocketState::Error;
  if (remoteClosed_) return SocketState::Closing;
  switch (socket_->state()) {
    case QAbstractSocket::UnconnectedState: return SocketState::Closed;
    case QAbstractSocket::HostLookupState: return SocketState::Resolving;
    case QAbstractSocket::ConnectingState: return SocketState::Connecting;
    case QAbstractSocket::ConnectedState: return SocketState::Connected;
    case QAbstractSocket::ClosingState: return SocketState::Closing;
    default: return SocketState::Connecting;
  }
}

std::string QtTcpClient::LocalIP() const {
  if (socket_->state() == QAbstractSocket::ConnectedState) {
    return DottedAddress(socket_->localAddress());
  }
  for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
    if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) {
      return a.toString().toStdString();
    }
  }
  return "127.0.0.1";
}

void QtTcpClient::Connect() {
  if (socket_->state() != QAbstractSocket::UnconnectedState) return;
  failed_ = false;
  remoteClosed_ = false;
  paused_ = false;
  if (remotePort_ < 1 || remotePort_ > 65535) {
    failed_ = true;
    RaiseErrorLater(SocketError::AddressNotAvailable, "Address not available from the local machine");
    return;
  }
  if (localPort_ > 0 && localPort_ <= 65535) {
    socket_->bind(QHostAddress::AnyIPv4, static_cast<quint16>(localPort_));
  }
  // Qt fails an address the system refuses at once (no route, say) inside this call;
  // OnError holds such an outcome back until the call has returned.
  connecting_ = true;
  socket_->connectToHost(QString::fromStdString(remoteHost_), static_cast<quint16>(remotePort_));
  connecting_ = false;
}

void QtTcpClient::RaiseErrorLater(std::int16_t number, const std::string& description) {
  // Outcomes arrive as events, never inside the call; a Close before then cancels it.
  const unsigned attempt = ++attempt_;
  QTimer::singleShot(0, this, [this, attempt, number, description] {
    if (attempt == attempt_ && failed_) RaiseError(number, description);
  });
}

void QtTcpClient::SendData(const ByteString& bytes) {
  if (socket_->state() != QAbstractSocket::ConnectedState || remoteClosed_) {
    sendError_ = SocketError::NotConnected;
    sendErrorText_ = "Socket is not connected";
    return;
  }
  sendError_ = 0;
  sendErrorText_.clear();
  if (bytes.empty()) return;
  if (socket_->write(reinterpret_cast<const char*>(bytes.data()),
                     static_cast<qint64>(bytes.size())) < 0) {
    sendError_ = MapError(socket_->error(), socket_->errorString()).first;
    sendErrorText_ = socket_->errorString().toStdString();
  }
  if (socket_->bytesToWrite() >= SendQueueLimit) paused_ = true;
}

std::int64_t QtTcpClient::BytesToWrite() const { return socket_->bytesToWrite(); }

void QtTcpClient::OnBytesWritten() {
  if (!paused_ || socket_->bytesToWrite() > ResumeBelow) return;
  paused_ = false;
  // What waits in the read buffer raises no readyRead of its own.
  if (socket_->bytesAvailable() > 0) OnReadyRead();
}

std::int16_t QtTcpClient::LastSendError(std::string* description) const {
  if (description) *description = sendErrorText_;
  return sendError_;
}

std::int32_t QtTcpClient::GetData(std::uint8_t* buffer, std::int32_t maxCount) {
  if (maxCount <= 0 || paused_) return 0;
  const qint64 n = socket_->read(reinterpret_cast<char*>(buffer), maxCount);
  return n > 0 ? static_cast<std::int32_t>(n) : 0;
}

void QtTcpClient::Close() {
  closingByUs_ = true;
  socket_->abort();
  closingByUs_ = false;
  ++attempt_;
  remoteClosed_ = false;
  failed_ = false;
  paused_ = false;
}

void QtTcpClient::SetKeepalive(std::int32_t idleSeconds) {
  keepaliveSeconds_ = idleSeconds > 0 ? idleSeconds : 0;
  if (socket_->state() == QAbstractSocket::ConnectedState) ApplyKeepalive();
}

// Straight on the socket: Qt's KeepAliveOption leaves the times at the system's, whose
// two idle hours are longer than firewalls keep an idle connection.
void QtTcpClient::ApplyKeepalive() {
  const qintptr fd = socket_->socketDescriptor();
  if (fd < 0) return;
  const int on = keepaliveSeconds_ > 0 ? 1 : 0;
  ::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  if (!on) return;
  const int seconds = keepaliveSeconds_;
  ::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_KEEPIDLE, &seconds, sizeof seconds);
  ::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_KEEPINTVL, &seconds, sizeof seconds);
}

void QtTcpClient::OnConnected() {
  remoteHostIP_ = DottedAddress(socket_->peerAddress());
  if (keepaliveSeconds_ > 0) ApplyKeepalive();
  if (events_) events_->WinsockClient_Connect();
}

void QtTcpClient::OnReadyRead() {
  if (paused_) return;
  const qint64 waiting = socket_->bytesAvailable();
  if (events_ && waiting > 0) {
    events_->WinsockClient_DataArrival(static_cast<std::int32_t>(std::min<qint64>(waiting, INT32_MAX)));
  }
}

void QtTcpClient::OnDisconnected() {
  if (closingByUs_) return;
  // Bytes that came with the close are delivered before it, paused or not: nothing
  // can be sent any more.
  paused_ = false;
  if (socket_->bytesAvailable() > 0) OnReadyRead();
  remoteClosed_ = true;
  if (events_) events_->WinsockClient_Close();
}

void QtTcpClient::OnError(QAbstractSocket::SocketError error) {
  if (closingByUs_ || error == QAbstractSocket::RemoteHostClosedError) return;
  const auto [number, description] = MapError(error, socket_->errorString());
  failed_ = true;
  if (connecting_) {
    RaiseErrorLater(number, description);
  } else {
    RaiseError(number, description);
  }
}

void QtTcpClient::RaiseError(std::int16_t number, const std::string& description) {
  if (events_) events_->WinsockClient_Error(number, description);
}

std::pair<std::int16_t, std::string> QtTcpClient::MapError(QAbstractSocket::SocketError error,
                                                           const QString& qtText) {
  using E = QAbstractSocket::SocketError;
  switch (error) {
    case E::ConnectionRefusedError:
      return {SocketError::ConnectionRefused, "Connection is forcefully rejected"};
    case E::HostNotFoundError:
      return {SocketError::HostNotFound, "Authoritative answer: Host not found"};
    case E::SocketTimeoutError:
      return {SocketError::TimedOut, "Connection timed out"};
    case E::NetworkError:
      for (const NetworkErrorText& known : kNetworkErrorTexts) {
        if (qtText.contains(QLatin1String(known.qtText), Qt::CaseInsensitive)) {
          return {known.number, known.description};
        }
      }
      return {SocketError::HostUnreachable, "No route to host"};
    case E::SocketAccessError:
      return {SocketError::AccessDenied, "Permission denied"};
    case E::SocketResourceError:
      return {SocketError::NoBufferSpace, "No buffer space is available"};
    case E::AddressInUseError:
      return {SocketError::AddressInUse, "Address in use"};
    case E::SocketAddressNotAvailableError:
      return {SocketError::AddressNotAvailable, "Address not available from the local machine"};
    case E::RemoteHostClosedError:
      return {SocketError::ConnectionReset, "The connection is reset by remote side"};
    default:
      return {SocketError::ConnectionAborted,
              "Connection is aborted due to timeout or other failure (" + qtText.toStdString() + ")"};
  }
}
