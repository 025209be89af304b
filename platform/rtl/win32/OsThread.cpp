#include "rtl/OsThread.h"

#include <windows.h>
// After <windows.h>, whose types it uses.
#include <process.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>

#include "PerformanceClock.h"

// Windows 10 1803 and later; older headers lack the name, older systems refuse the flag.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace rtl::os {
namespace {

// Taken while static objects are built, which happens on the process's initial thread.
const DWORD kInitialThreadId = GetCurrentThreadId();

struct StartArgs {
  NativeThread::Entry entry;
  void* arg;
};

unsigned __stdcall Trampoline(void* raw) {
  const StartArgs start = *static_cast<StartArgs*>(raw);
  delete static_cast<StartArgs*>(raw);
  start.entry(start.arg);
  return 0;
}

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

// A thread's own timer for short pauses. Where the system has no high-resolution timer, the
// whole process asks for a 1 ms timer period instead (15.6 ms by default) and pauses with Sleep.
class PauseTimer {
 public:
  PauseTimer()
      : FTimer(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                      TIMER_ALL_ACCESS)) {
    if (!FTimer) {
      static std::once_flag periodSet;
      std::call_once(periodSet, AskForOneMillisecondTimerPeriod);
    }
  }
  ~PauseTimer() {
    if (FTimer) CloseHandle(FTimer);
  }
  PauseTimer(const PauseTimer&) = delete;
  PauseTimer& operator=(const PauseTimer&) = delete;

  void Pause(std::int64_t hundredNs) {
    if (FTimer) {
      LARGE_INTEGER due;
      due.QuadPart = -hundredNs;  // negative: relative to now
      if (SetWaitableTimer(FTimer, &due, 0, nullptr, nullptr, FALSE)) {
        WaitForSingleObject(FTimer, INFINITE);
        return;
      }
    }
    Sleep(static_cast<DWORD>((hundredNs + 9'999) / 10'000));
  }

 private:
  HANDLE FTimer;
};

}  // namespace

struct NativeThread::Handle {
  HANDLE thread = nullptr;
};

NativeThread::NativeThread(Entry entry, void* arg) : FHandle(std::make_unique<Handle>()) {
  auto* start = new StartArgs{entry, arg};
  const std::uintptr_t thread = _beginthreadex(nullptr, 0, Trampoline, start, 0, nullptr);
  if (thread == 0) {
    const int error = errno;
    delete start;
    throw std::system_error(error, std::generic_category(), "_beginthreadex");
  }
  FHandle->thread = reinterpret_cast<HANDLE>(thread);
}

NativeThread::~NativeThread() = default;

void NativeThread::Join() {
  WaitForSingleObject(FHandle->thread, INFINITE);
  CloseHandle(FHandle->thread);
  FHandle->thread = nullptr;
}

void NativeThread::Detach() {
  CloseHandle(FHandle->thread);
  FHandle->thread = nullptr;
}

void NativeThread::SetName(std::u16string_view name) {
  // Windows 10 1607 and later: looked up rather than imported, so older systems still start us.
  using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto setDescription =
      reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (!setDescription || !FHandle->thread) return;
  const std::wstring wide(name.begin(), name.end());
  setDescription(FHandle->thread, wide.c_str());
}

struct UiWake::Handle {
  HANDLE event = CreateEventW(nullptr, /*manualReset=*/FALSE, /*initialState=*/FALSE, nullptr);
};

UiWake::UiWake() : FHandle(std::make_unique<Handle>()) {
  if (!FHandle->event)
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "CreateEventW");
}

UiWake::~UiWake() {
  CloseHandle(FHandle->event);
}

void UiWake::Signal() {
  SetEvent(FHandle->event);
}

void UiWake::Wait() {
  for (;;) {
    const DWORD woken =
        MsgWaitForMultipleObjects(1, &FHandle->event, FALSE, INFINITE, QS_SENDMESSAGE);
    if (woken != WAIT_OBJECT_0 + 1) return;  // signalled (or the wait failed: do not spin)
    // Peeking delivers the messages other threads sent; posted ones stay for the loop.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

void SleepAtLeast(unsigned milliseconds) {
  if (milliseconds == 0) {
    Sleep(0);  // gives up the rest of the time slice, as the system's own Sleep(0) does
    return;
  }
  thread_local PauseTimer timer;
  // A timer may fire a little early (its period is coarser than a millisecond on many systems):
  // what is left is waited out.
  const win32::PerformanceClock clock;
  const std::int64_t end = clock.Now() + clock.TicksFromMs(milliseconds);
  for (std::int64_t left = end - clock.Now(); left > 0; left = end - clock.Now()) {
    timer.Pause(clock.HundredNsFromTicks(left));
  }
}

bool IsInitialThread() {
  return GetCurrentThreadId() == kInitialThreadId;
}

}  // namespace rtl::os
