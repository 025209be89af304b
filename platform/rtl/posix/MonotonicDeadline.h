#pragma once

// "Now plus so many milliseconds" on the monotonic clock, for absolute-time waits: a wait that
// is interrupted and resumed keeps its original end.

#include <time.h>

#include <cstdint>

namespace rtl::detail {

inline timespec MonotonicDeadlineAfter(std::uint32_t milliseconds) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000L;
  if (deadline.tv_nsec >= 1'000'000'000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000L;
  }
  return deadline;
}

}  // namespace rtl::detail
