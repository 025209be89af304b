// SPDX-License-Identifier: MIT
#include "Win32.h"

#include <system_error>

#include "Win32Controls.h"
#include "Win32Loop.h"
#include "Win32Memo.h"
#include "Win32Text.h"

namespace ui::win32 {
namespace {

constexpr wchar_t kClassName[] = L"QuorlinForm";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;
// Clear of IDOK, IDCANCEL and the other ids the dialog keys send on their own.
constexpr int kFirstControlId = 100;

ATOM gClassAtom = 0;

HICON ProgramIcon(int metricX, int metricY) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                       GetSystemMetrics(metricX), GetSystemMetrics(metricY),
                                       LR_SHARED));
}

int ColorIndex(backend::SystemColor color) {
  switch (color) {
    case backend::SystemColor::ButtonFace:
      return COLOR_BTNFACE;
    case backend::SystemColor::Window:
      return COLOR_WINDOW;
    case backend::SystemColor::WindowText:
      return COLOR_WINDOWTEXT;
  }
  return COLOR_BTNFACE;
}

BOOL CALLBACK SetFontOf(HWND child, LPARAM font) {
  SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
  return TRUE;
}

BOOL CALLBACK PlaceChild(HWND child, LPARAM) {
  if (ChildWindow* control = ChildWindow::FromHandle(child)) control->Place();
  return TRUE;
}

}  // namespace

void Win32Form::RegisterWindowClass() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = ProgramIcon(SM_CXICON, SM_CYICON);
  windowClass.hIconSm = ProgramIcon(SM_CXSMICON, SM_CYSMICON);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  gClassAtom = RegisterClassExW(&windowClass);
  if (!gClassAtom) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "cannot register the form window class");
  }
}

void Win32Form::UnregisterWindowClass() {
  UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
  gClassAtom = 0;
}

bool Win32Form::IsFormWindow(HWND window) {
  return gClassAtom != 0 && GetClassLongPtrW(window, GCW_ATOM) == gClassAtom;
}

Win32Form* Win32Form::FromHandle(HWND window) {
  return window && IsFormWindow(window)
             ? reinterpret_cast<Win32Form*>(GetWindowLongPtrW(window, GWLP_USERDATA))
             : nullptr;
}

void Win32Form::EnableControl(HWND control, bool enabled) {
  Win32Form* form = FromHandle(GetParent(control));
  // Before the control is disabled: the system would leave no window with the focus.
  if (!enabled && form && GetFocus() == control) form->HoldFocusFor(control);
  const bool wasEnabled = IsWindowEnabled(control) != FALSE;
  EnableWindow(control, enabled);
  // A screen reader speaks only about the focus, which the disabled button no longer has.
  if (form && wasEnabled && !enabled && Win32Button::FromHandle(control))
    form->Announce(WindowText(control) + L" unavailable");
  // Only while the window is active: taking the focus would also take the activation from
  // another program. Activation gives it back otherwise.
  if (enabled && form && form->FFocusHeldFor == control && GetFocus() == form->Handle())
    form->FocusControl();
}

Win32Form::Win32Form(const backend::FormShape& shape) : FNextControlId(kFirstControlId) {
  // Placed where the system puts new windows; the layout gives only the size, made for the
  // screen's DPI, where a new window goes unless another monitor is asked for.
  const bool sized = shape.clientWidth > 0 && shape.clientHeight > 0;
  const SIZE client{shape.clientWidth, shape.clientHeight};
  const int screenDpi = ScreenDpi();
  const SIZE frame =
      sized ? FrameSize(kStyle, kExStyle, client, screenDpi) : SIZE{CW_USEDEFAULT, CW_USEDEFAULT};
  CreateWindowExW(kExStyle, kClassName, ToWide(shape.caption).c_str(), kStyle, CW_USEDEFAULT,
                  CW_USEDEFAULT, frame.cx, frame.cy, nullptr, nullptr, GetModuleHandleW(nullptr),
                  this);
  if (!Handle()) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "cannot create a form window");
  }
  FDpi = WindowDpi(Handle());
  // On a monitor of another scale: sized again for it.
  if (sized && FDpi != screenDpi) {
    const SIZE resized = FrameSize(kStyle, kExStyle, client, FDpi);
    SetWindowPos(Handle(), nullptr, 0, 0, resized.cx, resized.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  FAnnouncer = std::make_unique<Announcer>(Handle());
}

// The window goes while every member its messages reach is still there; the font after it.
Win32Form::~Win32Form() {
  FAnnouncer.reset();
  FWindow.Reset();
}

LRESULT CALLBACK Win32Form::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Win32Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->FWindow.Reset(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Win32Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    // Gone, whoever destroyed it (the system does when making it fails): nothing left to own.
    if (form && form->FWindow.Get() == window) static_cast<void>(form->FWindow.Release());
  }
  return form ? form->OnMessage(window, message, wParam, lParam)
              : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32Form::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      ShowWindow(window, SW_HIDE);
      if (FOnClose) CallGuarded(FOnClose);
      return 0;

    case WM_COMMAND: {
      auto* control = reinterpret_cast<HWND>(lParam);
      if (HIWORD(wParam) != BN_CLICKED || !control) break;
      // BM_CLICK from outside reaches a disabled button too; a disabled button is not pressed.
      Win32Button* button = Win32Button::FromHandle(control);
      if (button && GetParent(control) == window && IsWindowEnabled(control))
        CallGuarded([button] { button->Clicked(); });
      return 0;
    }

    case DM_GETDEFID: {
      // Enter presses the focused button, as Space does.
      HWND focus = GetFocus();
      if (focus && IsChild(window, focus) && Win32Button::FromHandle(focus))
        return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
      return 0;
    }

    case WM_DPICHANGED:
      // Moved to a monitor of another scale: the system suggests where the window goes.
      Rescale(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;

    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(window, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(FColorIndex));
      return 1;
    }

    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(window, focus)) FLastFocus = focus;
      } else if (!HIWORD(wParam)) {  // not while minimised
        FocusControl();
      }
      return 0;

    case WM_SETFOCUS:
      if (!FFocusHeldFor) FocusControl();
      return 0;

    case WM_KILLFOCUS:
      // The user moved the focus on to a control: the held focus is theirs to place now.
      if (wParam && IsChild(window, reinterpret_cast<HWND>(wParam))) FFocusHeldFor = nullptr;
      break;

    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The control whose focus the window holds, else the one that had the focus last, else the first
// in the tab order. A disabled one cannot take it: the window holds it for that control.
void Win32Form::FocusControl() {
  HWND target = FFocusHeldFor ? FFocusHeldFor : FLastFocus;
  if (!target || !IsWindow(target) || !IsChild(Handle(), target))
    target = GetNextDlgTabItem(Handle(), nullptr, FALSE);
  if (!target) return;
  if (!IsWindowEnabled(target)) return HoldFocusFor(target);
  FFocusHeldFor = nullptr;
  SetFocus(target);
}

void Win32Form::HoldFocusFor(HWND control) {
  FFocusHeldFor = control;
  if (GetFocus() != Handle()) SetFocus(Handle());
}

void Win32Form::SetColor(backend::SystemColor color) {
  FColorIndex = ColorIndex(color);
  InvalidateRect(Handle(), nullptr, TRUE);
}

void Win32Form::SetFont(const backend::FontSpec& font) {
  FFontSpec = font;
  ApplyFont();
}

void Win32Form::ApplyFont() {
  if (FFontSpec.name.empty()) return;
  // A negative height is the character height in pixels, a positive one the cell height.
  UniqueFont font(CreateFontW(Scaled(FFontSpec.height, FDpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                              FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                              DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                              ToWide(FFontSpec.name).c_str()));
  if (!font) return;
  EnumChildWindows(Handle(), SetFontOf, reinterpret_cast<LPARAM>(font.Get()));
  FFont = std::move(font);  // the old one is in no window any more
}

void Win32Form::Rescale(int dpi, const RECT& suggested) {
  FDpi = dpi;
  ApplyFont();
  EnumChildWindows(Handle(), PlaceChild, 0);
  SetWindowPos(Handle(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Form::SetTabOrder(const std::vector<backend::ControlPeer*>& order) {
  // Tab walks the controls in z-order.
  HWND previous = nullptr;
  for (backend::ControlPeer* peer : order) {
    HWND control = dynamic_cast<WindowPeer&>(*peer).Handle();
    if (ChildWindow* child = ChildWindow::FromHandle(control)) {
      child->PlaceAfter(previous);
    } else {
      SetWindowPos(control, previous ? previous : HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    previous = control;
  }
}

void Win32Form::SetOwnsTaskbarButton(bool owns) {
  auto exStyle = static_cast<DWORD>(GetWindowLongW(Handle(), GWL_EXSTYLE));
  exStyle = owns ? exStyle | WS_EX_APPWINDOW : exStyle & ~static_cast<DWORD>(WS_EX_APPWINDOW);
  SetWindowLongW(Handle(), GWL_EXSTYLE, static_cast<LONG>(exStyle));
}

void Win32Form::Show() {
  ShowWindow(Handle(), SW_SHOWNORMAL);
  UpdateWindow(Handle());
}

ChildPlace Win32Form::NextPlace(const backend::Bounds& bounds) {
  return ChildPlace{Handle(), FFont.Get(), FNextControlId++, bounds, FDpi};
}

std::unique_ptr<backend::MemoPeer> Win32Form::CreateMemo(const backend::Bounds& bounds,
                                                         const backend::MemoStyle& style) {
  return std::make_unique<Win32Memo>(NextPlace(bounds), style);
}

std::unique_ptr<backend::EditPeer> Win32Form::CreateEdit(const backend::Bounds& bounds) {
  return std::make_unique<Win32Edit>(NextPlace(bounds));
}

std::unique_ptr<backend::ButtonPeer> Win32Form::CreateButton(const backend::Bounds& bounds) {
  return std::make_unique<Win32Button>(NextPlace(bounds));
}

}  // namespace ui::win32
