// SPDX-License-Identifier: MIT
// Start-up to the first painted window on Windows: quorlin.exe against a bare Win32 window of the
// same size (win32_bare_window.exe), each started by CreateProcessW and watched from outside the
// same way. Timed from just before CreateProcessW to the moment its window is found visible by
// FindWindowW + IsWindowVisible, looked for in a tight loop; and to the moment the window's
// thread first answers a message sent to it, which it does once it has shown and painted the
// window and waits in its message loop. The goal is judged on the second: a window turns visible
// before anything of it is drawn. Two more children tell what our code adds from what the system
// costs: the bare window in a program that loads the system DLLs quorlin.exe loads, and the
// program's start-up with its resources, stamping its stages. The honest peer is that window with
// FrmMain's three controls and font made straight from the API: what starting the window the
// program shows costs, with nothing of ours in it (the controls alone cost the bare window with
// the DLLs about an eighth, which no program that shows them can make up). Every child is stripped
// as quorlin.exe is. The kinds take turns, each in every place of the order; the goal is judged on
// the median of the ratios of the program to its peer paired round by round, pooled over many
// rounds, with a bootstrap interval.
//
// Then the idle program's memory: each child's working set once its window has answered and
// stayed idle for a while, read with GetProcessMemoryInfo from psapi (loaded here, so no child
// loads it), against the bare window with the program's manifest, DLLs, three controls and font.
// The goal is judged on the working set as the system reports it; under Wine the same less the
// shared read-only views of files is printed beside it (SharedFileViews.h says why those move
// with nothing of ours). Two more children: that window with a thread waiting as the worker
// waits tells what the system charges for a thread; that window padded to quorlin.exe's image
// size lays out its views as the program does, which tells how much of the figure is only where
// a view landed.
//
// Run under Wine's X11 driver on an X server, so that every window really reaches a screen.
// Prints figures; never fails on a time.

#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Repeats.h"
#include "SharedFileViews.h"
#include "StampFile.h"
#include "Stats.h"
#include "SummaryLine.h"

namespace {

using bench::TClock;
using namespace std::chrono_literals;

constexpr double kStartupGoal = 1.05;  // against the same window made by hand
constexpr double kMemoryGoal = 1.10;   // against that window with the program's controls
constexpr int kWarmUps = 2;
// A few rounds of every kind describe where the time goes; the verdict pairs the program with
// its peers in many more rounds of their own, since one Wine start swings by a tenth.
constexpr int kDescribedRounds = 15;
constexpr int kJudgedRounds = 200;
constexpr int kMemoryRepeats = 4;
constexpr DWORD kIdleBeforeMemoryMs = 1500;
constexpr auto kBound = 30s;
constexpr UINT kAnswerBoundMs = 30'000;
constexpr std::size_t kMaxStages = 4;

struct TKind {
  TKind(const char* titled, const char* program, const wchar_t* windowCaption,
        std::vector<const char*> stamped = {})
      : title(titled), exe(program), caption(windowCaption), stages(std::move(stamped)) {}

  const char* title;
  const char* exe;         // as the build names it
  const wchar_t* caption;  // of the window to wait for
  // What the stamps a child writes mark the end of, the first being main() entered; none if
  // the child writes none.
  std::vector<const char*> stages;
  std::vector<double> shownMs, answeringMs;
  std::vector<double> stageMs[kMaxStages];  // each from the one before, the first from the spawn
  std::vector<double> workingSetKb, privateKb;
  std::vector<double> sharedViewsKb;  // where they could be read
  bench::TSharedFileViews lastViews;  // of the last run that read them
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

// What psapi's GetProcessMemoryInfo reports, the part we read.
struct TMemoryCounters {
  DWORD cb;
  DWORD PageFaultCount;
  SIZE_T PeakWorkingSetSize;
  SIZE_T WorkingSetSize;
  SIZE_T QuotaPeakPagedPoolUsage;
  SIZE_T QuotaPagedPoolUsage;
  SIZE_T QuotaPeakNonPagedPoolUsage;
  SIZE_T QuotaNonPagedPoolUsage;
  SIZE_T PagefileUsage;
  SIZE_T PeakPagefileUsage;
};
using TGetProcessMemoryInfo = BOOL(WINAPI*)(HANDLE, TMemoryCounters*, DWORD);

TGetProcessMemoryInfo MemoryInfoFunction() {
  HMODULE psapi = LoadLibraryW(L"psapi.dll");
  if (!psapi) return nullptr;
  return reinterpret_cast<TGetProcessMemoryInfo>(
      reinterpret_cast<void*>(GetProcAddress(psapi, "GetProcessMemoryInfo")));
}

// The figure of a run for the ratios: ms to the painted window answering, or with `memory`, the
// working set in kB once idle; negative if the run failed.
double RunOnce(TKind& kind, bool counted, TGetProcessMemoryInfo memory = nullptr) {
  const std::wstring path = Wide(kind.exe);
  const std::string stampPath = kind.stages.empty() ? std::string() : StampPath();
  std::wstring command = L"\"" + path + L"\"";
  if (!stampPath.empty()) command += L" \"" + Wide(stampPath) + L"\"";
  // Unused by every child; it finds the child's Linux process.
  static int runs = 0;
  const std::string token =
      "quorlin-bench-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs);
  if (memory) command += L" " + Wide(token);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const auto start = TClock::now();
  if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::printf("  cannot start %s, error %lu\n", kind.exe, GetLastError());
    ++kind.failed;
    return -1;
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
  TMemoryCounters counters{};
  counters.cb = sizeof counters;
  bool measured = false;
  std::optional<bench::TSharedFileViews> sharedViews;
  if (answered && memory) {
    Sleep(kIdleBeforeMemoryMs);
    measured = memory(process.hProcess, &counters, sizeof counters) != 0;
    sharedViews = bench::SharedFileViewsOf(token);
  }
  const bool ended = CloseAndReap(process, window);
  const std::vector<long long> stamps =
      stampPath.empty() ? std::vector<long long>()
                        : bench::ReadStamps(stampPath.c_str(), kind.stages.size());
  if (!stampPath.empty()) DeleteFileA(stampPath.c_str());
  static const bool viewsReadable = bench::LinuxProcessesReadable();
  if (!answered || !ended || stamps.size() != kind.stages.size() ||
      (memory && (!measured || (viewsReadable && !sharedViews)))) {
    ++kind.failed;
    return -1;
  }
  if (memory) {
    const double workingSetKb = static_cast<double>(counters.WorkingSetSize) / 1024;
    kind.workingSetKb.push_back(workingSetKb);
    kind.privateKb.push_back(static_cast<double>(counters.PagefileUsage) / 1024);
    if (sharedViews) {
      kind.sharedViewsKb.push_back(sharedViews->kb);
      kind.lastViews = *sharedViews;
    }
    return workingSetKb;
  }
  if (!counted) return bench::Milliseconds(answering - start);
  kind.shownMs.push_back(bench::Milliseconds(shown - start));
  kind.answeringMs.push_back(bench::Milliseconds(answering - start));
  long long previous = bench::Stamp(start);
  for (std::size_t s = 0; s < stamps.size(); ++s) {
    kind.stageMs[s].push_back(static_cast<double>(stamps[s] - previous) / 1e6);
    previous = stamps[s];
  }
  return bench::Milliseconds(answering - start);
}

double Median(const std::vector<double>& samples) {
  return bench::Summarize(samples).median;
}

// Runs every kind once per round, each kind in each place in turn; returns each round's figures
// in the order of `kinds`, negative where a run failed.
std::vector<std::vector<double>> InTurns(const std::vector<TKind*>& kinds, int rounds,
                                         TGetProcessMemoryInfo memory) {
  std::vector<std::vector<double>> figures(static_cast<std::size_t>(rounds),
                                           std::vector<double>(kinds.size()));
  for (std::size_t r = 0; r < figures.size(); ++r) {
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      const std::size_t kind = (k + r) % kinds.size();
      figures[r][kind] = RunOnce(*kinds[kind], true, memory);
    }
  }
  return figures;
}

// The first kind's figure over `peer`'s, one per round in which both ran.
std::vector<double> PairedRatios(const std::vector<std::vector<double>>& rounds, std::size_t peer) {
  std::vector<double> ratios;
  for (const std::vector<double>& round : rounds) {
    if (round[0] > 0 && round[peer] > 0) ratios.push_back(round[0] / round[peer]);
  }
  return ratios;
}

}  // namespace

int main() {
  TKind kinds[] = {
      {"quorlin.exe, FrmMain", QUORLIN_EXE, L"FrmMain"},
      {"bare Win32 window", BARE_WINDOW_EXE, L"BareWindow", {"to main", "painted"}},
      {"bare + program's DLLs", BARE_WINDOW_DLLS_EXE, L"BareWindow", {"to main", "painted"}},
      {"bare + DLLs + controls", BARE_WINDOW_CONTROLS_EXE, L"BareWindow", {"to main", "painted"}},
      {"start-up stamped",
       STARTUP_STAGES_EXE,
       L"FrmMain",
       {"to main", "Initialize", "FrmMain built", "shown, 1st turn"}},
  };
  TKind& program = kinds[0];
  TKind& bare = kinds[1];
  TKind& withDlls = kinds[2];
  TKind& withControls = kinds[3];
  for (int i = 0; i < kWarmUps; ++i) {
    for (TKind& kind : kinds) RunOnce(kind, false);
  }
  std::vector<TKind*> all;
  for (TKind& kind : kinds) all.push_back(&kind);
  InTurns(all, kDescribedRounds, nullptr);
  const auto judged = InTurns({&program, &withControls, &withDlls}, kJudgedRounds, nullptr);
  const bench::TPooledRatio start = bench::PooledRatio(PairedRatios(judged, 1));
  const bench::TPooledRatio overDlls = bench::PooledRatio(PairedRatios(judged, 2));

  std::printf(
      "Start-up to the first painted window, ms from just before CreateProcessW; %d rounds of"
      " every kind in turns, then %d of the program and its two peers\n",
      kDescribedRounds, kJudgedRounds);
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
  if (start.rounds == 0 || overDlls.rounds == 0 || bare.answeringMs.empty()) {
    std::printf("  no ratio: a kind of child never showed its window\n");
    return 1;
  }
  const bool startMet = start.median <= kStartupGoal;
  std::printf(
      "  quorlin.exe / bare + DLLs + controls, painted and answering, paired per round: %s (goal"
      " <= %.2f: %s)\n"
      "  quorlin.exe / bare + program's DLLs, without the controls, paired per round: %s\n",
      bench::Format(start).c_str(), kStartupGoal, bench::Verdict(startMet),
      bench::Format(overDlls).c_str());
  std::printf(
      "  to visible: quorlin.exe / bare + DLLs %.3f; against bare window: answering %.3f,"
      " visible %.3f; bare + DLLs + controls / bare + DLLs: answering %.3f, visible %.3f\n",
      Median(program.shownMs) / Median(withDlls.shownMs),
      Median(program.answeringMs) / Median(bare.answeringMs),
      Median(program.shownMs) / Median(bare.shownMs),
      Median(withControls.answeringMs) / Median(withDlls.answeringMs),
      Median(withControls.shownMs) / Median(withDlls.shownMs));
  const std::string goal = bench::Printed("<= %.2f x bare + DLLs + controls", kStartupGoal);
  const std::string ours =
      bench::Printed("%s (medians %.1f ms vs %.1f ms); %.3f x the same without the controls",
                     bench::Format(start).c_str(), Median(program.answeringMs),
                     Median(withControls.answeringMs), overDlls.median);
  bench::PrintSummary("start-up to painted window, Wine (X11 driver)", goal,
                      "bare Win32 window with the program's manifest, DLLs, controls and font",
                      ours, startMet);

  const TGetProcessMemoryInfo memory = MemoryInfoFunction();
  if (!memory) {
    std::printf("\n  no memory figures: psapi's GetProcessMemoryInfo is not there\n");
    return 1;
  }
  TKind withThread{
      "  the same + a thread", BARE_WINDOW_THREAD_EXE, L"BareWindow", {"to main", "painted"}};
  TKind sized{"  the same, our size", BARE_WINDOW_SIZED_EXE, L"BareWindow", {"to main", "painted"}};
  const std::vector<TKind*> measured = {&program,    &withControls, &sized,
                                        &withThread, &withDlls,     &bare};
  const std::vector<double> memoryRatios =
      PairedRatios(InTurns(measured, kMemoryRepeats, memory), 1);
  std::printf(
      "\nIdle program's memory, MB, %.1f s after its window answered; %d runs of each in turns\n",
      kIdleBeforeMemoryMs / 1000.0, kMemoryRepeats);
  std::printf("  %-22s %4s %9s %9s %9s   %12s %11s   %9s\n", "window", "runs", "working", "min",
              "max", "shared views", "less views", "private");
  bool viewsRead = true;
  for (const TKind* k : measured) {
    const bench::TSummary set = bench::Summarize(k->workingSetKb);
    viewsRead = viewsRead && !k->sharedViewsKb.empty();
    const double views = k->sharedViewsKb.empty() ? 0 : Median(k->sharedViewsKb);
    std::printf("  %-22s %4zu %9.2f %9.2f %9.2f   %12.2f %11.2f   %9.2f\n", k->title,
                k->workingSetKb.size(), set.median / 1024, set.min / 1024, set.max / 1024,
                views / 1024, (set.median - views) / 1024, Median(k->privateKb) / 1024);
  }
  if (memoryRatios.empty()) {
    std::printf("  no ratio: a kind of child never reported its memory\n");
    return 1;
  }
  const bench::TSpread set = bench::SpreadOf(memoryRatios);
  const bool memoryMet = set.median <= kMemoryGoal;
  const double programViews = viewsRead ? Median(program.sharedViewsKb) : 0;
  const double peerViews = viewsRead ? Median(withControls.sharedViewsKb) : 0;
  const double lessViewsRatio = (Median(program.workingSetKb) - programViews) /
                                (Median(withControls.workingSetKb) - peerViews);
  std::printf(
      "  quorlin.exe / bare + DLLs + controls, working set as reported, per run: %s (goal <= %.2f:"
      " %s);\n"
      "  less shared read-only file views, of the medians: %s; private bytes %.3f, against the"
      " same with a waiting thread %.3f; working set against the bare window %.3f\n",
      bench::Format(set).c_str(), kMemoryGoal, bench::Verdict(memoryMet),
      viewsRead ? bench::Printed("%.3f", lessViewsRatio).c_str() : "(no views read)",
      Median(program.privateKb) / Median(withControls.privateKb),
      Median(program.privateKb) / Median(withThread.privateKb),
      Median(program.workingSetKb) / Median(bare.workingSetKb));
  // Both map the same files; what differs is how their largest view is counted.
  const auto viewText = [](const bench::TSharedFileViews& v) {
    return bench::Printed("%s %.2f MB%s", v.largest.c_str(), v.largestKb / 1024,
                          v.largestOn2MbBoundary ? " (view on a 2 MB boundary)" : "");
  };
  const double toSized = Median(program.workingSetKb) / Median(sized.workingSetKb);
  // The program's worker waits from the start; the peer has no thread.
  const double toThread = Median(program.workingSetKb) / Median(withThread.workingSetKb);
  std::printf(
      "  working set as reported against the same padded to quorlin.exe's image size: %.3f;"
      " against the same with a waiting thread: %.3f\n",
      toSized, toThread);
  if (viewsRead) {
    std::printf(
        "  the largest shared file view: quorlin.exe %s; bare + DLLs + controls %s; the same at"
        " our image size %s\n",
        viewText(program.lastViews).c_str(), viewText(withControls.lastViews).c_str(),
        viewText(sized.lastViews).c_str());
  }
  const std::string memoryGoal =
      bench::Printed("<= %.2f x bare + DLLs + controls, as reported", kMemoryGoal);
  const std::string lessViews =
      viewsRead ? bench::Printed(
                      "; less shared file views %.3f x (%.1f MB vs %.1f MB); largest"
                      " view %s vs %s",
                      lessViewsRatio, (Median(program.workingSetKb) - programViews) / 1024,
                      (Median(withControls.workingSetKb) - peerViews) / 1024,
                      viewText(program.lastViews).c_str(), viewText(withControls.lastViews).c_str())
                : std::string();
  const std::string memoryOurs = bench::Printed(
      "%s x as reported (%.1f MB vs %.1f MB)%s; %.3f x the same padded to our image size (%.1f"
      " MB); %.3f x the same with a waiting thread (%.1f MB)",
      bench::Format(set).c_str(), Median(program.workingSetKb) / 1024,
      Median(withControls.workingSetKb) / 1024, lessViews.c_str(), toSized,
      Median(sized.workingSetKb) / 1024, toThread, Median(withThread.workingSetKb) / 1024);
  bench::PrintSummary("idle working set as reported, Wine", memoryGoal,
                      "bare Win32 window + program's manifest, DLLs, controls and font", memoryOurs,
                      memoryMet);
  return 0;
}
