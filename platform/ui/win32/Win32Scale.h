// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

namespace ui::win32 {

// Layout pixels are at 96 dpi; a window is placed in the pixels of the monitor it is on.
constexpr int kLayoutDpi = 96;

// The DPI a window is drawn at: its monitor's where the system says (Windows 10 1607 on), else
// the screen's.
int WindowDpi(HWND window);

inline int Scaled(int pixelsAt96, int dpi) {
  return MulDiv(pixelsAt96, dpi, kLayoutDpi);
}

// The outer size of a window whose client area is `client` pixels, with the frame drawn at `dpi`.
SIZE FrameSize(HWND window, SIZE client, int dpi);

}  // namespace ui::win32
