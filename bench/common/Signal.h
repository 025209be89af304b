// SPDX-License-Identifier: MIT
#pragma once

// A one-shot flag a thread can sleep on until another raises it.

#include <condition_variable>
#include <mutex>

namespace bench {

class TSignal {
 public:
  void Raise() {
    {
      std::lock_guard lock(FMutex);
      FRaised = true;
    }
    FChanged.notify_one();
  }
  void AwaitAndLower() {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FRaised; });
    FRaised = false;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FRaised = false;
};

}  // namespace bench
