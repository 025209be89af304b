// SPDX-License-Identifier: MIT
#pragma once

// Bounds a step that has no time-out of its own (WaitFor, a destructor that waits): if the step
// has not finished within the bound, the test process is ended with a message instead of hanging.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class Watchdog {
 public:
  explicit Watchdog(std::string what, std::chrono::seconds bound = std::chrono::seconds(60))
      : FWhat(std::move(what)), FThread([this, bound] { Watch(bound); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(FMutex);
      FDone = true;
    }
    FDoneCv.notify_all();
    FThread.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  void Watch(std::chrono::seconds bound) {
    std::unique_lock lock(FMutex);
    if (!FDoneCv.wait_for(lock, bound, [this] { return FDone; })) {
      std::fprintf(stderr, "watchdog: '%s' did not finish within %lld s\n", FWhat.c_str(),
                   static_cast<long long>(bound.count()));
      std::_Exit(3);
    }
  }

  std::string FWhat;
  std::mutex FMutex;
  std::condition_variable FDoneCv;
  bool FDone = false;
  std::thread FThread;
};

}  // namespace testsupport
