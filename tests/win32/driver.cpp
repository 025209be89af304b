#include "driver.h"

namespace driver {
namespace {

// A program that stops answering fails the step instead of hanging the test.
constexpr UINT kSendBoundMs = 10'000;

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendBoundMs,
                           &result)) {
    return -1;
  }
  return static_cast<LRESULT>(result);
}

// One WM_GETTEXT into a buffer grown until the text fits: a length asked for first would be out
// of date as soon as the program adds a line.
bool ReadText(HWND window, std::wstring& text) {
  std::wstring buffer(1024, L'\0');
  for (;;) {
    const LRESULT copied =
        Send(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    if (copied < 0) return false;
    if (static_cast<std::size_t>(copied) + 1 < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(copied));
      text = std::move(buffer);
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

Lines SplitLines(const std::wstring& text) {
  Lines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

bool ClassIs(HWND window, const wchar_t* expected) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return _wcsicmp(name, expected) == 0;
}

HWND MainWindowOf(DWORD processId) {
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, nullptr, L"FrmMain")) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == processId) return window;
  }
  return nullptr;
}

// The copy this build made, unless QUORLIN_EXE in the environment names another (an installed
// or unpacked one).
std::wstring ProgramPath() {
  if (const wchar_t* other = _wgetenv(L"QUORLIN_EXE"); other && *other) return other;
  const std::string path = QUORLIN_EXE;
  return std::wstring(path.begin(), path.end());
}

std::chrono::milliseconds Milliseconds(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return std::chrono::milliseconds(value.QuadPart / 10'000);  // from 100 ns units
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(2);
  }
  return true;
}

std::chrono::milliseconds SystemTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return Milliseconds(now);
}

std::unique_ptr<ProgramWindow> ProgramWindow::Start(std::string& error) {
  std::wstring path = ProgramPath();
  std::wstring command = L"\"" + path + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    error = "cannot start quorlin.exe, error " + std::to_string(GetLastError());
    return nullptr;
  }
  std::unique_ptr<ProgramWindow> program(new ProgramWindow(process));
  if (!program->FindWindows(error)) return nullptr;
  return program;
}

bool ProgramWindow::FindWindows(std::string& error) {
  // The window is shown before the program first waits for input.
  WaitForInputIdle(FProcess.hProcess, 30'000);
  if (!WaitUntil([&] { return !Running() || (FWindow = MainWindowOf(FProcess.dwProcessId)); })) {
    error = "no window FrmMain";
    return false;
  }
  if (!FWindow) {
    error = "the program ended before it showed its window";
    return false;
  }
  for (HWND child = GetWindow(FWindow, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (ClassIs(child, L"Button")) {
      FButton = child;
    } else if (ClassIs(child, L"Edit")) {
      (GetWindowLongW(child, GWL_STYLE) & ES_MULTILINE ? FMemo : FEdit) = child;
    }
  }
  if (!FMemo || !FEdit || !FButton) {
    error = "the window lacks the log, the number box or the button";
    return false;
  }
  return true;
}

ProgramWindow::~ProgramWindow() {
  if (Running()) {
    TerminateProcess(FProcess.hProcess, 99);
    WaitForSingleObject(FProcess.hProcess, 10'000);
  }
  CloseHandle(FProcess.hThread);
  CloseHandle(FProcess.hProcess);
}

Lines ProgramWindow::LogLines() const {
  std::wstring text;
  if (!ReadText(FMemo, text)) return {};
  return SplitLines(text);
}

void ProgramWindow::SetNumber(const std::wstring& text) {
  Send(FEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void ProgramWindow::PressCount() {
  Send(FButton, BM_CLICK, 0, 0);
}

bool ProgramWindow::CountEnabled() const {
  return IsWindowEnabled(FButton) != FALSE;
}

void ProgramWindow::Close() {
  PostMessageW(FWindow, WM_CLOSE, 0, 0);
}

bool ProgramWindow::Visible() const {
  return IsWindowVisible(FWindow) != FALSE;
}

bool ProgramWindow::WaitForLog(const std::function<bool(const Lines&)>& done,
                               std::chrono::milliseconds bound) const {
  bool gone = false;
  const bool held = WaitUntil(
      [&] {
        std::wstring text;
        gone = !ReadText(FMemo, text);
        return gone || done(SplitLines(text));
      },
      bound);
  return held && !gone;
}

bool ProgramWindow::WaitForExit(std::chrono::milliseconds bound) {
  return WaitForSingleObject(FProcess.hProcess, static_cast<DWORD>(bound.count())) == WAIT_OBJECT_0;
}

bool ProgramWindow::Running() const {
  return WaitForSingleObject(FProcess.hProcess, 0) == WAIT_TIMEOUT;
}

std::chrono::milliseconds ProgramWindow::ExitTime() const {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(FProcess.hProcess, &created, &exited, &kernel, &user))
    return std::chrono::milliseconds::zero();
  return Milliseconds(exited);
}

DWORD ProgramWindow::ExitCode() const {
  DWORD code = 0;
  GetExitCodeProcess(FProcess.hProcess, &code);
  return code;
}

}  // namespace driver
