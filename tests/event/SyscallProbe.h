// SPDX-License-Identifier: MIT
#pragma once

// Sees from outside where a thread is blocked: /proc shows the number of the system call a
// thread sleeps in, and "running" while it runs. A test so knows a waiter is really asleep in
// its wait before it sets the event, without guessing with a pause.

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>

namespace eventtest {

inline std::string ThreadSyscallFile(pid_t process, pid_t thread) {
  return "/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) + "/syscall";
}

// True once the thread behind `syscallFile` sleeps in one of `calls`; false after `bound`.
inline bool WaitUntilSleepingIn(const std::string& syscallFile, std::initializer_list<long> calls,
                                std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream file(syscallFile);
    long number = -1;
    if (file >> number) {
      for (const long call : calls) {
        if (number == call) return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

#ifndef SYS_futex_waitv
#define SYS_futex_waitv 449
#endif

// The numbers /proc shows for the calls a thread sleeps in: under emulation the build machine's
// (tests/support/Emulation.h).
#ifdef QUORLIN_TEST_EMULATOR
#define QUORLIN_SLEEP_CALL(call) QUORLIN_HOST_SYS_##call
#else
#define QUORLIN_SLEEP_CALL(call) SYS_##call
#endif
inline constexpr long kFutexCall = QUORLIN_SLEEP_CALL(futex);
inline constexpr long kFutexWaitvCall = QUORLIN_SLEEP_CALL(futex_waitv);
inline constexpr long kNanosleepCall = QUORLIN_SLEEP_CALL(nanosleep);
inline constexpr long kClockNanosleepCall = QUORLIN_SLEEP_CALL(clock_nanosleep);
#undef QUORLIN_SLEEP_CALL

// A wait on one event sleeps in futex, one on either of two in futex_waitv (or in futex on
// kernels without it).
inline bool WaitUntilSleepingInWait(const std::string& syscallFile) {
  return WaitUntilSleepingIn(syscallFile, {kFutexCall, kFutexWaitvCall});
}

}  // namespace eventtest
