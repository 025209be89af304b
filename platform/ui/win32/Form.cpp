// SPDX-License-Identifier: MIT
// The Win32 half of a form: its window, its focus and keys, its scale, and the live regions it
// speaks through.
#include <oleacc.h>

#include <system_error>

#include "Win32.h"

namespace ui {
namespace win32 {
namespace {

constexpr wchar_t kClassName[] = L"QuorlinForm";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;
// Clear of IDOK, IDCANCEL and the other ids the dialog keys send on their own.
constexpr int kFirstControlId = 100;

ATOM gClassAtom = 0;

// Functions of newer systems, looked up at run time: the program also runs where they are
// missing, and imports only what every supported system has.
template <class Function>
Function User32Function(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// The outer size of a window of these styles whose client area is `client` layout pixels, with
// the window drawn at `dpi`.
SIZE FrameSize(DWORD style, DWORD exStyle, SIZE client, int dpi) {
  static const auto adjustForDpi =
      User32Function<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
  RECT frame{0, 0, Scaled(client.cx, dpi), Scaled(client.cy, dpi)};
  if (!adjustForDpi || !adjustForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi)))
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

HICON ProgramIcon(int metricX, int metricY) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                       GetSystemMetrics(metricX), GetSystemMetrics(metricY),
                                       LR_SHARED));
}

int ColorIndex(TSystemColor color) {
  switch (color) {
    case TSystemColor::ButtonFace:
      return COLOR_BTNFACE;
    case TSystemColor::Window:
      return COLOR_WINDOW;
    case TSystemColor::WindowText:
      return COLOR_WINDOWTEXT;
  }
  return COLOR_BTNFACE;
}

BOOL CALLBACK SetFontOf(HWND child, LPARAM font) {
  SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
  return TRUE;
}

BOOL CALLBACK PlaceChild(HWND child, LPARAM) {
  if (const TControl::Impl* control = TControl::Impl::FromHandle(child)) control->Place();
  return TRUE;
}

constexpr CLSID kAccPropServicesClass = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr IID kAccPropServicesInterface = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
// UI Automation's LiveSetting, and its value Polite: spoken once the reader has finished.
constexpr MSAAPROPID kLiveSetting = {
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr LONG kPolite = 1;

// COM started on this thread, ended with the CoUninitialize found beside CoInitializeEx.
struct TComApartmentTraits {
  using Handle = void(WINAPI*)();
  static Handle Invalid() noexcept { return nullptr; }
  static void Close(Handle coUninitialize) noexcept { coUninitialize(); }
};

// The annotation service that marks a window as a live region. COM is loaded only when the first
// message is said, not at every start-up, and only on the UI thread. Where it is missing, the
// changes are still reported, for screen readers that need no mark. Its members go in the
// reverse order: the service, then COM, then the library.
struct TServices {
  bool tried = false;
  TUniqueLibrary ole32;
  rtl::TUniqueHandle<TComApartmentTraits> apartment;
  TUniqueCom<IAccPropServices> props;
};
TServices gServices;

template <class Function>
Function Ole32Function(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(gServices.ole32.Get(), name)));
}

IAccPropServices* PropServices() {
  if (gServices.tried) return gServices.props.Get();
  gServices.tried = true;
  gServices.ole32.Reset(LoadLibraryW(L"ole32.dll"));
  if (!gServices.ole32) return nullptr;
  const auto coInitializeEx = Ole32Function<HRESULT(WINAPI*)(void*, DWORD)>("CoInitializeEx");
  const auto coUninitialize = Ole32Function<void(WINAPI*)()>("CoUninitialize");
  const auto coCreateInstance =
      Ole32Function<HRESULT(WINAPI*)(REFCLSID, IUnknown*, DWORD, REFIID, void**)>(
          "CoCreateInstance");
  if (!coInitializeEx || !coUninitialize || !coCreateInstance) return nullptr;
  // S_FALSE (already started on this thread) also needs its CoUninitialize.
  if (SUCCEEDED(coInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
    gServices.apartment.Reset(coUninitialize);
  void* props = nullptr;
  if (SUCCEEDED(coCreateInstance(kAccPropServicesClass, nullptr, CLSCTX_INPROC_SERVER,
                                 kAccPropServicesInterface, &props))) {
    gServices.props.Reset(static_cast<IAccPropServices*>(props));
  }
  return gServices.props.Get();
}

TUniqueWindow CreateRegion(HWND form) {
  return TUniqueWindow(CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 0, 0,
                                       0, 0, form, nullptr, GetModuleHandleW(nullptr), nullptr));
}

}  // namespace

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int found = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return found > 0 ? found : kLayoutDpi;
}

int WindowDpi(HWND window) {
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  const int dpi = getDpiForWindow ? static_cast<int>(getDpiForWindow(window)) : 0;
  return dpi > 0 ? dpi : ScreenDpi();
}

TAnnouncer::~TAnnouncer() {
  // Unmarked first: the regions' owners destroy them after this.
  for (std::size_t i = 0; i < FRegions.size(); ++i) {
    if (FMarked[i] && gServices.props)
      gServices.props.Get()->ClearHwndProps(FRegions[i].Get(), static_cast<DWORD>(OBJID_CLIENT),
                                            CHILDID_SELF, &kLiveSetting, 1);
  }
}

void TAnnouncer::Say(const std::wstring& message) {
  // A window in the background keeps its news to its log: a screen reader would read it out
  // among the active window's.
  if (!IsWindowVisible(FForm) || GetForegroundWindow() != FForm) return;
  const std::size_t turn = FNext;
  FNext = (FNext + 1) % FRegions.size();
  // Each made when first needed, which is once the form is shown: none is on the way to its
  // first frame.
  if (!FRegions[turn]) FRegions[turn] = CreateRegion(FForm);
  HWND region = FRegions[turn].Get();
  if (!region) return;
  if (!FMarked[turn]) {
    FMarked[turn] = true;
    if (IAccPropServices* props = PropServices()) {
      VARIANT polite{};
      polite.vt = VT_I4;
      polite.lVal = kPolite;
      props->SetHwndProp(region, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kLiveSetting,
                         polite);
    }
  }
  SetWindowTextW(region, message.c_str());
  NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, region, OBJID_CLIENT, CHILDID_SELF);
}

void EndAccessibility() {
  gServices.props.Reset();
  gServices.apartment.Reset();
  gServices.ole32.Reset();
  gServices.tried = false;
}

}  // namespace win32

void TForm::Impl::RegisterWindowClass() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = win32::ProgramIcon(SM_CXICON, SM_CYICON);
  windowClass.hIconSm = win32::ProgramIcon(SM_CXSMICON, SM_CYSMICON);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = win32::kClassName;
  win32::gClassAtom = RegisterClassExW(&windowClass);
  if (!win32::gClassAtom) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "cannot register the form window class");
  }
}

void TForm::Impl::UnregisterWindowClass() {
  UnregisterClassW(win32::kClassName, GetModuleHandleW(nullptr));
  win32::gClassAtom = 0;
}

bool TForm::Impl::IsFormWindow(HWND window) {
  return win32::gClassAtom != 0 && GetClassLongPtrW(window, GCW_ATOM) == win32::gClassAtom;
}

TForm::Impl* TForm::Impl::FromHandle(HWND window) {
  return window && IsFormWindow(window)
             ? reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA))
             : nullptr;
}

void TForm::Impl::EnableControl(HWND control, bool enabled) {
  Impl* form = FromHandle(GetParent(control));
  // Before the control is disabled: the system would leave no window with the focus.
  if (!enabled && form && GetFocus() == control) form->HoldFocusFor(control);
  const bool wasEnabled = IsWindowEnabled(control) != FALSE;
  EnableWindow(control, enabled);
  // A screen reader speaks only about the focus, which the disabled button no longer has.
  if (form && wasEnabled && !enabled && TButton::Impl::FromHandle(control))
    form->Announce(win32::WindowText(control) + L" unavailable");
  // Only while the window is active: taking the focus would also take the activation from
  // another program. Activation gives it back otherwise.
  if (enabled && form && form->focusHeldFor == control && GetFocus() == form->Handle())
    form->FocusControl();
}

TForm::Impl::Impl(const TForm& form, const TFormProperties& properties)
    : owner(form), nextControlId(win32::kFirstControlId) {
  // Placed where the system puts new windows; the layout gives only the size, made for the
  // screen's DPI, where a new window goes unless another monitor is asked for.
  const bool sized = properties.clientWidth > 0 && properties.clientHeight > 0;
  const SIZE client{properties.clientWidth, properties.clientHeight};
  const int screenDpi = win32::ScreenDpi();
  const SIZE frame = sized ? win32::FrameSize(win32::kStyle, win32::kExStyle, client, screenDpi)
                           : SIZE{CW_USEDEFAULT, CW_USEDEFAULT};
  CreateWindowExW(win32::kExStyle, win32::kClassName, win32::ToWide(properties.caption).c_str(),
                  win32::kStyle, CW_USEDEFAULT, CW_USEDEFAULT, frame.cx, frame.cy, nullptr, nullptr,
                  GetModuleHandleW(nullptr), this);
  if (!Handle()) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "cannot create a form window");
  }
  dpi = win32::WindowDpi(Handle());
  // On a monitor of another scale: sized again for it.
  if (sized && dpi != screenDpi) {
    const SIZE resized = win32::FrameSize(win32::kStyle, win32::kExStyle, client, dpi);
    SetWindowPos(Handle(), nullptr, 0, 0, resized.cx, resized.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  announcer = std::make_unique<win32::TAnnouncer>(Handle());
}

// The window goes while every member its messages reach is still there; the font after it.
TForm::Impl::~Impl() {
  announcer.reset();
  window.Reset();
}

LRESULT CALLBACK TForm::Impl::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Impl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->window.Reset(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    // Gone, whoever destroyed it (the system does when making it fails): nothing left to own.
    if (form && form->window.Get() == window) static_cast<void>(form->window.Release());
  }
  return form ? form->OnMessage(window, message, wParam, lParam)
              : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TForm::Impl::OnMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      ShowWindow(handle, SW_HIDE);
      if (Application->MainForm() == &owner) Application->Toolkit().Quit();
      return 0;

    case WM_COMMAND: {
      auto* control = reinterpret_cast<HWND>(lParam);
      if (HIWORD(wParam) != BN_CLICKED || !control) break;
      // BM_CLICK from outside reaches a disabled button too; a disabled button is not pressed.
      const TButton::Impl* button = TButton::Impl::FromHandle(control);
      if (button && GetParent(control) == handle && IsWindowEnabled(control))
        win32::CallGuarded([button] { button->Clicked(); });
      return 0;
    }

    case DM_GETDEFID: {
      // Enter presses the focused button, as Space does.
      HWND focus = GetFocus();
      if (focus && IsChild(handle, focus) && TButton::Impl::FromHandle(focus))
        return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
      return 0;
    }

    case WM_DPICHANGED:
      // Moved to a monitor of another scale: the system suggests where the window goes.
      Rescale(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;

    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(handle, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(colorIndex));
      return 1;
    }

    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(handle, focus)) lastFocus = focus;
      } else if (!HIWORD(wParam)) {  // not while minimised
        FocusControl();
      }
      return 0;

    case WM_SETFOCUS:
      if (!focusHeldFor) FocusControl();
      return 0;

    case WM_KILLFOCUS:
      // The user moved the focus on to a control: the held focus is theirs to place now.
      if (wParam && IsChild(handle, reinterpret_cast<HWND>(wParam))) focusHeldFor = nullptr;
      break;

    default:
      break;
  }
  return DefWindowProcW(handle, message, wParam, lParam);
}

// The control whose focus the window holds, else the one that had the focus last, else the first
// in the tab order. A disabled one cannot take it: the window holds it for that control.
void TForm::Impl::FocusControl() {
  HWND target = focusHeldFor ? focusHeldFor : lastFocus;
  if (!target || !IsWindow(target) || !IsChild(Handle(), target))
    target = GetNextDlgTabItem(Handle(), nullptr, FALSE);
  if (!target) return;
  if (!IsWindowEnabled(target)) return HoldFocusFor(target);
  focusHeldFor = nullptr;
  SetFocus(target);
}

void TForm::Impl::HoldFocusFor(HWND control) {
  focusHeldFor = control;
  if (GetFocus() != Handle()) SetFocus(Handle());
}

void TForm::Impl::ApplyFont() {
  if (fontSpec.name.empty()) return;
  // A negative height is the character height in pixels, a positive one the cell height.
  win32::TUniqueFont made(
      CreateFontW(win32::Scaled(fontSpec.height, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                  DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                  DEFAULT_PITCH | FF_DONTCARE, win32::ToWide(fontSpec.name).c_str()));
  if (!made) return;
  EnumChildWindows(Handle(), win32::SetFontOf, reinterpret_cast<LPARAM>(made.Get()));
  font = std::move(made);  // the old one is in no window any more
}

void TForm::Impl::Rescale(int newDpi, const RECT& suggested) {
  dpi = newDpi;
  ApplyFont();
  EnumChildWindows(Handle(), win32::PlaceChild, 0);
  SetWindowPos(Handle(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::MakeWindow() {
  FImpl.Make(*this, FProperties);
}

void TForm::SetColor(TSystemColor color) {
  FImpl->colorIndex = win32::ColorIndex(color);
  InvalidateRect(FImpl->Handle(), nullptr, TRUE);
}

void TForm::SetFont(const TFontSpec& font) {
  FImpl->fontSpec = font;
  FImpl->ApplyFont();
}

void TForm::SetTabOrder(const std::vector<TControl*>& order) {
  // Tab walks the controls in z-order.
  HWND previous = nullptr;
  for (const TControl* control : order) {
    control->Toolkit().PlaceAfter(previous);
    previous = control->Toolkit().Handle();
  }
}

void TForm::SetOwnsTaskbarButton(bool owns) {
  HWND window = FImpl->Handle();
  auto exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
  exStyle = owns ? exStyle | WS_EX_APPWINDOW : exStyle & ~static_cast<DWORD>(WS_EX_APPWINDOW);
  SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(exStyle));
}

void TForm::Show() {
  ShowWindow(FImpl->Handle(), SW_SHOWNORMAL);
  UpdateWindow(FImpl->Handle());
}

void TForm::Hide() {
  ShowWindow(FImpl->Handle(), SW_HIDE);
}

void TForm::Close() {
  SendMessageW(FImpl->Handle(), WM_CLOSE, 0, 0);
}

bool TForm::Visible() const {
  return IsWindowVisible(FImpl->Handle()) != FALSE;
}

}  // namespace ui
