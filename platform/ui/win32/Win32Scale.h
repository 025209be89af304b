#pragma once

#include <windows.h>

namespace ui::win32 {

// Layout pixels are at 96 dpi; windows are placed in the screen's pixels.
int ScreenDpi();

inline int Scaled(int pixelsAt96) {
  return MulDiv(pixelsAt96, ScreenDpi(), 96);
}

}  // namespace ui::win32
