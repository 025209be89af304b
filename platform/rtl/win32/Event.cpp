// SPDX-License-Identifier: MIT
#include "rtl/EventImpl.h"

#include <windows.h>

#include <string>
#include <system_error>
#include <utility>

#include "Kernel.h"
#include "PerformanceClock.h"

namespace rtl::detail {
namespace {

class KernelEvent final : public EventImpl {
 public:
  explicit KernelEvent(UniqueEventHandle handle) : FHandle(std::move(handle)) {}

  TWaitResult Wait(std::uint32_t timeoutMs) override {
    HANDLE handle = FHandle.Get();
    int signalled = 0;
    return WaitHandles(&handle, 1, timeoutMs, signalled);
  }

  void Set() override { ::SetEvent(FHandle.Get()); }
  void Reset() override { ::ResetEvent(FHandle.Get()); }

  HANDLE Handle() const { return FHandle.Get(); }

  // The first of `count` handles to be signalled.
  static TWaitResult WaitHandles(const HANDLE* handles, DWORD count, std::uint32_t timeoutMs,
                                 int& signalled) {
    if (timeoutMs == INFINITE) {
      return FromWait(WaitForMultipleObjects(count, handles, FALSE, INFINITE), count, signalled);
    }
    // The system's time-outs follow its timer tick and may end a little early: a time-out is
    // only reported once the whole time has passed.
    const PerformanceClock clock;
    const std::int64_t end = clock.Now() + clock.TicksFromMs(timeoutMs);
    for (;;) {
      const std::int64_t left = end - clock.Now();
      const DWORD result =
          WaitForMultipleObjects(count, handles, FALSE, left > 0 ? clock.MsFromTicks(left) : 0);
      if (result != WAIT_TIMEOUT || left <= 0) return FromWait(result, count, signalled);
    }
  }

 private:
  static TWaitResult FromWait(DWORD result, DWORD count, int& signalled) {
    if (result - WAIT_OBJECT_0 < count) {
      signalled = static_cast<int>(result - WAIT_OBJECT_0);
      return TWaitResult::wrSignaled;
    }
    return result == WAIT_TIMEOUT ? TWaitResult::wrTimeout : TWaitResult::wrError;
  }

  UniqueEventHandle FHandle;
};

}  // namespace

TWaitResult WaitForEither(EventImpl& first, EventImpl& second, std::uint32_t timeoutMs,
                          int& signalled) {
  // Every event made on Windows is a KernelEvent.
  const HANDLE handles[] = {static_cast<KernelEvent&>(first).Handle(),
                            static_cast<KernelEvent&>(second).Handle()};
  return KernelEvent::WaitHandles(handles, 2, timeoutMs, signalled);
}

std::unique_ptr<EventImpl> CreateLocalEvent(TEventState initial) {
  UniqueEventHandle handle(
      CreateEventW(nullptr, /*bManualReset=*/TRUE, initial == TEventState::Signaled, nullptr));
  if (!handle)
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "CreateEventW");
  return std::make_unique<KernelEvent>(std::move(handle));
}

std::unique_ptr<EventImpl> OpenNamedEvent(std::u16string_view name, TEventState initial,
                                          bool& alreadyExisted) {
  alreadyExisted = false;
  // The system reads the name up to its first NUL: a name with one inside would be another name.
  if (name.find(u'\0') != std::u16string_view::npos) return nullptr;
  const std::wstring wide(name.begin(), name.end());
  // In the session namespace, with the default security: shared by the user's programs in this
  // session. A name held by another kind of object gives no handle (ERROR_INVALID_HANDLE).
  UniqueEventHandle handle(
      CreateEventW(nullptr, /*bManualReset=*/TRUE, initial == TEventState::Signaled, wide.c_str()));
  if (!handle) return nullptr;
  alreadyExisted = GetLastError() == ERROR_ALREADY_EXISTS;
  return std::make_unique<KernelEvent>(std::move(handle));
}

}  // namespace rtl::detail
