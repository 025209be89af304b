#pragma once

// For tests that drive the real windows (keys, focus): the window behind a control or a form.

#include "Win32Child.h"
#include "Win32Form.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace ui::win32 {

inline HWND HandleOf(const TControl& control) {
  return dynamic_cast<const WindowPeer&>(control.Peer()).Handle();
}

inline HWND HandleOf(const TForm& form) {
  return dynamic_cast<const Win32Form&>(form.Peer()).Handle();
}

}  // namespace ui::win32
