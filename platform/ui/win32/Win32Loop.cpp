// SPDX-License-Identifier: MIT
#include "Win32Loop.h"

#include <windows.h>

#include <exception>
#include <utility>

#include "Win32.h"
#include "Win32Wake.h"
#include "ui/Backend.h"

namespace ui::win32 {
namespace {

int gLoopDepth = 0;
bool gQuitRequested = false;
std::exception_ptr gFailure;

// Tab, Enter and Space as in a dialog, for the form the message is meant for.
bool HandledAsDialogKey(MSG& msg) {
  if (!msg.hwnd) return false;
  HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  return root && Win32Form::IsFormWindow(root) && IsDialogMessageW(root, &msg);
}

}  // namespace

void CallGuarded(const std::function<void()>& call) noexcept {
  try {
    call();
  } catch (...) {
    if (!gFailure) gFailure = std::current_exception();
    backend::Quit();
  }
}

}  // namespace ui::win32

namespace ui::backend {

void RunLoop() {
  win32::StartQueueWake();
  if (!std::exchange(win32::gQuitRequested, false)) {
    ++win32::gLoopDepth;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (!win32::HandledAsDialogKey(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    --win32::gLoopDepth;
    win32::gQuitRequested = false;
  }
  if (win32::gFailure) std::rethrow_exception(std::exchange(win32::gFailure, nullptr));
}

void Quit() {
  win32::gQuitRequested = true;
  // Outside the loop a quit message would stay queued and end the next loop at once.
  if (win32::gLoopDepth > 0) PostQuitMessage(0);
}

}  // namespace ui::backend
