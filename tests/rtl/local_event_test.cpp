// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "rtl/Event.h"

using rtl::TEvent;
using rtl::TEventState;
using rtl::TWaitResult;

namespace {

TEST(LocalEvent, StaysSignalledUntilResetAndStartsAsAsked) {
  EXPECT_EQ(TEvent(TEventState::Signaled).WaitFor(0), TWaitResult::Signaled);
  TEvent event(TEventState::NotSignaled);
  EXPECT_EQ(event.WaitFor(0), TWaitResult::Timeout);
  event.SetEvent();
  event.SetEvent();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(event.WaitFor(0), TWaitResult::Signaled);
  event.ResetEvent();
  event.ResetEvent();
  EXPECT_EQ(event.WaitFor(0), TWaitResult::Timeout);
}

TEST(LocalEvent, TimedWaitDoesNotReturnEarly) {
  TEvent event(TEventState::NotSignaled);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(event.WaitFor(120), TWaitResult::Timeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
}

// Plain memory, no lock: only the set and the wait order the writes before the read
// (ThreadSanitizer checks that they do).
TEST(LocalEvent, AReleasedWaiterSeesWhatTheSetterWroteBeforeTheSet) {
  TEvent event(TEventState::NotSignaled);
  std::vector<int> written;
  std::thread setter([&] {
    written.assign({1, 2, 3});
    event.SetEvent();
  });
  ASSERT_EQ(event.WaitFor(60'000), TWaitResult::Signaled);
  EXPECT_EQ(written, (std::vector<int>{1, 2, 3}));
  setter.join();
}

TEST(LocalEvent, ASetFollowedAtOnceByAResetReleasesEveryBlockedWaiter) {
  TEvent event(TEventState::NotSignaled);
  constexpr int kWaiters = 6;
  std::atomic<int> released{0};
  std::atomic<int> done{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      if (event.WaitFor(60'000) == TWaitResult::Signaled) ++released;
      ++done;
    });
  }
  // The event is never left signalled, so a waiter can only be released by a set that found it
  // already blocked. One not released within the bound missed every set (had it been left to
  // time out, it could still have seen a set in the state).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (done < kWaiters && std::chrono::steady_clock::now() < end) {
    event.SetEvent();
    event.ResetEvent();
    std::this_thread::yield();
  }
  EXPECT_EQ(done, kWaiters) << "a waiter missed every pulse";
  event.SetEvent();  // lets a stranded waiter go
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released, kWaiters);
}

}  // namespace
