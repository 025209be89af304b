// SPDX-License-Identifier: MIT
#include <sys/prctl.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

#include "rtl/SpinTail.h"
#include "rtl/Thread.h"

namespace rtl {
namespace {

// The kernel adds "timer slack" to every sleep so it can batch wake-ups; 50 us by default. A
// thread that pauses a millisecond at a time asks for the least (0 would mean "the default").
void UseTightestTimer() {
  thread_local bool done = false;
  if (!done) {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    done = true;
  }
}

std::int64_t MonotonicNowNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void SleepUntil(std::int64_t monotonicNs) {
  const timespec until{static_cast<time_t>(monotonicNs / 1'000'000'000),
                       static_cast<long>(monotonicNs % 1'000'000'000)};
  // An absolute end keeps the sleep whole when a signal interrupts it.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace

// Even with the tightest timer the kernel wakes a thread tens of microseconds late, which on
// a 1 ms pause is a few percent: the last stretch before the deadline is spun instead.
void TThread::Sleep(unsigned milliseconds) {
  UseTightestTimer();
  thread_local detail::TSpinTail tail;
  const std::int64_t start = MonotonicNowNs();
  const std::int64_t deadline = start + std::int64_t{milliseconds} * 1'000'000;
  const std::int64_t wakeAt = deadline - tail.Ns();
  std::int64_t now = start;
  if (wakeAt > start) {
    SleepUntil(wakeAt);
    now = MonotonicNowNs();
    tail.Observe(now - wakeAt);
  }
  while (now < deadline) now = MonotonicNowNs();
}

}  // namespace rtl
