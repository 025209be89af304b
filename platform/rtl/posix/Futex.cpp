// SPDX-License-Identifier: MIT
#include "rtl/posix/Futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>

#ifndef SYS_futex_waitv
#define SYS_futex_waitv 449  // the same number on every architecture
#endif

namespace rtl::detail {
namespace {

// Without futex_waitv the longest sleep on one word of two before the other is looked at.
constexpr std::uint32_t kFallbackRecheckMs = 100;

std::atomic<bool> gFallbackForced{false};
std::atomic<bool> gKernelLacksWaitv{false};

// A word in memory no other process maps can use the cheaper private futexes.
int FutexOp(const EventWord& event, int op) {
  return event.processShared ? op : op | FUTEX_PRIVATE_FLAG;
}

int ErrorOf(long result) {
  return result < 0 ? errno : 0;
}

bool Earlier(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

int SleepOnBothInKernel(const EventWord& first, std::uint32_t firstExpected,
                        const EventWord& second, std::uint32_t secondExpected,
                        const FutexDeadline& deadline) {
  futex_waitv waiters[2] = {};
  const EventWord* events[2] = {&first, &second};
  const std::uint32_t expected[2] = {firstExpected, secondExpected};
  for (int i = 0; i < 2; ++i) {
    waiters[i].val = expected[i];
    waiters[i].uaddr = reinterpret_cast<std::uintptr_t>(events[i]->word);
    waiters[i].flags = static_cast<std::uint32_t>(FutexOp(*events[i], FUTEX_32));
  }
  // On success it returns the index of the word woken; the caller looks at both anyway.
  return ErrorOf(
      syscall(SYS_futex_waitv, waiters, 2u, 0u, deadline ? &*deadline : nullptr, CLOCK_MONOTONIC));
}

// A thread can then sleep on one word only, and a set of the other one cannot reach it: it
// sleeps on the shared word if there is one and looks at the other at least every
// kFallbackRecheckMs. Nothing is lost, but a lone set of the other word may take that long to
// be seen, and an idle waiter wakes that often. The shared word is the one slept on because
// its setters may be in other processes, which nothing here could ever relay.
int SleepOnOneAndRecheck(const EventWord& first, std::uint32_t firstExpected,
                         const EventWord& second, std::uint32_t secondExpected,
                         const FutexDeadline& deadline) {
  const bool onSecond = second.processShared && !first.processShared;
  const EventWord& event = onSecond ? second : first;
  const std::uint32_t expected = onSecond ? secondExpected : firstExpected;
  const FutexDeadline recheck = FutexDeadlineAfter(kFallbackRecheckMs);
  if (deadline && Earlier(*deadline, *recheck)) return FutexSleep(event, expected, deadline);
  const int error = FutexSleep(event, expected, recheck);
  return error == ETIMEDOUT ? 0 : error;
}

}  // namespace

// On the monotonic clock, so a wait that is interrupted and resumed keeps its original end.
FutexDeadline FutexDeadlineAfter(std::uint32_t timeoutMs) {
  if (timeoutMs == INFINITE) return std::nullopt;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1'000'000L;
  if (deadline.tv_nsec >= 1'000'000'000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000L;
  }
  return deadline;
}

int FutexSleep(const EventWord& event, std::uint32_t expected, const FutexDeadline& deadline) {
  // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC time, so a resumed sleep keeps its end.
  return ErrorOf(syscall(SYS_futex, event.word, FutexOp(event, FUTEX_WAIT_BITSET), expected,
                         deadline ? &*deadline : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY));
}

int FutexSleepOnEither(const EventWord& first, std::uint32_t firstExpected, const EventWord& second,
                       std::uint32_t secondExpected, const FutexDeadline& deadline) {
  if (!gFallbackForced.load(std::memory_order_relaxed) &&
      !gKernelLacksWaitv.load(std::memory_order_relaxed)) {
    const int error = SleepOnBothInKernel(first, firstExpected, second, secondExpected, deadline);
    // A seccomp filter that does not know the call may refuse it with EPERM instead.
    if (error != ENOSYS && error != EPERM) return error;
    gKernelLacksWaitv.store(true, std::memory_order_relaxed);
  }
  return SleepOnOneAndRecheck(first, firstExpected, second, secondExpected, deadline);
}

void FutexSetAndWakeAll(const EventWord& event) {
  // A setter killed at any point has either done both or neither. The kernel's OR is invisible
  // to the memory model: the caller publishes its writes with an atomic release first.
  const unsigned long noSecondWake = 0;  // travels in the time-out slot
  syscall(SYS_futex, event.word, FutexOp(event, FUTEX_WAKE_OP), INT_MAX, noSecondWake, event.word,
          FUTEX_OP(FUTEX_OP_OR, kEventWordSignalled, FUTEX_OP_CMP_EQ, 0));
}

void ForceTwoWordSleepFallback(bool on) {
  gFallbackForced.store(on, std::memory_order_relaxed);
}

}  // namespace rtl::detail
