#pragma once
// Keeps an idle session up. Every message to the host passes through here; once the
// interval has gone by with nothing sent while the session is up, `due` runs (the
// window sends IAC NOP, which passes through here as well and starts the next wait).
#include <QTimer>
#include <functional>

#include "TcpClient.h"

class Keepalive final : public DataSender {
 public:
  // The longest interval: a firewall forgets an idle connection long before, and the
  // system takes no longer an idle time for its own keepalive probes.
  static constexpr int MaxSeconds = 3600;

  Keepalive(DataSender& out, std::function<void()> due);

  // DataSender: passes the message on; the wait starts again.
  void SendData(const ByteString& bytes) override;

  // Seconds without a send before `due`; 0 turns it off.
  void SetInterval(int seconds);
  int Interval() const { return seconds_; }
  // The wait runs only while the session is up.
  void SetSessionUp(bool up);
  // Running while a keepalive is to come.
  bool Waiting() const { return timer_.isActive(); }

 private:
  void Rearm();

  DataSender& out_;
  QTimer timer_;
  int seconds_ = 0;
  bool up_ = false;
};
