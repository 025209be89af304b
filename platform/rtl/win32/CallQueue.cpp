// SPDX-License-Identifier: MIT
#include "rtl/UiThreadWake.h"

#include <windows.h>

#include <system_error>

#include "Kernel.h"

namespace rtl::detail {

struct UiThreadWake::Handle {
  detail::UniqueEventHandle event{
      CreateEventW(nullptr, /*bManualReset=*/FALSE, /*bInitialState=*/FALSE, nullptr)};
};

UiThreadWake::UiThreadWake() : FHandle(std::make_unique<Handle>()) {
  if (!FHandle->event)
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "CreateEventW");
}

UiThreadWake::~UiThreadWake() = default;

void UiThreadWake::Signal() {
  SetEvent(FHandle->event.Get());
}

void UiThreadWake::Wait() {
  for (;;) {
    HANDLE event = FHandle->event.Get();
    const DWORD woken = MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_SENDMESSAGE);
    if (woken != WAIT_OBJECT_0 + 1) return;  // signalled (or the wait failed: do not spin)
    // Peeking delivers the messages other threads sent; posted ones stay for the loop.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace rtl::detail
