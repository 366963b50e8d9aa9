#include "Keepalive.h"

Keepalive::Keepalive(DataSender& out, std::function<void()> due) : out_(out) {
  timer_.setSingleShot(true);
  // A coarse timer may fire a little early; the interval is a promise of idleness.
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [due = std::move(due)] { due(); });
}

void Keepalive::SendData(const ByteString& bytes) {
  out_.SendData(bytes);
  Rearm();
}

void Keepalive::SetInterval(int seconds) {
  seconds_ = seconds < 0 ? 0 : seconds > MaxSeconds ? MaxSeconds : seconds;
  Rearm();
}

void Keepalive::SetSessionUp(bool up) {
  up_ = up;
  Rearm();
}

void Keepalive::Rearm() {
  if (up_ && seconds_ > 0) {
    timer_.start(seconds_ * 1000);
  } else {
    timer_.stop();
  }
}
