// SPDX-License-Identifier: MIT
#pragma once

// Drives a copy of quorlin.exe from outside, as an assistive tool would: finds its window and
// controls, reads and sets their text, presses the button, closes the window. Every wait is
// bounded; a copy still running when its driver goes is ended.

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace driver {

using Lines = std::vector<std::wstring>;
using namespace std::chrono_literals;

class ProgramWindow {
 public:
  // Starts the program and waits for its window; null (with the reason in `error`) if it did not
  // come up within the bound.
  static std::unique_ptr<ProgramWindow> Start(std::string& error);
  ~ProgramWindow();
  ProgramWindow(const ProgramWindow&) = delete;
  ProgramWindow& operator=(const ProgramWindow&) = delete;

  HWND Window() const { return FWindow; }
  HWND CountButton() const { return FButton; }
  DWORD ProcessId() const { return FProcess.dwProcessId; }
  // The log's lines, from one read of its whole text.
  Lines LogLines() const;
  void SetNumber(const std::wstring& text);
  // Presses Count and returns once the program has handled the press.
  void PressCount();
  bool CountEnabled() const;
  // Keys from the keyboard, to whichever window has the focus: Enter, Space and Tab as those
  // keys,
  // any other character as typed text. Returns at once; the program takes them in its own time.
  void Type(const std::wstring& keys) const;
  // Which part of the window has the keyboard focus.
  enum class Part { None, Window, Log, Number, Count, Elsewhere };
  Part Focused() const;
  std::wstring Number() const;
  // The client area, and where a part of the window is in it.
  SIZE ClientSize() const;
  RECT Bounds(Part part) const;
  // From the top of the log's first line to the top of its line `line`, in pixels.
  int LogLineTop(int line) const;
  // Posts WM_CLOSE, as the window's close box does.
  void Close();
  bool Visible() const;

  // Reads the log until `done(lines)` holds; false when the bound passed or the program ended.
  bool WaitForLog(const std::function<bool(const Lines&)>& done,
                  std::chrono::milliseconds bound = 30s) const;
  bool WaitForExit(std::chrono::milliseconds bound = 30s);
  bool Running() const;
  DWORD ExitCode() const;
  // When the process ended, as the system recorded it (see SystemTime()).
  std::chrono::milliseconds ExitTime() const;

 private:
  explicit ProgramWindow(const PROCESS_INFORMATION& process) : FProcess(process) {}
  bool FindWindows(std::string& error);

  PROCESS_INFORMATION FProcess;
  HWND FWindow = nullptr;
  HWND FMemo = nullptr;
  HWND FEdit = nullptr;
  HWND FButton = nullptr;
};

// What a screen reader hears of a copy of the program without moving the focus: the text of
// every live region that reports a change, read when the report arrives, as a screen reader
// reads it. Listens from when it is made.
class Announcements {
 public:
  explicit Announcements(const ProgramWindow& program);
  ~Announcements();
  Announcements(const Announcements&) = delete;
  Announcements& operator=(const Announcements&) = delete;
  std::vector<std::wstring> Heard() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> FShared;
  std::thread FListener;
  DWORD FListenerId = 0;
};

// Whether a screen reader would hear Count as unavailable, from the system's accessibility layer.
bool CountUnavailable(const ProgramWindow& program);

// Looks at `done()` every few milliseconds until it holds; false if the bound passed first.
// Nothing tells another process that a window changed, so looking again is all there is.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 30s);

const char* ToString(ProgramWindow::Part part);

// The system's clock, the one process exit times are recorded by.
std::chrono::milliseconds SystemTime();

// The program's fixed log lines.
inline constexpr wchar_t kFirstLine[] = L"memMsg";
inline constexpr wchar_t kStarted[] = L"线程启动...";

}  // namespace driver
