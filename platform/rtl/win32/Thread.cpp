// SPDX-License-Identifier: MIT
#include "rtl/Thread.h"

#include <windows.h>
// After <windows.h>, whose types it uses.
#include <process.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "Kernel.h"
#include "rtl/PauseTuning.h"

namespace rtl {
namespace {

// Taken while static objects are built, which happens on the process's initial thread.
const DWORD kInitialThreadId = GetCurrentThreadId();

}  // namespace

struct TThread::Impl {
  detail::TUniqueThreadHandle thread;
};

void TThread::TImplDelete::operator()(Impl* impl) const noexcept {
  delete impl;  // joined or detached by then
}

std::unique_ptr<TThread::Impl, TThread::TImplDelete> TThread::StartSystemThread(TThread& self) {
  std::unique_ptr<Impl, TImplDelete> impl(new Impl);
  auto run = [](void* thread) __attribute__((stdcall))->unsigned {
    Body(*static_cast<TThread*>(thread));
    return 0;
  };
  const std::uintptr_t thread = _beginthreadex(nullptr, 0, run, &self, 0, nullptr);
  if (thread == 0) throw std::system_error(errno, std::generic_category(), "_beginthreadex");
  impl->thread.Reset(reinterpret_cast<HANDLE>(thread));
  return impl;
}

void TThread::JoinSystemThread() {
  WaitForSingleObject(FImpl->thread.Get(), INFINITE);
  FImpl->thread.Reset();
}

void TThread::DetachSystemThread() {
  FImpl->thread.Reset();
}

void TThread::NameThread(const UnicodeString& name) {
  // Windows 10 1607 and later: looked up rather than imported, so older systems still start us.
  using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto setDescription =
      reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (!setDescription || !FImpl->thread) return;
  const std::wstring wide(name.begin(), name.end());
  setDescription(FImpl->thread.Get(), wide.c_str());
}

bool IsMainThread() {
  return GetCurrentThreadId() == kInitialThreadId;
}

// Windows 10 1803 and later; older headers lack the name, older systems refuse the flag.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// The multimedia timer library is loaded only here, on systems without a high-resolution timer:
// importing it would cost every start-up its loading time.
void AskForOneMillisecondTimerPeriod() {
  HMODULE winmm = LoadLibraryW(L"winmm.dll");
  if (!winmm) return;
  using TimeBeginPeriod = UINT(WINAPI*)(UINT);
  const auto begin = reinterpret_cast<TimeBeginPeriod>(
      reinterpret_cast<void*>(GetProcAddress(winmm, "timeBeginPeriod")));
  if (begin) begin(1);  // kept for the process's life, as is the library
}

// The system call under Sleep, which takes its time in 100 ns units rather than whole
// milliseconds. Looked up, not imported: the executable imports only the documented DLLs.
using DelayExecution = LONG(NTAPI*)(BOOLEAN alertable, LARGE_INTEGER* interval);

DelayExecution LookUpDelayExecution() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");  // in every process
  return ntdll ? reinterpret_cast<DelayExecution>(
                     reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDelayExecution")))
               : nullptr;
}

// A thread's way of sleeping through most of a short pause: a high-resolution waitable timer
// or a relative delay of the thread itself, whichever its pauses find wakes it less late (where
// the system's timer period is coarse, a tried delay lasts that period). Where the system has no
// high-resolution timer, the whole process asks for a 1 ms timer period instead (15.6 ms by
// default) and only delays.
class TPauseSleeper {
 public:
  TPauseSleeper()
      : FTimer(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                      TIMER_ALL_ACCESS)) {
    if (!FTimer.Valid()) {
      static std::once_flag periodSet;
      std::call_once(periodSet, AskForOneMillisecondTimerPeriod);
    }
  }

  // Sleeps until `until` on the performance counter, or a little past it.
  void SleepUntil(const detail::TPerformanceClock& clock, std::int64_t until) {
    using TWay = detail::TSleepChoice::TWay;
    const TWay way = FTimer.Valid() ? FChoice.Next() : TWay::Delay;
    std::int64_t now = clock.Now();
    for (std::int64_t left = until - now; left > 0; left = until - now) {
      if (way == TWay::Timer) {
        WaitOnTimer(clock.HundredNsFromTicks(left));
      } else {
        Delay(clock.HundredNsFromTicks(left));
      }
      now = clock.Now();
    }
    if (FTimer.Valid()) FChoice.Observe(way, clock.NsFromTicks(now - until));
  }

 private:
  void WaitOnTimer(std::int64_t hundredNs) {
    LARGE_INTEGER due;
    due.QuadPart = -hundredNs;  // negative: relative to now
    if (SetWaitableTimer(FTimer.Get(), &due, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(FTimer.Get(), INFINITE);
    } else {
      Delay(hundredNs);
    }
  }

  static void Delay(std::int64_t hundredNs) {
    static const auto delay = LookUpDelayExecution();
    if (delay) {
      LARGE_INTEGER interval;
      interval.QuadPart = -hundredNs;  // negative: relative to now
      delay(FALSE, &interval);
    } else {
      ::Sleep(static_cast<DWORD>((hundredNs + 9'999) / 10'000));
    }
  }

  detail::TUniqueTimerHandle FTimer;
  detail::TSleepChoice FChoice;
};

}  // namespace

// However well the thread sleeps, the system wakes it some way past the time asked for, which
// on a 1 ms pause is several percent: the last stretch before the deadline is spun instead.
void TThread::Sleep(unsigned milliseconds) {
  if (milliseconds == 0) {
    ::Sleep(0);  // gives up the rest of the time slice, as the system's own Sleep(0) does
    return;
  }
  thread_local TPauseSleeper sleeper;
  thread_local detail::TSpinTail tail;
  const detail::TPerformanceClock clock;
  const std::int64_t start = clock.Now();
  const std::int64_t deadline = start + clock.TicksFromMs(milliseconds);
  const std::int64_t wakeAt = deadline - clock.TicksFromNs(tail.Ns());
  if (wakeAt > start) {
    sleeper.SleepUntil(clock, wakeAt);
    tail.Observe(clock.NsFromTicks(clock.Now() - wakeAt));
  }
  while (clock.Now() < deadline) YieldProcessor();
}

}  // namespace rtl
