// SPDX-License-Identifier: MIT
#pragma once

// Receives a worker's callbacks and keeps what arrived, in order, for the test to look at.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "rtl/SysUtils.h"
#include "uWorkThread.h"

namespace testsupport {

class Recorder {
 public:
  // Called on the worker thread inside the status callback, before it returns.
  std::function<void()> onStatus;

  // A message receiver that fails.
  void Throw(rtl::UnicodeString) { throw std::runtime_error("the receiver failed"); }

  void Attach(TWorkThread& worker) {
    worker.SetOnDispMsg(TOnDispMsg(this, &Recorder::OnDispMsg));
    worker.SetOnWorkStatus(TOnWorkStatus(this, &Recorder::OnWorkStatus));
  }

  // Lines as the worker sent them, and "over <Sum>" for each wsOver status.
  std::vector<std::string> Events() const {
    std::lock_guard lock(FMutex);
    return FEvents;
  }
  int Statuses() const {
    std::lock_guard lock(FMutex);
    return FStatuses;
  }
  // Every callback came on one thread, and not on the test's (UI) thread.
  bool AllOnOneWorkerThread() const {
    std::lock_guard lock(FMutex);
    for (const auto& id : FThreads) {
      if (id != FThreads.front() || id == FTestThread) return false;
    }
    return true;
  }

  bool WaitForStatuses(int count, std::chrono::seconds bound = std::chrono::seconds(60)) const {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, bound, [&] { return FStatuses >= count; });
  }
  bool WaitForEvents(std::size_t count,
                     std::chrono::seconds bound = std::chrono::seconds(60)) const {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, bound, [&] { return FEvents.size() >= count; });
  }

 private:
  void OnDispMsg(rtl::UnicodeString AMsg) { Record(rtl::ToUtf8(AMsg), false); }

  void OnWorkStatus(TWorkThread* Sender, TWorkStatus AStatus) {
    EXPECT_EQ(AStatus, TWorkStatus::wsOver);
    if (onStatus) onStatus();
    Record("over " + rtl::ToUtf8(rtl::IntToStr(Sender->Sum())), true);
  }

  void Record(std::string event, bool status) {
    {
      std::lock_guard lock(FMutex);
      FEvents.push_back(std::move(event));
      FThreads.push_back(std::this_thread::get_id());
      if (status) ++FStatuses;
    }
    FChanged.notify_all();
  }

  mutable std::mutex FMutex;
  mutable std::condition_variable FChanged;
  std::vector<std::string> FEvents;
  std::vector<std::thread::id> FThreads;
  int FStatuses = 0;
  const std::thread::id FTestThread = std::this_thread::get_id();
};

}  // namespace testsupport
