#pragma once
// Waiting in tests for the event itself: the event loop runs until the
// condition holds, within the common limit.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include "tests/support/wait_limit.h"

// Runs the event loop until done() holds; false when the limit passed first.
template <typename Done>
bool RunEventsUntil(Done done, int limitMs = kTestWaitMs) {
  const QDeadlineTimer deadline(limitMs);
  // Wakes the blocking wait below: the condition may change without an event
  // of ours (a file written, a process gone).
  QTimer wake;
  wake.start(5);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}
