// SPDX-License-Identifier: MIT
#include <windows.h>
// After <windows.h>, whose types it uses.
#include <commctrl.h>

#include "Win32.h"
#include "Win32Accessibility.h"
#include "Win32Wake.h"
#include "ui/Backend.h"

namespace ui::backend {

void Initialize() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  win32::Win32Form::RegisterWindowClass();
  win32::InstallQueueWake();
}

// Windows matches a window to its Start-menu shortcut by the program's path: nothing to hand over.
void SetDesktopId(const std::string&) {}

std::unique_ptr<FormPeer> CreateForm(const FormShape& shape) {
  return std::make_unique<win32::Win32Form>(shape);
}

void Finalize() {
  win32::RemoveQueueWake();
  win32::Win32Form::UnregisterWindowClass();
  win32::EndAccessibility();
}

}  // namespace ui::backend
