// SPDX-License-Identifier: MIT
#include "rtl/CallQueue.h"

#include <windows.h>

#include <system_error>

namespace rtl::detail {
namespace {

HANDLE CreateWake() {
  // Auto reset: one wake ends one sleep.
  HANDLE event = CreateEventW(nullptr, /*bManualReset=*/FALSE, /*bInitialState=*/FALSE, nullptr);
  if (!event)
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "CreateEventW");
  return event;
}

// Never closed, as the queue it wakes for is never destroyed.
HANDLE UiThreadWake() {
  static HANDLE wake = CreateWake();
  return wake;
}

}  // namespace

void WakeUiThread() {
  SetEvent(UiThreadWake());
}

void SleepUntilWoken() {
  HANDLE wake = UiThreadWake();
  for (;;) {
    const DWORD woken = MsgWaitForMultipleObjects(1, &wake, FALSE, INFINITE, QS_SENDMESSAGE);
    if (woken != WAIT_OBJECT_0 + 1) return;  // signalled (or the wait failed: do not spin)
    // Peeking delivers the messages other threads sent; posted ones stay for the loop.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace rtl::detail
