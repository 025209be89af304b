// SPDX-License-Identifier: MIT
#include "rtl/CallQueue.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace rtl::detail {
namespace {

struct TUiThreadWake {
  std::mutex mutex;
  std::condition_variable signalledCv;
  bool signalled = false;
  std::atomic<void (*)()> serve{nullptr};
  std::atomic<void (*)()> interrupt{nullptr};
};

TUiThreadWake& UiThreadWake() {
  static TUiThreadWake* const wake = new TUiThreadWake;  // never destroyed, as the queue
  return *wake;
}

bool TakeSignal(TUiThreadWake& wake) {
  const std::lock_guard lock(wake.mutex);
  return std::exchange(wake.signalled, false);
}

}  // namespace

void WakeUiThread() {
  TUiThreadWake& wake = UiThreadWake();
  {
    std::lock_guard lock(wake.mutex);
    wake.signalled = true;
  }
  wake.signalledCv.notify_one();
  if (auto* interrupt = wake.interrupt.load()) interrupt();
}

void SleepUntilWoken() {
  TUiThreadWake& wake = UiThreadWake();
  if (auto* serve = wake.serve.load()) {
    // The signal is looked at before each serving: a wake given in between interrupts the
    // serving that follows, so none is missed.
    while (!TakeSignal(wake)) serve();
    return;
  }
  std::unique_lock lock(wake.mutex);
  wake.signalledCv.wait(lock, [&wake] { return wake.signalled; });
  wake.signalled = false;
}

}  // namespace rtl::detail

namespace rtl {

void SetToolkitWait(TToolkitWait wait) {
  detail::TUiThreadWake& wake = detail::UiThreadWake();
  wake.interrupt.store(wait.interrupt);
  wake.serve.store(wait.serve);
}

}  // namespace rtl
