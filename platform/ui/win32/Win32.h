// SPDX-License-Identifier: MIT
#pragma once

// What the Win32 half's sources share: the owners of the window system's handles, the text
// conversion, the scale, the guard around code run for a window procedure, and the halves of the
// application, the form and what every control (and a button) has. Nothing above the window
// layer includes it, but tests that drive the real windows.

#include <windows.h>

#include <array>
#include <exception>
#include <functional>
#include <string>

#include "rtl/UniqueHandle.h"
#include "ui/Application.h"

namespace ui {
namespace win32 {

// A window: destroying it destroys the child windows it still has.
struct TWindowTraits {
  using Handle = HWND;
  static Handle Invalid() noexcept { return nullptr; }
  static void Close(Handle window) noexcept { DestroyWindow(window); }
};
using TUniqueWindow = rtl::TUniqueHandle<TWindowTraits>;

// A font made for a form's controls: it must outlive every window it was given to.
struct TFontTraits {
  using Handle = HFONT;
  static Handle Invalid() noexcept { return nullptr; }
  static void Close(Handle font) noexcept { DeleteObject(font); }
};
using TUniqueFont = rtl::TUniqueHandle<TFontTraits>;

// A library loaded at run time.
struct TLibraryTraits {
  using Handle = HMODULE;
  static Handle Invalid() noexcept { return nullptr; }
  static void Close(Handle library) noexcept { FreeLibrary(library); }
};
using TUniqueLibrary = rtl::TUniqueHandle<TLibraryTraits>;

// A reference to a COM object, given back with Release.
template <class Interface>
struct TComTraits {
  using Handle = Interface*;
  static Handle Invalid() noexcept { return nullptr; }
  static void Close(Handle object) noexcept { object->Release(); }
};
template <class Interface>
using TUniqueCom = rtl::TUniqueHandle<TComTraits<Interface>>;

// wchar_t is UTF-16 on Windows too: the conversion is a copy, never a re-encoding.
inline std::wstring ToWide(const rtl::UnicodeString& text) {
  return std::wstring(text.begin(), text.end());
}

inline rtl::UnicodeString FromWide(const wchar_t* text, std::size_t length) {
  return rtl::UnicodeString(text, text + length);
}

// The whole text of a window, read in one go: a length asked for first can be out of date by the
// time the text is read, when another thread or process is adding to it.
std::wstring WindowText(HWND window);

// Layout pixels are at 96 dpi; a window is placed in the pixels of the monitor it is on.
constexpr int kLayoutDpi = 96;

inline int Scaled(int pixelsAt96, int dpi) {
  return MulDiv(pixelsAt96, dpi, kLayoutDpi);
}

// The DPI a window is drawn at: its monitor's where the system says (Windows 10 1607 on), else
// the screen's.
int WindowDpi(HWND window);
// The DPI of the screen as a whole, where no window tells which monitor.
int ScreenDpi();

// Runs code of ours on behalf of a window procedure. Nothing may unwind through the system's
// frames, so an exception is kept, the message loop is ended, and RunLoop() throws it.
void CallGuarded(const std::function<void()>& call) noexcept;

// Says messages to screen readers as they come, without taking the focus: live regions of no
// size, of which nothing is visible. A screen reader speaks a live region's text when the region
// reports a change. One per form; messages are said only while the form is shown and in the
// foreground.
class TAnnouncer {
 public:
  explicit TAnnouncer(HWND form) : FForm(form) {}
  ~TAnnouncer();
  TAnnouncer(const TAnnouncer&) = delete;
  TAnnouncer& operator=(const TAnnouncer&) = delete;

  void Say(const std::wstring& message);

 private:
  HWND FForm;
  // A screen reader reads the text after the change is reported, so messages in quick succession
  // (a press and the first lines of its run) take turns instead of overwriting each other.
  std::array<TUniqueWindow, 4> FRegions;
  std::array<bool, 4> FMarked{};
  std::size_t FNext = 0;
};

// Ends, on the UI thread, the system's accessibility services the announcers started.
void EndAccessibility();

}  // namespace win32

struct TApplication::Impl {
  // Registers the form's window class and installs the call queue's wake hook: a message posted
  // to a message-only window of the UI thread, whose window procedure runs the queue. A posted
  // window message is dispatched by every message loop, the system's own modal ones (moving or
  // sizing a window) included.
  Impl();
  // Removes the hook and destroys its window (after every form is gone).
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Runs the loop until Quit(), and throws what a guarded call threw there; returns at once if
  // Quit() came first.
  void RunLoop();
  void Quit();

  int loopDepth = 0;
  bool quitRequested = false;
  std::exception_ptr failure;  // the first a guarded call threw
};

// The top-level window of a form. All forms share one window class: they differ only in their
// controls, which every form makes for itself, so a class per form would add nothing but names.
// Closing the window hides it (the form lives on until the application destroys it); the main
// form's close ends the message loop.
struct TForm::Impl {
  static void RegisterWindowClass();
  static void UnregisterWindowClass();
  static bool IsFormWindow(HWND window);
  // The form behind a window, or null for any other window.
  static Impl* FromHandle(HWND window);
  // Enables or disables a control of a form. A control disabled while it has the focus leaves
  // the focus with the window itself, where a key changes nothing, and gets it back when it is
  // enabled again, unless the user has moved the focus meanwhile: a button that disables itself
  // while it works keeps the keyboard for the next press.
  static void EnableControl(HWND control, bool enabled);

  Impl(const TForm& form, const TFormProperties& properties);
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  HWND Handle() const { return window.Get(); }
  // Says a message to screen readers without moving the focus.
  void Announce(const std::wstring& message) { announcer->Say(message); }
  void ApplyFont();

  const TForm& owner;
  win32::TUniqueFont font;  // before the window, so it goes after the window it was given to
  win32::TUniqueWindow window;
  // The DPI the form and its controls are drawn at: the window's monitor's, from when the window
  // was made and whenever it moves to a monitor of another scale.
  int dpi = win32::kLayoutDpi;
  TFontSpec fontSpec;
  int colorIndex = COLOR_BTNFACE;
  int nextControlId;
  HWND lastFocus = nullptr;     // the control to give the focus back to when the window is active
  HWND focusHeldFor = nullptr;  // the disabled control whose focus the window holds
  std::unique_ptr<win32::TAnnouncer> announcer;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // `handle` is the form's window; the owner may have let go of it already, as it is destroyed.
  LRESULT OnMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
  void FocusControl();
  void HoldFocusFor(HWND control);
  void Rescale(int newDpi, const RECT& suggested);
};

// A control's window, a child of its form's, destroyed with the control (the form outlives its
// controls). It is made in its place, with the form's font.
struct TControl::Impl {
  Impl(const TControl& control, TForm::Impl& form, const wchar_t* className, DWORD style,
       DWORD exStyle);
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  HWND Handle() const { return handle.Get(); }
  // The control behind a window, or null for a window that is none of ours.
  static Impl* FromHandle(HWND window);

  // Places the control at its bounds (layout pixels) at its form's DPI: when it moves, and when
  // that changes.
  void Place() const;
  // A name for screen readers where nothing on screen labels the control: a label that is never
  // shown, just before the control in z-order, which is where the system looks for one.
  void SetLabel(const std::wstring& text);
  // Puts the label back just before the control, after the control has moved in z-order.
  void PlaceLabel() const;
  // Puts the control, its label just before it, right after `previous` in z-order (first when
  // null), unless they are there already, as they are when made in that order.
  void PlaceAfter(HWND previous) const;

  const TControl& owner;
  win32::TUniqueWindow handle;
  win32::TUniqueWindow label;
  // A control its own text names (a button) needs no label.
  bool namedByItsText = false;
};

// A push button. Its form hears the click (WM_COMMAND) and hands it on through Clicked().
struct TButton::Impl final : TControl::Impl {
  Impl(TButton& control, TForm::Impl& form);
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // The button behind a window, or null for any other window.
  static Impl* FromHandle(HWND window);
  void Clicked() const;

  TButton& button;
};

namespace win32 {

// For tests that drive the real windows: the window behind a control or a form.
inline HWND HandleOf(const TControl& control) {
  return control.Toolkit().Handle();
}

inline HWND HandleOf(const TForm& form) {
  return form.Toolkit().Handle();
}

}  // namespace win32
}  // namespace ui
