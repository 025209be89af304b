// SPDX-License-Identifier: MIT
// The start-up benchmark's baseline: the least a Windows program does to show a window of
// FrmMain's size (register a class, create the window, show it, paint it once), then answer
// messages until it is closed. When the program ends it writes two stamps, main entered and the
// window painted, to the file named by the first argument.
//
// Built a second time with BARE_WITH_PROGRAM_DLLS: the same window in a program that also loads
// what quorlin.exe loads from the system before its main() runs (common controls 6 through the
// program's manifest, and gdi32), which tells the cost of those from the cost of our code. And a
// third time with BARE_WITH_PROGRAM_CONTROLS as well: FrmMain's three controls and font made
// straight from the API, the peer of the idle program's memory. And a fourth time with
// BARE_WITH_PROGRAM_THREAD as well: a thread that waits from start to end, as the program's
// worker does while idle, which tells what a thread costs the system from what our code holds.

#include <windows.h>

#if defined(BARE_WITH_PROGRAM_THREAD) && !defined(BARE_WITH_PROGRAM_CONTROLS)
#define BARE_WITH_PROGRAM_CONTROLS
#endif
#if defined(BARE_WITH_PROGRAM_CONTROLS) && !defined(BARE_WITH_PROGRAM_DLLS)
#define BARE_WITH_PROGRAM_DLLS
#endif

#ifdef BARE_WITH_PROGRAM_DLLS
// After <windows.h>, whose types it uses.
#include <commctrl.h>
#endif

#ifdef BARE_WITH_PROGRAM_THREAD
#include <process.h>
#endif

#include <vector>

#include "StampFile.h"

namespace {

constexpr wchar_t kClassName[] = L"QuorlinBenchBareWindow";

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

#ifdef BARE_WITH_PROGRAM_CONTROLS
// FrmMain's controls at its places, in Tahoma 8 pt (11 px at 96 dpi).
void AddProgramControls(HWND window) {
  HFONT font =
      CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
  struct Child {
    const wchar_t* className;
    const wchar_t* text;
    DWORD style;
    DWORD exStyle;
    int left, top, width, height;
  };
  const Child children[] = {
      {L"EDIT", L"memMsg", ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, WS_EX_CLIENTEDGE, 8, 128,
       334, 193},
      {L"BUTTON", L"Count", BS_PUSHBUTTON, 0, 200, 40, 75, 25},
      {L"EDIT", L"100", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 24, 24, 121, 21},
  };
  for (const Child& c : children) {
    HWND child = CreateWindowExW(
        c.exStyle, c.className, c.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | c.style, c.left, c.top,
        c.width, c.height, window, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
}
#endif

#ifdef BARE_WITH_PROGRAM_THREAD
unsigned __stdcall WaitUntilSet(void* event) {
  WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::TClock::time_point> moments{bench::TClock::now()};
#ifdef BARE_WITH_PROGRAM_DLLS
  // Imported as the program imports it; user32 would load it anyway.
  auto* volatile imported = &GetStockObject;
  static_cast<void>(imported);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
#endif
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  if (!RegisterClassExW(&windowClass)) return 1;
  HWND window =
      CreateWindowExW(0, kClassName, L"BareWindow", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, 366, 364, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (!window) return 1;
#ifdef BARE_WITH_PROGRAM_CONTROLS
  AddProgramControls(window);
#endif
#ifdef BARE_WITH_PROGRAM_THREAD
  // Started as the program starts its worker.
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const auto waiting = _beginthreadex(nullptr, 0, WaitUntilSet, stop, 0, nullptr);
#endif
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  moments.push_back(bench::TClock::now());
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
#ifdef BARE_WITH_PROGRAM_THREAD
  SetEvent(stop);
  WaitForSingleObject(reinterpret_cast<HANDLE>(waiting), INFINITE);
  CloseHandle(reinterpret_cast<HANDLE>(waiting));
  CloseHandle(stop);
#endif
  if (argc > 1) bench::WriteStamps(argv[1], moments);
  return 0;
}
