#pragma once
// Waiting on the event loop for a condition rather than for a time.
#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>
#include <memory>

// Runs the event loop until every event posted before the call has been handled: the
// positive end of a wait for something that must not happen (a late event, a second
// send). A generous bound keeps a broken loop from hanging the test.
[[nodiscard]] inline bool HandlePostedEvents(int boundMs = 30000) {
  auto reached = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
  return QTest::qWaitFor([&] { return *reached; }, boundMs);
}
