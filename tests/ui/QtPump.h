// SPDX-License-Identifier: MIT
#pragma once

// The test's own thread is the UI thread: this runs the real Qt loop until a condition holds,
// and gives up after a bound. Whatever the window is waiting for arrives as a posted event (the
// call queue's waker), so the loop blocks for events rather than polling; a timer wakes it now
// and then so the bound is kept even when nothing arrives.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <chrono>
#include <functional>

namespace testsupport {

// Serves the Qt loop until `done()` holds; false if `bound` passed first. `done` is asked
// before the first pass and after every pass, so it also sees each state the window goes
// through on the way.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  const QDeadlineTimer deadline(bound);
  QTimer heartbeat;
  heartbeat.start(20);
  for (;;) {
    if (done()) return true;
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

}  // namespace testsupport
