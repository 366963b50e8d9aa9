#pragma once
// Waiting on the event loop for a condition rather than for a time.
#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>
#include <memory>

// How long a wait for a condition may take before the test fails: generous, for a
// machine whose cores are busy with other work. Only a failing test waits it out.
inline constexpr int kWaitBoundMs = 30000;

// Runs the event loop until every event posted before the call has been handled: the
// positive end of a wait for something that must not happen (a late event, a second
// send).
[[nodiscard]] inline bool HandlePostedEvents(int boundMs = kWaitBoundMs) {
  auto reached = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
  return QTest::qWaitFor([&] { return *reached; }, boundMs);
}
