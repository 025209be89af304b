// SPDX-License-Identifier: MIT
#pragma once

// Owners of the window system's handles that the window layer makes.

#include <windows.h>

#include "rtl/UniqueHandle.h"

namespace ui::win32 {

// A window: destroying it destroys the child windows it still has.
struct WindowTraits {
  using Handle = HWND;
  static Handle Invalid() noexcept { return nullptr; }
  static void Close(Handle window) noexcept { DestroyWindow(window); }
};
using UniqueWindow = rtl::UniqueHandle<WindowTraits>;

// A font made for a form's controls: it must outlive every window it was given to.
struct FontTraits {
  using Handle = HFONT;
  static Handle Invalid() noexcept { return nullptr; }
  static void Close(Handle font) noexcept { DeleteObject(font); }
};
using UniqueFont = rtl::UniqueHandle<FontTraits>;

}  // namespace ui::win32
