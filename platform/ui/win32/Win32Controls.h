// SPDX-License-Identifier: MIT
#pragma once

#include "Win32Child.h"
#include "Win32Text.h"

namespace ui::win32 {

using rtl::UnicodeString;

// A single-line EDIT control.
class Win32Edit final : public backend::EditPeer, public WindowPeer {
 public:
  explicit Win32Edit(const ChildPlace& place)
      : FWindow(place, L"EDIT", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE) {}
  HWND Handle() const override { return FWindow.Handle(); }

  void SetBounds(const backend::Bounds& bounds) override { FWindow.SetBounds(bounds); }
  void SetEnabled(bool enabled) override { FWindow.SetEnabled(enabled); }
  bool Enabled() const override { return FWindow.Enabled(); }
  void SetAccessibleName(const UnicodeString& name) override { FWindow.SetLabel(ToWide(name)); }
  UnicodeString Text() const override;
  void SetText(const UnicodeString& text) override;

 private:
  ChildWindow FWindow;
};

// A push button. Its form hears the click (WM_COMMAND) and hands it on through Clicked().
class Win32Button final : public backend::ButtonPeer, public WindowPeer {
 public:
  explicit Win32Button(const ChildPlace& place);
  ~Win32Button() override;
  Win32Button(const Win32Button&) = delete;
  Win32Button& operator=(const Win32Button&) = delete;
  HWND Handle() const override { return FWindow.Handle(); }
  // The button peer behind a window, or null for any other window.
  static Win32Button* FromHandle(HWND window);

  void SetBounds(const backend::Bounds& bounds) override { FWindow.SetBounds(bounds); }
  void SetEnabled(bool enabled) override { FWindow.SetEnabled(enabled); }
  bool Enabled() const override { return FWindow.Enabled(); }
  void SetCaption(const UnicodeString& caption) override;
  void SetOnClick(std::function<void()> onClick) override { FOnClick = std::move(onClick); }
  void Click() override;
  void Clicked() const;

 private:
  ChildWindow FWindow;
  std::function<void()> FOnClick;
};

}  // namespace ui::win32
