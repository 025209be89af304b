// SPDX-License-Identifier: MIT
#pragma once

// The ways of pausing 1 ms on Linux that TThread::Sleep(1) is measured against, and the
// calling thread's processor time.

#include <sys/prctl.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PauseLoop.h"
#include "rtl/Thread.h"

namespace bench::posix {

inline double ThreadCpuMs() {
  timespec used;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
}

inline std::int64_t NowNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

inline void SleepUntilNs(std::int64_t ns) {
  const timespec until{static_cast<time_t>(ns / 1'000'000'000),
                       static_cast<long>(ns % 1'000'000'000)};
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

inline void SetTimerSlackNs(unsigned long ns) {
  prctl(PR_SET_TIMERSLACK, ns, 0UL, 0UL, 0UL);
}

inline unsigned long TimerSlackNs() {
  return static_cast<unsigned long>(prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL));
}

inline void PlainNanosleep() {
  const timespec oneMs{0, 1'000'000L};
  nanosleep(&oneMs, nullptr);
}

// Sleep to the deadline less `tailNs`, then spin to it; a tail of a whole pause is a pure spin.
template <std::int64_t tailNs>
void SleepThenSpin() {
  const std::int64_t deadline = NowNs() + 1'000'000;
  if (tailNs < 1'000'000) SleepUntilNs(deadline - tailNs);
  while (NowNs() < deadline) {
  }
}

// Every peer, and TThread::Sleep(1) first. `defaultSlackNs` is the timer slack a thread has
// unless it asks otherwise (read from a thread that never did); the plain sleep runs with it,
// everything else with the 1 ns that TThread::Sleep sets for its thread. The slack is set again
// before every block, as the blocks of different kinds share one thread.
inline std::vector<TPauseKind> SleepAndPeers(unsigned long defaultSlackNs) {
  const auto tight = [] { SetTimerSlackNs(1); };
  return {
      {"TThread::Sleep(1)", [] { rtl::TThread::Sleep(1); }, tight},
      {"nanosleep 1 ms, default slack", &PlainNanosleep,
       [defaultSlackNs] { SetTimerSlackNs(defaultSlackNs); }},
      {"deadline sleep, slack 1 ns", &SleepThenSpin<0>, tight},
      {"deadline-20us sleep + spin", &SleepThenSpin<20'000>, tight},
      {"deadline-50us sleep + spin", &SleepThenSpin<50'000>, tight},
      {"spin only", &SleepThenSpin<1'000'000>, tight},
  };
}

}  // namespace bench::posix
