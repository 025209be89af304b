// SPDX-License-Identifier: MIT
#include "rtl/UiThreadWake.h"

#include <condition_variable>
#include <mutex>

namespace rtl::detail {

struct UiThreadWake::Handle {
  std::mutex mutex;
  std::condition_variable signalled_cv;
  bool signalled = false;
};

UiThreadWake::UiThreadWake() : FHandle(std::make_unique<Handle>()) {}
UiThreadWake::~UiThreadWake() = default;

void UiThreadWake::Signal() {
  {
    std::lock_guard lock(FHandle->mutex);
    FHandle->signalled = true;
  }
  FHandle->signalled_cv.notify_one();
}

void UiThreadWake::Wait() {
  std::unique_lock lock(FHandle->mutex);
  FHandle->signalled_cv.wait(lock, [this] { return FHandle->signalled; });
  FHandle->signalled = false;
}

}  // namespace rtl::detail
