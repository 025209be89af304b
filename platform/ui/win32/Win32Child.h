// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "Win32Handles.h"
#include "Win32Scale.h"
#include "ui/Backend.h"

namespace ui::win32 {

// Where a new control goes: its form, the form's font, its id among the form's controls, and its
// bounds in layout pixels with the DPI they are drawn at.
struct ChildPlace {
  HWND parent = nullptr;
  HFONT font = nullptr;
  int id = 0;
  backend::Bounds bounds;
  int dpi = kLayoutDpi;
};

// The whole text of a window, read in one go: a length asked for first can be out of date by the
// time the text is read, when another thread or process is adding to it.
std::wstring WindowText(HWND window);

// Every peer exposes the window behind it, for the form and for tests that drive it.
class WindowPeer {
 public:
  virtual ~WindowPeer() = default;
  virtual HWND Handle() const = 0;
};

// A control's window, destroyed with its peer (the form outlives its controls).
class ChildWindow {
 public:
  ChildWindow(const ChildPlace& place, const wchar_t* className, DWORD style, DWORD exStyle);
  ~ChildWindow();
  ChildWindow(const ChildWindow&) = delete;
  ChildWindow& operator=(const ChildWindow&) = delete;

  HWND Handle() const { return FHandle.Get(); }
  // The control behind a window, or null for a window that is none of ours.
  static ChildWindow* FromHandle(HWND window);

  // Bounds are in layout pixels; the control is placed at its form's DPI, and again by Place()
  // when that changes.
  void SetBounds(const backend::Bounds& bounds);
  void Place();

  // A name for screen readers where nothing on screen labels the control: a label that is never
  // shown, just before the control in z-order, which is where the system looks for one.
  void SetLabel(const std::wstring& text);
  // Puts the label back just before the control, after the control has moved in z-order.
  void PlaceLabel() const;
  // Puts the control, its label just before it, right after `previous` in z-order (first when
  // null), unless they are there already, as they are when made in that order.
  void PlaceAfter(HWND previous) const;
  void SetEnabled(bool enabled);
  bool Enabled() const { return IsWindowEnabled(Handle()) != FALSE; }

  // For styles a control reads only when it is made: a new window takes the old one's place in
  // the tab order, its id, bounds, font and state; `carryOver(from, to)` moves the content.
  void Recreate(DWORD style, DWORD exStyle, const std::function<void(HWND, HWND)>& carryOver);

 private:
  const wchar_t* FClassName;
  UniqueWindow FHandle;
  backend::Bounds FBounds;
  UniqueWindow FLabel;
};

}  // namespace ui::win32
