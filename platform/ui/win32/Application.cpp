// SPDX-License-Identifier: MIT
// The Win32 half of the application: the message loop with the dialog keys, the call queue's
// wake window, and the guard that keeps exceptions out of the system's frames.
#include <windows.h>
// After <windows.h>, whose types it uses.
#include <commctrl.h>

#include <atomic>
#include <system_error>
#include <utility>

#include "Win32.h"
#include "rtl/CallQueue.h"

namespace ui {
namespace win32 {
namespace {

constexpr wchar_t kWakeClassName[] = L"QuorlinQueueWake";
constexpr UINT kWakeMessage = WM_APP + 1;

std::atomic<HWND> gWakeWindow{nullptr};
// One wake on its way is enough: the queue is run as a whole when it arrives.
std::atomic<bool> gWakePosted{false};

// Called on whichever thread appended to the queue.
void Wake() {
  HWND window = gWakeWindow.load();
  if (!window || gWakePosted.exchange(true)) return;
  // A full message queue refuses the post: the next append tries again.
  if (!PostMessageW(window, kWakeMessage, 0, 0)) gWakePosted.store(false);
}

LRESULT CALLBACK WakeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kWakeMessage) return DefWindowProcW(window, message, wParam, lParam);
  gWakePosted.store(false);  // before running: a call appended meanwhile posts again
  CallGuarded([] { rtl::CheckSynchronize(); });
  return 0;
}

// Makes the wake window, unless it is there, and wakes it for whatever was queued before. The
// message loop calls it as it starts: no queued call could run sooner, and the first window's
// first frame does not wait for it.
void StartQueueWake() {
  if (gWakeWindow.load()) return;
  HWND window = CreateWindowExW(0, kWakeClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  // Without it queued calls would never run: better no program than a silent one.
  if (!window) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "cannot create the call queue's message window");
  }
  gWakeWindow.store(window);
  // An append that found no window has nothing on its way: it is in the queue by now.
  Wake();
}

// Tab, Enter and Space as in a dialog, for the form the message is meant for.
bool HandledAsDialogKey(MSG& msg) {
  if (!msg.hwnd) return false;
  HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  return root && TForm::Impl::IsFormWindow(root) && IsDialogMessageW(root, &msg);
}

}  // namespace

void CallGuarded(const std::function<void()>& call) noexcept {
  try {
    call();
  } catch (...) {
    TApplication::Impl& application = Application->Toolkit();
    if (!application.failure) application.failure = std::current_exception();
    application.Quit();
  }
}

}  // namespace win32

TApplication::Impl::Impl() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  TForm::Impl::RegisterWindowClass();
  WNDCLASSEXW wakeClass{};
  wakeClass.cbSize = sizeof wakeClass;
  wakeClass.lpfnWndProc = win32::WakeWindowProc;
  wakeClass.hInstance = GetModuleHandleW(nullptr);
  wakeClass.lpszClassName = win32::kWakeClassName;
  RegisterClassExW(&wakeClass);
  win32::gWakePosted.store(false);
  rtl::SetWakeMainThread(&win32::Wake);
}

TApplication::Impl::~Impl() {
  rtl::SetWakeMainThread(nullptr);
  HWND window = win32::gWakeWindow.exchange(nullptr);
  if (window) DestroyWindow(window);
  UnregisterClassW(win32::kWakeClassName, GetModuleHandleW(nullptr));
  TForm::Impl::UnregisterWindowClass();
  win32::EndAccessibility();
}

void TApplication::Impl::RunLoop() {
  win32::StartQueueWake();
  if (!std::exchange(quitRequested, false)) {
    ++loopDepth;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (!win32::HandledAsDialogKey(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    --loopDepth;
    quitRequested = false;
  }
  if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
}

void TApplication::Impl::Quit() {
  quitRequested = true;
  // Outside the loop a quit message would stay queued and end the next loop at once.
  if (loopDepth > 0) PostQuitMessage(0);
}

// Windows matches a window to its Start-menu shortcut by the program's path: the desktop ID has
// nothing to tell it.
void TApplication::Initialize() {
  if (!FImpl) FImpl.Make();
}

void TApplication::Run() {
  if (!FMainForm) return;
  FMainForm->Show();
  FImpl->RunLoop();
}

}  // namespace ui
