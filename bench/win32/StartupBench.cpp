// Start-up to the first shown window on Windows: quorlin.exe against a bare Win32 window of the
// same size (win32_bare_window.exe), each started by CreateProcessW and watched from outside the
// same way. Timed from just before CreateProcessW to the moment its window is found visible by
// FindWindowW + IsWindowVisible, looked for in a tight loop; and to the moment the window's
// thread first answers a message sent to it, which it does once it has shown and painted the
// window and waits in its message loop. Two more children tell what our code adds from what the
// system costs: the bare window in a program that loads the system DLLs quorlin.exe loads, and
// the program's start-up with its resources, stamping its stages. Prints medians and ratios; never
// fails on a time.

#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "StampFile.h"
#include "Stats.h"

namespace {

using bench::TClock;
using namespace std::chrono_literals;

constexpr double kGoalRatio = 1.3;
constexpr int kWarmUps = 2;
constexpr int kRepetitions = 15;
constexpr auto kBound = 30s;
constexpr UINT kAnswerBoundMs = 30'000;
constexpr std::size_t kMaxStages = 4;

struct TKind {
  const char* title;
  const char* exe;         // as the build names it
  const wchar_t* caption;  // of the window to wait for
  // What the stamps a child writes mark the end of, the first being main() entered; none if
  // the child writes none.
  std::vector<const char*> stages;
  std::vector<double> shownMs, answeringMs;
  std::vector<double> stageMs[kMaxStages];  // each from the one before, the first from the spawn
  int failed = 0;
};

std::wstring Wide(const std::string& narrow) {
  return std::wstring(narrow.begin(), narrow.end());
}

std::string StampPath() {
  char directory[MAX_PATH];
  char path[MAX_PATH];
  if (!GetTempPathA(MAX_PATH, directory) || !GetTempFileNameA(directory, "qsb", 0, path)) return {};
  return path;
}

HWND WindowOf(DWORD processId, const wchar_t* caption) {
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, nullptr, caption)) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == processId) return window;
  }
  return nullptr;
}

// A child that is still there once its window is closed and the bound has passed is ended.
bool CloseAndReap(const PROCESS_INFORMATION& process, HWND window) {
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
  const bool ended = window && WaitForSingleObject(process.hProcess, 30'000) == WAIT_OBJECT_0;
  if (!ended) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 30'000);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ended;
}

void RunOnce(TKind& kind, bool counted) {
  const std::wstring path = Wide(kind.exe);
  const std::string stampPath = kind.stages.empty() ? std::string() : StampPath();
  std::wstring command = L"\"" + path + L"\"";
  if (!stampPath.empty()) command += L" \"" + Wide(stampPath) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const auto start = TClock::now();
  if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::printf("  cannot start %s, error %lu\n", kind.exe, GetLastError());
    ++kind.failed;
    return;
  }
  HWND window = nullptr;
  TClock::time_point shown;
  for (const auto deadline = start + kBound;;) {
    window = WindowOf(process.dwProcessId, kind.caption);
    if (window && IsWindowVisible(window)) {
      shown = TClock::now();
      break;
    }
    if (TClock::now() > deadline || WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
      window = nullptr;
      break;
    }
  }
  DWORD_PTR ignored = 0;
  const bool answered = window && SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                                      kAnswerBoundMs, &ignored) != 0;
  const auto answering = TClock::now();
  const bool ended = CloseAndReap(process, window);
  const std::vector<long long> stamps =
      stampPath.empty() ? std::vector<long long>()
                        : bench::ReadStamps(stampPath.c_str(), kind.stages.size());
  if (!stampPath.empty()) DeleteFileA(stampPath.c_str());
  if (!answered || !ended || stamps.size() != kind.stages.size()) {
    ++kind.failed;
    return;
  }
  if (!counted) return;
  kind.shownMs.push_back(bench::Milliseconds(shown - start));
  kind.answeringMs.push_back(bench::Milliseconds(answering - start));
  long long previous = bench::Stamp(start);
  for (std::size_t s = 0; s < stamps.size(); ++s) {
    kind.stageMs[s].push_back(static_cast<double>(stamps[s] - previous) / 1e6);
    previous = stamps[s];
  }
}

double Median(const std::vector<double>& samples) {
  return bench::Summarize(samples).median;
}

}  // namespace

int main() {
  TKind kinds[] = {
      {"quorlin.exe, FrmMain", QUORLIN_EXE, L"FrmMain", {}, {}, {}, {}, 0},
      {"bare Win32 window", BARE_WINDOW_EXE, L"BareWindow", {"to main", "painted"}, {}, {}, {}, 0},
      {"bare + program's DLLs",
       BARE_WINDOW_DLLS_EXE,
       L"BareWindow",
       {"to main", "painted"},
       {},
       {},
       {},
       0},
      {"start-up stamped",
       STARTUP_STAGES_EXE,
       L"FrmMain",
       {"to main", "Initialize", "FrmMain built", "shown, 1st turn"},
       {},
       {},
       {},
       0},
  };
  for (int i = 0; i < kWarmUps; ++i) {
    for (TKind& kind : kinds) RunOnce(kind, false);
  }
  for (int i = 0; i < kRepetitions; ++i) {
    // Each kind takes each place in the order in turn.
    for (std::size_t k = 0; k < std::size(kinds); ++k)
      RunOnce(kinds[(k + static_cast<std::size_t>(i)) % std::size(kinds)], true);
  }

  std::printf(
      "Start-up to the first shown window, ms from just before CreateProcessW; %d runs of each\n",
      kRepetitions);
  std::printf("  %-22s %4s   %8s %8s %8s   %8s %8s %8s\n", "window", "runs", "visible", "min",
              "max", "answers", "min", "max");
  for (const TKind& k : kinds) {
    const bench::TSummary shown = bench::Summarize(k.shownMs);
    const bench::TSummary answering = bench::Summarize(k.answeringMs);
    std::printf("  %-22s %4zu   %8.2f %8.2f %8.2f   %8.2f %8.2f %8.2f%s\n", k.title,
                k.shownMs.size(), shown.median, shown.min, shown.max, answering.median,
                answering.min, answering.max, k.failed ? "  (some runs failed)" : "");
  }
  std::printf("  stages inside the child, medians of each (so they need not add up):\n");
  for (const TKind& k : kinds) {
    if (k.stages.empty()) continue;
    std::printf("  %-22s", k.title);
    for (std::size_t s = 0; s < k.stages.size(); ++s)
      std::printf("  %s %.2f", k.stages[s], Median(k.stageMs[s]));
    std::printf("\n");
  }

  const TKind& program = kinds[0];
  const TKind& bare = kinds[1];
  if (program.shownMs.empty() || bare.shownMs.empty()) {
    std::printf("  no ratio: a kind of child never showed its window\n");
    return 1;
  }
  const double ratio = Median(program.shownMs) / Median(bare.shownMs);
  std::printf("  quorlin.exe / bare window, medians to visible: %.2f (goal <= %.1f: %s)\n", ratio,
              kGoalRatio, bench::Verdict(ratio <= kGoalRatio));
  std::printf("  quorlin.exe / bare window, medians to answering: %.2f; difference %.2f ms\n",
              Median(program.answeringMs) / Median(bare.answeringMs),
              Median(program.answeringMs) - Median(bare.answeringMs));
  const TKind& withDlls = kinds[2];
  if (!withDlls.shownMs.empty()) {
    std::printf(
        "  bare + program's DLLs / bare window, to visible: %.2f; quorlin.exe / bare + program's"
        " DLLs: %.2f\n",
        Median(withDlls.shownMs) / Median(bare.shownMs),
        Median(program.shownMs) / Median(withDlls.shownMs));
  }
  return 0;
}
