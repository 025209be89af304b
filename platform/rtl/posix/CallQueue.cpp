// SPDX-License-Identifier: MIT
#include "rtl/CallQueue.h"

#include <condition_variable>
#include <mutex>

namespace rtl::detail {
namespace {

// A latch on which one thread sleeps until another wakes it: the flag, guarded by the mutex, keeps
// a wake that comes before the sleep, and several such wakes merge into one.
struct TUiThreadWake {
  std::mutex mutex;
  std::condition_variable signalledCv;
  bool signalled = false;
};

TUiThreadWake& UiThreadWake() {
  static TUiThreadWake* const wake = new TUiThreadWake;  // never destroyed, as the queue
  return *wake;
}

}  // namespace

void WakeUiThread() {
  TUiThreadWake& wake = UiThreadWake();
  {
    std::lock_guard lock(wake.mutex);
    wake.signalled = true;
  }
  wake.signalledCv.notify_one();
}

void SleepUntilWoken() {
  TUiThreadWake& wake = UiThreadWake();
  std::unique_lock lock(wake.mutex);
  wake.signalledCv.wait(lock, [&wake] { return wake.signalled; });
  // Cleared under the lock, so the next sleep needs a new wake.
  wake.signalled = false;
}

}  // namespace rtl::detail
