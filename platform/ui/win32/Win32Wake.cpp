// SPDX-License-Identifier: MIT
#include "Win32Wake.h"

#include <windows.h>

#include <atomic>
#include <system_error>

#include "Win32Loop.h"
#include "rtl/CallQueue.h"

namespace ui::win32 {
namespace {

constexpr wchar_t kClassName[] = L"QuorlinQueueWake";
constexpr UINT kWakeMessage = WM_APP + 1;

std::atomic<HWND> gWindow{nullptr};
// One wake on its way is enough: the queue is run as a whole when it arrives.
std::atomic<bool> gPosted{false};

// Called on whichever thread appended to the queue.
void Wake() {
  HWND window = gWindow.load();
  if (!window || gPosted.exchange(true)) return;
  // A full message queue refuses the post: the next append tries again.
  if (!PostMessageW(window, kWakeMessage, 0, 0)) gPosted.store(false);
}

LRESULT CALLBACK WakeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kWakeMessage) return DefWindowProcW(window, message, wParam, lParam);
  gPosted.store(false);  // before running: a call appended meanwhile posts again
  CallGuarded([] { rtl::CheckSynchronize(); });
  return 0;
}

}  // namespace

void InstallQueueWake() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WakeWindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);
  gPosted.store(false);
  rtl::SetWakeMainThread(&Wake);
}

void StartQueueWake() {
  if (gWindow.load()) return;
  HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  // Without it queued calls would never run: better no program than a silent one.
  if (!window) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "cannot create the call queue's message window");
  }
  gWindow.store(window);
  // An append that found no window has nothing on its way: it is in the queue by now.
  Wake();
}

void RemoveQueueWake() {
  rtl::SetWakeMainThread(nullptr);
  HWND window = gWindow.exchange(nullptr);
  if (window) DestroyWindow(window);
  UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
}

}  // namespace ui::win32
