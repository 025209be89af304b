// SPDX-License-Identifier: MIT
#pragma once

// What the Windows half's sources share: owners of the kernel objects the run-time layer makes,
// and the high-resolution clock for deadlines that must not come early.

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "rtl/UniqueHandle.h"

namespace rtl::detail {

// Events, threads and timers are all a HANDLE closed with CloseHandle; each is a type of its own,
// so one is never taken for another.
template <class Kind>
struct TKernelHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() noexcept { return nullptr; }
  static void Close(Handle handle) noexcept { CloseHandle(handle); }
};

using TUniqueEventHandle = TUniqueHandle<TKernelHandleTraits<struct TEventKind>>;
using TUniqueThreadHandle = TUniqueHandle<TKernelHandleTraits<struct TThreadKind>>;
using TUniqueTimerHandle = TUniqueHandle<TKernelHandleTraits<struct TTimerKind>>;

class TPerformanceClock {
 public:
  TPerformanceClock() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);  // never fails since Windows XP
    FFrequency = frequency.QuadPart;
  }

  std::int64_t Now() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
  }

  // Rounded up, so a deadline built from it is never early. Split to keep clear of overflow.
  std::int64_t TicksFromMs(std::uint32_t ms) const {
    return static_cast<std::int64_t>(ms / 1000) * FFrequency +
           CeilDiv(static_cast<std::int64_t>(ms % 1000) * FFrequency, 1000);
  }

  // Rounded down: a tail that is a tick short is a little less spin, never an early end.
  std::int64_t TicksFromNs(std::int64_t ns) const {
    return ns / 1'000'000'000 * FFrequency + ns % 1'000'000'000 * FFrequency / 1'000'000'000;
  }

  std::int64_t NsFromTicks(std::int64_t ticks) const {
    return ticks / FFrequency * 1'000'000'000 + ticks % FFrequency * 1'000'000'000 / FFrequency;
  }

  std::int64_t HundredNsFromTicks(std::int64_t ticks) const {
    return ticks / FFrequency * 10'000'000 + CeilDiv(ticks % FFrequency * 10'000'000, FFrequency);
  }

  // Whole milliseconds, rounded up: what to hand a system wait so it does not end early. Kept
  // below INFINITE, which would turn a long but finite wait into an endless one.
  std::uint32_t MsFromTicks(std::int64_t ticks) const {
    const std::int64_t ms =
        ticks / FFrequency * 1000 + CeilDiv(ticks % FFrequency * 1000, FFrequency);
    return static_cast<std::uint32_t>(std::min<std::int64_t>(ms, INFINITE - 1));
  }

 private:
  static std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

  std::int64_t FFrequency;
};

}  // namespace rtl::detail
