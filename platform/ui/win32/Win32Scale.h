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

// The DPI of the screen as a whole, where no window tells which monitor.
int ScreenDpi();

// The outer size of a window of these styles whose client area is `client` layout pixels, with
// the window drawn at `dpi`.
SIZE FrameSize(DWORD style, DWORD exStyle, SIZE client, int dpi);

}  // namespace ui::win32
