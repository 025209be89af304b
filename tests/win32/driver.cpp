// SPDX-License-Identifier: MIT
#include "driver.h"

// After <windows.h>, whose types it uses.
#include <oleacc.h>

#include <future>

namespace driver {
namespace {

// A program that stops answering fails the step instead of hanging the test.
constexpr UINT kSendBoundMs = 10'000;

// Carries each message that needs a reply from the program. It returns -1 when the program looks
// hung or the bound passes, so a caller cannot tell that from a real reply of -1.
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
    // WM_GETTEXT cuts the text to the buffer less its terminator, so a completely full buffer may
    // mean lost text. With 1024 places, 1022 characters are accepted, while 1023 leads to another
    // read with 2048.
    if (static_cast<std::size_t>(copied) + 1 < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(copied));
      text = std::move(buffer);
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Cuts at each CR LF. "Num:100\r\nSum:5050" has 17 characters: the first cut is at 7, the next
// line starts at 9 and runs to 17, then start becomes 19 and the loop ends. Blank lines inside the
// text are kept, a final line break adds no extra line, and empty text gives no lines.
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

// The comparison ignores case. If the class name cannot be read, the name stays empty and matches
// neither class asked for here.
bool ClassIs(HWND window, const wchar_t* expected) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return _wcsicmp(name, expected) == 0;
}

HWND MainWindowOf(DWORD processId) {
  HWND window = nullptr;
  // Passing the last hit back in resumes the search behind it. Several copies may have a window
  // with this title, so the owning process decides.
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
  // A variable that is set but empty counts as unset.
  if (const wchar_t* other = _wgetenv(L"QUORLIN_EXE"); other && *other) return other;
  const std::string path = QUORLIN_EXE;
  // Each char becomes one wchar_t with no code page conversion, so the built-in path has to be
  // ASCII.
  return std::wstring(path.begin(), path.end());
}

// Joins the two 32-bit halves before dividing: a high half of 1 and a low half of 0 is
// 4,294,967,296 units, or 429,496 ms. Fractions of a millisecond are dropped.
std::chrono::milliseconds Milliseconds(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return std::chrono::milliseconds(value.QuadPart / 10'000);  // from 100 ns units
}

}  // namespace

// Tests the condition before the clock, so one that already holds succeeds even with a bound of
// zero. The bound is checked only between calls: a slow done() is not interrupted.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(2);
  }
  return true;
}

const char* ToString(ProgramWindow::Part part) {
  using Part = ProgramWindow::Part;
  switch (part) {
    case Part::None:
      return "no window";
    case Part::Window:
      return "the window itself";
    case Part::Log:
      return "the log";
    case Part::Number:
      return "the number box";
    case Part::Count:
      return "Count";
    case Part::Elsewhere:
      return "another window";
  }
  // Every enumerator returns above, so only a value outside the enum gets here.
  return "?";
}

// Filled by the listening thread and read by Heard() on the caller's, so both take the mutex
// around `heard`.
struct Announcements::Shared {
  std::mutex mutex;
  std::vector<std::wstring> heard;
};

namespace {

// The listening thread's own: a hook callback has no place for a context of its own.
thread_local Announcements::Shared* tListening = nullptr;

// Runs on the listening thread, inside its message loop. Each report adds one entry, even when the
// text is empty or the same as before, and a text is cut at 511 characters.
void CALLBACK OnLiveRegionChanged(HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  std::lock_guard lock(tListening->mutex);
  tListening->heard.emplace_back(text);
}

}  // namespace

Announcements::Announcements(const ProgramWindow& program) : FShared(std::make_shared<Shared>()) {
  std::promise<DWORD> listening;
  std::future<DWORD> ready = listening.get_future();
  // The thread's own shared_ptr keeps the state alive for the raw pointer in tListening. The
  // promise is captured by reference and lives on the constructor's stack, so the constructor must
  // not return before the value is set.
  FListener = std::thread([shared = FShared, process = program.ProcessId(), &listening] {
    tListening = shared.get();
    HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_LIVEREGIONCHANGED, EVENT_OBJECT_LIVEREGIONCHANGED, nullptr,
                        OnLiveRegionChanged, process, 0, WINEVENT_OUTOFCONTEXT);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, for WM_QUIT
    // Sent only after the hook is requested and the queue exists. The constructor therefore
    // returns with listening already set up, and a WM_QUIT posted right afterwards has a queue to
    // land in.
    listening.set_value(GetCurrentThreadId());
    // Out-of-context reports arrive through this thread's messages.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // A hook has to be removed by the thread that set it, so this is done here and not in the
    // destructor.
    if (hook) UnhookWinEvent(hook);
  });
  FListenerId = ready.get();
}

Announcements::~Announcements() {
  // WM_QUIT makes GetMessageW return 0, which ends the loop. The join must follow, because
  // destroying a std::thread that is still joinable terminates the test process.
  PostThreadMessageW(FListenerId, WM_QUIT, 0, 0);
  FListener.join();
}

// Returns a copy made under the lock, so the caller can look through it while more reports arrive.
std::vector<std::wstring> Announcements::Heard() const {
  std::lock_guard lock(FShared->mutex);
  return FShared->heard;
}

bool CountUnavailable(const ProgramWindow& program) {
  IAccessible* accessible = nullptr;
  if (FAILED(AccessibleObjectFromWindow(program.CountButton(), static_cast<DWORD>(OBJID_CLIENT),
                                        IID_IAccessible, reinterpret_cast<void**>(&accessible))))
    return false;
  VARIANT self{};
  self.vt = VT_I4;
  // Asks about the button itself and not one of its child elements.
  self.lVal = CHILDID_SELF;
  VARIANT state{};
  const bool unavailable = accessible->get_accState(self, &state) == S_OK && state.vt == VT_I4 &&
                           (state.lVal & STATE_SYSTEM_UNAVAILABLE);
  accessible->Release();
  return unavailable;
}

std::chrono::milliseconds SystemTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return Milliseconds(now);
}

std::unique_ptr<ProgramWindow> ProgramWindow::Start(std::string& error) {
  std::wstring path = ProgramPath();
  // The quotes keep a path with spaces together as the program's first argument. CreateProcessW
  // may write into the command line, so it gets this string's own buffer.
  std::wstring command = L"\"" + path + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    error = "cannot start quorlin.exe, error " + std::to_string(GetLastError());
    return nullptr;
  }
  // From here the object owns both process handles, so the early return below also ends the
  // program and closes them. The constructor is private, which rules out make_unique.
  std::unique_ptr<ProgramWindow> program(new ProgramWindow(process));
  if (!program->FindWindows(error)) return nullptr;
  return program;
}

bool ProgramWindow::FindWindows(std::string& error) {
  // The window is shown before the program first waits for input.
  WaitForInputIdle(FProcess.hProcess, 30'000);
  // The wait also stops when the process ends, so an early crash is reported at once instead of
  // after the full bound. FWindow is then still null, which the next check uses to tell the two
  // cases apart.
  if (!WaitUntil([&] { return !Running() || (FWindow = MainWindowOf(FProcess.dwProcessId)); })) {
    error = "no window FrmMain";
    return false;
  }
  if (!FWindow) {
    error = "the program ended before it showed its window";
    return false;
  }
  // Looks at direct children only. The two edit controls share a class, so the multiline style
  // tells the log from the number box.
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
    // Termination is only started by this call, so the wait lets the process really end before its
    // handles are closed.
    TerminateProcess(FProcess.hProcess, 99);
    WaitForSingleObject(FProcess.hProcess, 10'000);
  }
  CloseHandle(FProcess.hThread);
  CloseHandle(FProcess.hProcess);
}

// A failed read gives an empty list, just as an empty log does; WaitForLog() can tell the two
// apart.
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

// Builds a press and a release for each character, so "5\r" becomes four inputs. They go out in
// one SendInput call, which keeps other keyboard input from falling between them.
void ProgramWindow::Type(const std::wstring& keys) const {
  std::vector<INPUT> inputs;
  for (const wchar_t key : keys) {
    INPUT down{};
    down.type = INPUT_KEYBOARD;
    if (key == L'\r' || key == L' ' || key == L'\t') {
      down.ki.wVk = key == L'\r' ? VK_RETURN : key == L' ' ? VK_SPACE : VK_TAB;
    } else {
      down.ki.wScan = key;
      down.ki.dwFlags = KEYEVENTF_UNICODE;
    }
    // The release is a copy of the press, so it names the same key or character and differs only
    // in the key-up flag.
    INPUT up = down;
    up.ki.dwFlags |= KEYEVENTF_KEYUP;
    inputs.push_back(down);
    inputs.push_back(up);
  }
  // The keyboard's input goes to the window in front: a window that has only just come up may
  // still be on its way there.
  WaitUntil([&] { return GetForegroundWindow() == FWindow; }, 5s);
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Asks about the thread that owns the program's window, since GetFocus would see only the calling
// thread's. None also covers a failed query.
ProgramWindow::Part ProgramWindow::Focused() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(FWindow, nullptr), &info) || !info.hwndFocus)
    return Part::None;
  if (info.hwndFocus == FWindow) return Part::Window;
  if (info.hwndFocus == FMemo) return Part::Log;
  if (info.hwndFocus == FEdit) return Part::Number;
  if (info.hwndFocus == FButton) return Part::Count;
  return Part::Elsewhere;
}

std::wstring ProgramWindow::Number() const {
  std::wstring text;
  ReadText(FEdit, text);
  return text;
}

SIZE ProgramWindow::ClientSize() const {
  RECT client{};
  GetClientRect(FWindow, &client);
  // A client rectangle starts at 0,0, so its right and bottom are the width and height.
  return SIZE{client.right, client.bottom};
}

// Any part other than Log or Number gives the button's bounds.
RECT ProgramWindow::Bounds(Part part) const {
  HWND window = part == Part::Log ? FMemo : part == Part::Number ? FEdit : FButton;
  RECT bounds{};
  GetWindowRect(window, &bounds);
  // Converts the rectangle's two corners from screen to client coordinates, hence the count of 2.
  MapWindowPoints(nullptr, FWindow, reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

// Subtracting the first line's position cancels scrolling: with the first line at -30 and the
// wanted one at 10, the result is 40. Returns -1 if the line does not exist or a query fails.
int ProgramWindow::LogLineTop(int line) const {
  const LRESULT start = Send(FMemo, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
  const LRESULT first = Send(FMemo, EM_POSFROMCHAR, 0, 0);
  const LRESULT at = Send(FMemo, EM_POSFROMCHAR, static_cast<WPARAM>(start), 0);
  if (start < 0 || first == -1 || at == -1) return -1;
  // The coordinates are signed 16-bit values; without the cast, a line scrolled above the top
  // would read as about 65,000.
  return static_cast<short>(HIWORD(at)) - static_cast<short>(HIWORD(first));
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
        // A failed read ends the wait at once, and the final check turns it into false even though
        // WaitUntil() reported success.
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
  // A wait of zero only looks at the process handle, which is signalled once the process has
  // ended.
  return WaitForSingleObject(FProcess.hProcess, 0) == WAIT_TIMEOUT;
}

// Meaningful only after the process has ended; zero if the system cannot tell. Uses the same scale
// as SystemTime(), so the two can be subtracted.
std::chrono::milliseconds ProgramWindow::ExitTime() const {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(FProcess.hProcess, &created, &exited, &kernel, &user))
    return std::chrono::milliseconds::zero();
  return Milliseconds(exited);
}

// While the process still runs this is STILL_ACTIVE (259), so wait for the exit first.
DWORD ProgramWindow::ExitCode() const {
  DWORD code = 0;
  GetExitCodeProcess(FProcess.hProcess, &code);
  return code;
}

}  // namespace driver
