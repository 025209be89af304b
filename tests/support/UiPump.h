// SPDX-License-Identifier: MIT
#pragma once

// The test's own thread plays the UI thread: this runs its call queue the way a window loop
// does, woken by the queue's hook, and gives up after a bound. A condition that changes without
// anything being queued (a worker's own flag) is looked at again every few milliseconds.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "rtl/CallQueue.h"

namespace testsupport {

class UiPump {
 public:
  UiPump() { rtl::SetWakeMainThread(&UiPump::Wake); }
  ~UiPump() { rtl::SetWakeMainThread(nullptr); }
  UiPump(const UiPump&) = delete;
  UiPump& operator=(const UiPump&) = delete;

  // Serves the queue until `done()` holds; false if `bound` passed first.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
      rtl::CheckSynchronize();
      if (done()) return true;
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      std::unique_lock lock(State().mutex);
      State().wake.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(5)),
                              [] { return State().woken; });
      State().woken = false;
    }
  }

  // How many times the queue asked to be woken.
  static int Wakes() {
    std::lock_guard lock(State().mutex);
    return State().wakes;
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool woken = false;
    int wakes = 0;
  };
  static Shared& State() {
    static Shared shared;
    return shared;
  }
  static void Wake() {
    {
      std::lock_guard lock(State().mutex);
      State().woken = true;
      ++State().wakes;
    }
    State().wake.notify_all();
  }
};

}  // namespace testsupport
