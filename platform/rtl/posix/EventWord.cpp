// SPDX-License-Identifier: MIT
#include "rtl/posix/EventWord.h"

#include <atomic>
#include <cerrno>

#include "rtl/Sanitizer.h"
#include "rtl/posix/Futex.h"

namespace rtl::detail {
namespace {

std::atomic_ref<std::uint32_t> StateOf(const EventWord& event) {
  return std::atomic_ref<std::uint32_t>(*event.word);
}

// Whether the event releases a waiter that last saw `seen`, not signalled (or has just
// sampled it). If not, `seen` becomes the word as it is now, still not signalled: the sample
// to sleep on.
bool Released(const EventWord& event, std::uint32_t& seen) {
  const std::uint32_t now = StateOf(event).load(std::memory_order_acquire);
  // A reset only follows a set, so a change from an unsignalled sample means a set came.
  if ((now & kEventWordSignalled) != 0 || now != seen) return true;
  seen = now;
  return false;
}

// The wait on one or two words: looks at each in order, sleeps until one changes, again.
template <typename Sleep>
TWaitResult WaitWords(const EventWord* const* events, std::uint32_t* seen, int count,
                      std::uint32_t timeoutMs, int& signalled, Sleep sleep) {
  const FutexDeadline deadline = timeoutMs == 0 ? std::nullopt : FutexDeadlineAfter(timeoutMs);
  for (int i = 0; i < count; ++i) seen[i] = StateOf(*events[i]).load(std::memory_order_acquire);
  int error = 0;
  for (;;) {
    for (int i = 0; i < count; ++i) {
      if (Released(*events[i], seen[i])) {
        SanitizerAcquire(events[i]->sanitizerKey);
        signalled = i;
        return TWaitResult::wrSignaled;
      }
    }
    if (timeoutMs == 0 || error == ETIMEDOUT) return TWaitResult::wrTimeout;
    error = sleep(deadline);
    if (error != 0 && error != EAGAIN && error != EINTR && error != ETIMEDOUT) {
      return TWaitResult::wrError;
    }
  }
}

}  // namespace

TWaitResult WaitEventWord(const EventWord& event, std::uint32_t timeoutMs) {
  const EventWord* events[] = {&event};
  std::uint32_t seen[1];
  int signalled = 0;
  return WaitWords(events, seen, 1, timeoutMs, signalled, [&](const FutexDeadline& deadline) {
    return FutexSleep(event, seen[0], deadline);
  });
}

TWaitResult WaitEitherEventWord(const EventWord& first, const EventWord& second,
                                std::uint32_t timeoutMs, int& signalled) {
  const EventWord* events[] = {&first, &second};
  std::uint32_t seen[2];
  return WaitWords(events, seen, 2, timeoutMs, signalled, [&](const FutexDeadline& deadline) {
    return FutexSleepOnEither(first, seen[0], second, seen[1], deadline);
  });
}

void SetEventWord(const EventWord& event) {
  SanitizerRelease(event.sanitizerKey);
  // Publishes what the setter wrote before, in terms the memory model (and ThreadSanitizer) can
  // see. An event already signalled has no sleeper to wake.
  if (StateOf(event).fetch_or(0, std::memory_order_release) & kEventWordSignalled) return;
  FutexSetAndWakeAll(event);
}

void ResetEventWord(const EventWord& event) {
  std::atomic_ref<std::uint32_t> state = StateOf(event);
  std::uint32_t seen = state.load(std::memory_order_relaxed);
  while (seen & kEventWordSignalled) {
    if (state.compare_exchange_weak(seen, (seen & ~kEventWordSignalled) + kEventWordGenerationStep,
                                    std::memory_order_acq_rel, std::memory_order_relaxed)) {
      return;
    }
  }
}

}  // namespace rtl::detail
