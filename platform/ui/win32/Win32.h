// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>

#include "Win32Accessibility.h"
#include "Win32Child.h"
#include "Win32Scale.h"

namespace ui::win32 {

using rtl::UnicodeString;

// The top-level window of a form. All forms share one window class: they differ only in their
// controls, which every form makes for itself, so a class per form would add nothing but names.
// Closing the window hides it (the form lives on until the application destroys it) and tells
// the form.
class Win32Form final : public backend::FormPeer, public WindowPeer {
 public:
  static void RegisterWindowClass();
  static void UnregisterWindowClass();
  static bool IsFormWindow(HWND window);
  // The form behind a window, or null for any other window.
  static Win32Form* FromHandle(HWND window);
  // Enables or disables a control of a form. A control disabled while it has the focus leaves
  // the focus with the window itself, where a key changes nothing, and gets it back when it is
  // enabled again, unless the user has moved the focus meanwhile: a button that disables itself
  // while it works keeps the keyboard for the next press.
  static void EnableControl(HWND control, bool enabled);

  explicit Win32Form(const backend::FormShape& shape);
  ~Win32Form() override;
  Win32Form(const Win32Form&) = delete;
  Win32Form& operator=(const Win32Form&) = delete;
  HWND Handle() const override { return FWindow.Get(); }
  // The DPI the form and its controls are drawn at: the window's monitor's, from when the window
  // was made and whenever it moves to a monitor of another scale.
  int Dpi() const { return FDpi; }
  // Says a message to screen readers without moving the focus.
  void Announce(const std::wstring& message) { FAnnouncer->Say(message); }

  void SetColor(backend::SystemColor color) override;
  void SetFont(const backend::FontSpec& font) override;
  void SetTabOrder(const std::vector<backend::ControlPeer*>& order) override;
  void SetOwnsTaskbarButton(bool owns) override;
  void SetOnClose(std::function<void()> onClose) override { FOnClose = std::move(onClose); }
  void Show() override;
  void Hide() override { ShowWindow(Handle(), SW_HIDE); }
  void Close() override { SendMessageW(Handle(), WM_CLOSE, 0, 0); }
  bool Visible() const override { return IsWindowVisible(Handle()) != FALSE; }

  std::unique_ptr<backend::MemoPeer> CreateMemo(const backend::Bounds& bounds,
                                                const backend::MemoStyle& style) override;
  std::unique_ptr<backend::EditPeer> CreateEdit(const backend::Bounds& bounds) override;
  std::unique_ptr<backend::ButtonPeer> CreateButton(const backend::Bounds& bounds) override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // `window` is the form's window; the owner may have let go of it already, as it is destroyed.
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  ChildPlace NextPlace(const backend::Bounds& bounds);
  void FocusControl();
  void HoldFocusFor(HWND control);
  void ApplyFont();
  void Rescale(int dpi, const RECT& suggested);

  UniqueFont FFont;  // first, so it goes after the window it was given to
  UniqueWindow FWindow;
  int FDpi = kLayoutDpi;
  backend::FontSpec FFontSpec;
  int FColorIndex = COLOR_BTNFACE;
  int FNextControlId;
  HWND FLastFocus = nullptr;     // the control to give the focus back to when the window is active
  HWND FFocusHeldFor = nullptr;  // the disabled control whose focus the window holds
  std::function<void()> FOnClose;
  std::unique_ptr<Announcer> FAnnouncer;
};

}  // namespace ui::win32
