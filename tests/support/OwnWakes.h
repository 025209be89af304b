// SPDX-License-Identifier: MIT
#pragma once

// Other copies of a program set the shared event and reset it at once; the wake meant for this
// copy's worker goes through the worker's own event too and must never be lost among theirs.

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "rtl/Event.h"

namespace testsupport {

// While something else pulses `named` (sets it and resets it at once, over and over), wakes a
// worker waiting on `named` and an event of its own `rounds` times through its own; the worker
// must see every one of them.
inline void ExpectEveryOwnWakeSeenAmongPulses(rtl::TEvent& named, int rounds) {
  using rtl::TEvent;
  using rtl::TWaitResult;
  TEvent own(rtl::TEventState::NotSignaled);
  TEvent seen(rtl::TEventState::NotSignaled);
  // Bounded as a whole: a worker that misses a wake would otherwise be kept busy for ever.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto worker = std::async(std::launch::async, [&] {
    int byOwn = 0;
    while (byOwn < rounds && std::chrono::steady_clock::now() < end) {
      int signalled = -1;
      if (TEvent::WaitForAny(named, own, 60'000, &signalled) != TWaitResult::Signaled) break;
      if (signalled == 1) {
        own.ResetEvent();
        ++byOwn;
        seen.SetEvent();
      }
    }
    return byOwn;
  });
  for (int round = 0; round < rounds; ++round) {
    own.SetEvent();
    ASSERT_EQ(seen.WaitFor(10'000), TWaitResult::Signaled) << "round " << round;
    seen.ResetEvent();
  }
  EXPECT_EQ(worker.get(), rounds);
}

}  // namespace testsupport
