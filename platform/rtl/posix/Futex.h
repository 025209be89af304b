// SPDX-License-Identifier: MIT
#pragma once

// The system calls under an event word: sleep while a word holds a sample, on one word or on
// either of two, and set-and-wake. Each returns 0 or an errno value.

#include <time.h>

#include <cstdint>
#include <optional>

#include "rtl/posix/EventWord.h"

namespace rtl::detail {

// An absolute CLOCK_MONOTONIC time; nullopt: none.
using FutexDeadline = std::optional<timespec>;
FutexDeadline FutexDeadlineAfter(std::uint32_t timeoutMs);

// Sleeps while the word still holds `expected`: 0 when woken, EAGAIN when it no longer held it,
// ETIMEDOUT once `deadline` has passed, EINTR. Wake-ups without a change can happen.
int FutexSleep(const EventWord& event, std::uint32_t expected, const FutexDeadline& deadline);
// The same for two words: returns when either is woken or no longer holds its sample.
int FutexSleepOnEither(const EventWord& first, std::uint32_t firstExpected, const EventWord& second,
                       std::uint32_t secondExpected, const FutexDeadline& deadline);
// Sets the signalled bit and wakes every sleeper on the word, in one system call.
void FutexSetAndWakeAll(const EventWord& event);

// On: the two-word sleep takes the path for kernels without futex_waitv (before 5.16), as it
// does by itself where that call is missing. For tests of that path.
void ForceTwoWordSleepFallback(bool on);

}  // namespace rtl::detail
