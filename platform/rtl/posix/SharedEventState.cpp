#include "rtl/posix/SharedEventState.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <optional>

namespace rtl::detail {
namespace {

constexpr std::uint32_t kSignalled = 1;
constexpr std::uint32_t kGenerationStep = 2;

std::optional<timespec> DeadlineAfter(std::uint32_t timeoutMs) {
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

// Sleeps while the word still holds `expected`, at most until the absolute monotonic
// `deadline`. Not FUTEX_PRIVATE: the word lives in a mapping other processes share.
int FutexWait(std::uint32_t& word, std::uint32_t expected,
              const std::optional<timespec>& deadline) {
  const long result = syscall(SYS_futex, &word, FUTEX_WAIT_BITSET, expected,
                              deadline ? &*deadline : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
  return result == 0 ? 0 : errno;
}

// Takes the signal of an auto-reset event, if it is there to take.
bool TryConsume(std::atomic_ref<std::uint32_t> state, std::uint32_t& seen) {
  while (seen & kSignalled) {
    if (state.compare_exchange_weak(seen, seen & ~kSignalled, std::memory_order_acquire)) {
      return true;
    }
  }
  return false;
}

}  // namespace

TWaitResult WaitSharedEvent(std::uint32_t& word, bool manualReset, std::uint32_t timeoutMs) {
  std::atomic_ref<std::uint32_t> state(word);
  const std::optional<timespec> deadline = timeoutMs == 0 ? std::nullopt : DeadlineAfter(timeoutMs);
  std::uint32_t seen = state.load(std::memory_order_acquire);
  for (;;) {
    if (manualReset ? (seen & kSignalled) != 0 : TryConsume(state, seen)) {
      return TWaitResult::wrSignaled;
    }
    if (timeoutMs == 0) return TWaitResult::wrTimeout;
    const int error = FutexWait(word, seen, deadline);
    const std::uint32_t now = state.load(std::memory_order_acquire);
    // Manual reset: the sample was not signalled, so a changed word means a set came since.
    if (manualReset && now != seen) return TWaitResult::wrSignaled;
    seen = now;
    if (error == ETIMEDOUT) {
      const bool taken = manualReset ? (seen & kSignalled) != 0 : TryConsume(state, seen);
      return taken ? TWaitResult::wrSignaled : TWaitResult::wrTimeout;
    }
    if (error != 0 && error != EAGAIN && error != EINTR) return TWaitResult::wrError;
  }
}

void SetSharedEvent(std::uint32_t& word) {
  std::atomic_ref<std::uint32_t> state(word);
  // Publishes what the setter wrote before, in terms the memory model (and ThreadSanitizer)
  // can see; the kernel's OR below is invisible to both.
  if (state.fetch_or(0, std::memory_order_release) & kSignalled) return;
  // Sets the bit and wakes every sleeper in one system call: a setter killed at any point has
  // either done both or neither. Each woken waiter of an auto-reset event races to take the
  // signal; waking them all means a taker that dies cannot strand the rest.
  const unsigned long noSecondWake = 0;  // travels in the time-out slot
  syscall(SYS_futex, &word, FUTEX_WAKE_OP, INT_MAX, noSecondWake, &word,
          FUTEX_OP(FUTEX_OP_OR, kSignalled, FUTEX_OP_CMP_EQ, 0));
}

void ResetSharedEvent(std::uint32_t& word) {
  std::atomic_ref<std::uint32_t> state(word);
  std::uint32_t seen = state.load(std::memory_order_relaxed);
  while (seen & kSignalled) {
    if (state.compare_exchange_weak(seen, (seen & ~kSignalled) + kGenerationStep,
                                    std::memory_order_acq_rel, std::memory_order_relaxed)) {
      return;
    }
  }
}

}  // namespace rtl::detail
