// SPDX-License-Identifier: MIT
#include "rtl/Event.h"

#include <windows.h>

#include <string>
#include <system_error>
#include <utility>

#include "Kernel.h"

namespace rtl {
namespace {

TWaitResult FromWait(DWORD result, DWORD count, int& signalled) {
  if (result - WAIT_OBJECT_0 < count) {
    signalled = static_cast<int>(result - WAIT_OBJECT_0);
    return TWaitResult::Signaled;
  }
  return result == WAIT_TIMEOUT ? TWaitResult::Timeout : TWaitResult::Error;
}

// The first of `count` handles to be signalled.
TWaitResult WaitHandles(const HANDLE* handles, DWORD count, std::uint32_t timeoutMs,
                        int& signalled) {
  if (timeoutMs == INFINITE) {
    return FromWait(WaitForMultipleObjects(count, handles, FALSE, INFINITE), count, signalled);
  }
  // The system's time-outs follow its timer tick and may end a little early: a time-out is
  // only reported once the whole time has passed.
  const detail::TPerformanceClock clock;
  const std::int64_t end = clock.Now() + clock.TicksFromMs(timeoutMs);
  for (;;) {
    const std::int64_t left = end - clock.Now();
    const DWORD result =
        WaitForMultipleObjects(count, handles, FALSE, left > 0 ? clock.MsFromTicks(left) : 0);
    if (result != WAIT_TIMEOUT || left <= 0) return FromWait(result, count, signalled);
  }
}

}  // namespace

// A kernel event, manual reset; a named one in the session namespace.
struct TEvent::Impl {
  detail::TUniqueEventHandle handle;
};

TEvent::TEvent(TEventState initial) : FImpl(std::make_unique<Impl>()) {
  FImpl->handle.Reset(
      CreateEventW(nullptr, /*bManualReset=*/TRUE, initial == TEventState::Signaled, nullptr));
  if (!FImpl->handle)
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "CreateEventW");
}

TEvent::TEvent(std::unique_ptr<Impl> impl) : FImpl(std::move(impl)) {}

TEvent::~TEvent() = default;

std::unique_ptr<TEvent> TEvent::OpenNamed(std::u16string_view name, TEventState initial,
                                          bool& alreadyExisted) {
  alreadyExisted = false;
  // The system reads the name up to its first NUL: a name with one inside would be another name.
  if (name.find(u'\0') != std::u16string_view::npos) return nullptr;
  const std::wstring wide(name.begin(), name.end());
  // In the session namespace, with the default security: shared by the user's programs in this
  // session. A name held by another kind of object gives no handle (ERROR_INVALID_HANDLE).
  detail::TUniqueEventHandle handle(
      CreateEventW(nullptr, /*bManualReset=*/TRUE, initial == TEventState::Signaled, wide.c_str()));
  if (!handle) return nullptr;
  alreadyExisted = GetLastError() == ERROR_ALREADY_EXISTS;
  return std::unique_ptr<TEvent>(new TEvent(std::make_unique<Impl>(Impl{std::move(handle)})));
}

TWaitResult TEvent::WaitFor(std::uint32_t timeoutMs) {
  HANDLE handle = FImpl->handle.Get();
  int signalled = 0;
  return WaitHandles(&handle, 1, timeoutMs, signalled);
}

void TEvent::SetEvent() {
  ::SetEvent(FImpl->handle.Get());
}

void TEvent::ResetEvent() {
  ::ResetEvent(FImpl->handle.Get());
}

TWaitResult TEvent::WaitForEither(TEvent& first, TEvent& second, std::uint32_t timeoutMs,
                                  int& signalled) {
  const HANDLE handles[] = {first.FImpl->handle.Get(), second.FImpl->handle.Get()};
  return WaitHandles(handles, 2, timeoutMs, signalled);
}

}  // namespace rtl
