// SPDX-License-Identifier: MIT
#include "Win32Child.h"

#include <system_error>

#include "Win32.h"
#include "Win32Scale.h"

namespace ui::win32 {
namespace {

// Wraps one child control window: the constructor creates it at scaled bounds and stores the
// object's pointer in a window property, through which FromHandle() gets from a bare handle back
// to the object. FBounds stays in layout pixels, so Place() can work the rectangle out again
// whenever the form's DPI changes. The hidden label has to sit directly before the control in
// z-order, so the calls that reorder or replace the window finish with PlaceLabel().
constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr wchar_t kChildProperty[] = L"QuorlinChild";

UniqueWindow CreateChild(const wchar_t* className, DWORD style, DWORD exStyle, HWND parent, int id,
                         const RECT& rect) {
  UniqueWindow handle(CreateWindowExW(exStyle, className, L"", kChildStyle | style, rect.left,
                                      rect.top, rect.right - rect.left, rect.bottom - rect.top,
                                      parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                      GetModuleHandleW(nullptr), nullptr));
  if (!handle) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "cannot create a control window");
  }
  return handle;
}

// Edges are scaled, not sizes: controls that meet in the layout meet on the screen at any scale.
RECT ScaledRect(const backend::Bounds& bounds, int dpi) {
  // At 144 dpi a control with left 5 and width 5 spans 8 to 15, and a neighbour starting at 10
  // starts at 15. Scaling the width by itself would give 8 and overlap it by a pixel.
  return RECT{Scaled(bounds.left, dpi), Scaled(bounds.top, dpi),
              Scaled(bounds.left + bounds.width, dpi), Scaled(bounds.top + bounds.height, dpi)};
}

}  // namespace

std::wstring WindowText(HWND window) {
  std::wstring buffer(256, L'\0');
  for (;;) {
    const auto copied = static_cast<std::size_t>(
        SendMessageW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data())));
    // A full buffer may have cut the text short.
    if (copied + 1 < buffer.size()) {
      buffer.resize(copied);
      return buffer;
    }
    // The count returned leaves out the terminator, so 255 characters already fill the first 256
    // and are read again into 512.
    buffer.resize(buffer.size() * 2);
  }
}

// The class name is kept as a pointer, not copied, and Recreate() uses it again, so it must
// outlive the object.
ChildWindow::ChildWindow(const ChildPlace& place, const wchar_t* className, DWORD style,
                         DWORD exStyle)
    : FClassName(className),
      FHandle(CreateChild(className, style, exStyle, place.parent, place.id,
                          ScaledRect(place.bounds, place.dpi))),
      FBounds(place.bounds) {
  SetPropW(Handle(), kChildProperty, this);
  if (place.font) SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(place.font), FALSE);
}

ChildWindow::~ChildWindow() {
  // Runs before the members are destroyed, so messages sent while the window goes no longer find
  // this object.
  RemovePropW(Handle(), kChildProperty);
}

ChildWindow* ChildWindow::FromHandle(HWND window) {
  return static_cast<ChildWindow*>(GetPropW(window, kChildProperty));
}

void ChildWindow::SetBounds(const backend::Bounds& bounds) {
  FBounds = bounds;
  Place();
}

void ChildWindow::Place() {
  const Win32Form* form = Win32Form::FromHandle(GetParent(Handle()));
  const RECT rect = ScaledRect(FBounds, form ? form->Dpi() : WindowDpi(Handle()));
  SetWindowPos(Handle(), nullptr, rect.left, rect.top, rect.right - rect.left,
               rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ChildWindow::SetLabel(const std::wstring& text) {
  if (FLabel) {
    SetWindowTextW(FLabel.Get(), text.c_str());
    return;
  }
  FLabel.Reset(CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | SS_NOPREFIX, 0, 0, 0, 0,
                               GetParent(Handle()), nullptr, GetModuleHandleW(nullptr), nullptr));
  PlaceLabel();
}

void ChildWindow::PlaceLabel() const {
  if (!FLabel) return;
  HWND before = GetWindow(Handle(), GW_HWNDPREV);
  if (before == FLabel.Get()) return;
  SetWindowPos(FLabel.Get(), before ? before : HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void ChildWindow::PlaceAfter(HWND previous) const {
  HWND next =
      previous ? GetWindow(previous, GW_HWNDNEXT) : GetWindow(GetParent(Handle()), GW_CHILD);
  // The label may stand between `previous` and the control; that still counts as in place.
  if (next && next == FLabel.Get()) next = GetWindow(next, GW_HWNDNEXT);
  if (next != Handle()) {
    SetWindowPos(Handle(), previous ? previous : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  PlaceLabel();
}

void ChildWindow::SetEnabled(bool enabled) {
  Win32Form::EnableControl(Handle(), enabled);
}

void ChildWindow::Recreate(DWORD style, DWORD exStyle,
                           const std::function<void(HWND, HWND)>& carryOver) {
  HWND old = Handle();
  HWND parent = GetParent(old);
  RECT rect;
  GetWindowRect(old, &rect);
  // Screen coordinates become the parent's client coordinates, which a child is created with; they
  // are already in device pixels, so nothing is scaled again.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  UniqueWindow made = CreateChild(FClassName, style, exStyle, parent, GetDlgCtrlID(old), rect);
  HWND replacement = made.Get();
  SendMessageW(replacement, WM_SETFONT, static_cast<WPARAM>(SendMessageW(old, WM_GETFONT, 0, 0)),
               FALSE);
  EnableWindow(replacement, IsWindowEnabled(old));
  SetWindowPos(replacement, old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Both windows exist here and the old one is still the owned one: if this throws, only the
  // replacement is destroyed.
  carryOver(old, replacement);
  // Asked before the old window is destroyed, since it loses the focus then.
  const bool hadFocus = GetFocus() == old;
  RemovePropW(old, kChildProperty);
  SetPropW(replacement, kChildProperty, this);
  FHandle = std::move(made);  // destroys the old window
  PlaceLabel();
  if (hadFocus) SetFocus(replacement);
}

}  // namespace ui::win32
