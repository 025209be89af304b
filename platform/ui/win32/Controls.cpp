// SPDX-License-Identifier: MIT
#include "Win32Controls.h"

#include "Win32Text.h"

namespace ui::win32 {
namespace {

constexpr wchar_t kButtonProperty[] = L"QuorlinButton";

}  // namespace

UnicodeString Win32Edit::Text() const {
  const std::wstring text = WindowText(Handle());
  return FromWide(text.data(), text.size());
}

void Win32Edit::SetText(const UnicodeString& text) {
  SetWindowTextW(Handle(), ToWide(text).c_str());
}

Win32Button::Win32Button(const ChildPlace& place) : FWindow(place, L"BUTTON", BS_PUSHBUTTON, 0) {
  SetPropW(Handle(), kButtonProperty, this);
}

Win32Button::~Win32Button() {
  RemovePropW(Handle(), kButtonProperty);
}

Win32Button* Win32Button::FromHandle(HWND window) {
  return static_cast<Win32Button*>(GetPropW(window, kButtonProperty));
}

void Win32Button::SetCaption(const UnicodeString& caption) {
  SetWindowTextW(Handle(), ToWide(caption).c_str());
}

void Win32Button::Click() {
  // A disabled button takes no press, as none reaches it from the mouse or the keyboard.
  if (Enabled()) SendMessageW(Handle(), BM_CLICK, 0, 0);
}

void Win32Button::Clicked() const {
  if (FOnClick) FOnClick();
}

}  // namespace ui::win32
