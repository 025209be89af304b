// SPDX-License-Identifier: MIT
// The wait for the first of two events, on unnamed events (the same on every OS). Named events
// and other processes: tests/event (posix) and win32_event_test.cpp.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "rtl/Event.h"

using rtl::TEvent;
using rtl::TEventState;
using rtl::TWaitResult;

namespace {

// Waits that should be released run this long; if it has not happened within the shorter
// bound, the wake was lost (a wait that ends by time-out could still see the set in the state).
constexpr std::uint32_t kWaitMs = 60'000;
constexpr auto kReleaseBound = std::chrono::seconds(10);

struct Outcome {
  TWaitResult result;
  int signalled;
};

Outcome WaitForAny(TEvent& first, TEvent& second, std::uint32_t timeoutMs) {
  int signalled = 7;
  const TWaitResult result = TEvent::WaitForAny(first, second, timeoutMs, &signalled);
  return {result, signalled};
}

TEST(WaitForAny, ASignalledEventReleasesAtOnceAndNeitherIsConsumed) {
  const struct {
    TEventState first, second;
    int expected;  // -1: times out
  } cases[] = {{TEventState::NotSignaled, TEventState::NotSignaled, -1},
               {TEventState::Signaled, TEventState::NotSignaled, 0},
               {TEventState::NotSignaled, TEventState::Signaled, 1},
               {TEventState::Signaled, TEventState::Signaled, 0}};
  auto waitResult = [](TEventState state) {
    return state == TEventState::Signaled ? TWaitResult::Signaled : TWaitResult::Timeout;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("expected " + std::to_string(c.expected));
    TEvent first(c.first);
    TEvent second(c.second);
    const Outcome outcome = WaitForAny(first, second, 0);
    EXPECT_EQ(outcome.result, c.expected < 0 ? TWaitResult::Timeout : TWaitResult::Signaled);
    EXPECT_EQ(outcome.signalled, c.expected);
    EXPECT_EQ(first.WaitFor(0), waitResult(c.first));
    EXPECT_EQ(second.WaitFor(0), waitResult(c.second));
  }
}

TEST(WaitForAny, TheSameEventTwiceIsAWaitForItAlone) {
  TEvent event(TEventState::Signaled);
  EXPECT_EQ(WaitForAny(event, event, 0).signalled, 0);
  event.ResetEvent();
  EXPECT_EQ(WaitForAny(event, event, 0).result, TWaitResult::Timeout);
}

TEST(WaitForAny, ATimedWaitDoesNotReturnEarly) {
  TEvent first(TEventState::NotSignaled);
  TEvent second(TEventState::NotSignaled);
  const auto start = std::chrono::steady_clock::now();
  const Outcome outcome = WaitForAny(first, second, 120);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
  EXPECT_EQ(outcome.result, TWaitResult::Timeout);
  EXPECT_EQ(outcome.signalled, -1);
}

TEST(WaitForAny, EitherEventReleasesWaitersEvenIfResetAtOnce) {
  constexpr int kWaiters = 4;
  for (const int pulsed : {0, 1}) {
    SCOPED_TRACE("pulsed " + std::to_string(pulsed));
    TEvent events[2] = {TEvent(TEventState::NotSignaled), TEvent(TEventState::NotSignaled)};
    std::atomic<int> done{0};
    std::vector<std::future<Outcome>> waiters;
    for (int i = 0; i < kWaiters; ++i) {
      waiters.push_back(std::async(std::launch::async, [&] {
        const Outcome outcome = WaitForAny(events[0], events[1], kWaitMs);
        ++done;
        return outcome;
      }));
    }
    // Neither event is left signalled: a waiter is only released by a set that found it
    // already blocked.
    const auto end = std::chrono::steady_clock::now() + kReleaseBound;
    while (done < kWaiters && std::chrono::steady_clock::now() < end) {
      events[pulsed].SetEvent();
      events[pulsed].ResetEvent();
      std::this_thread::yield();
    }
    EXPECT_EQ(done, kWaiters) << "a waiter missed every pulse";
    events[0].SetEvent();  // lets a stranded waiter go
    for (auto& waiter : waiters) {
      const Outcome outcome = waiter.get();
      EXPECT_EQ(outcome.result, TWaitResult::Signaled);
      EXPECT_EQ(outcome.signalled, pulsed);
    }
  }
}

}  // namespace
