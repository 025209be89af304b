// SPDX-License-Identifier: MIT
// How close a loop of 1 ms pauses comes to its floor on Windows (here under Wine), and what it
// costs: TThread::Sleep(1) beside the system's own Sleep(1) and the other ways of pausing, in
// turns on one worker thread, with each one's share of a core. Then the same against Sleep(1)
// in many fresh processes, each from its worker's first pause, since a thread's pauses tune
// themselves as they go: quiet, or with --loaded-starts while the caller keeps the machine
// busy (--quiet-starts runs the quiet ones alone). Prints figures and ratios; never fails on a
// time.

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ClosureThread.h"
#include "PauseLoop.h"
#include "Stats.h"
#include "SummaryLine.h"
#include "rtl/PauseTuning.h"
#include "rtl/Thread.h"

// Windows 10 1803 and later; older headers lack the name, older systems refuse the flag.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

constexpr int kRounds = 8;
constexpr int kPausesPerBlock = 250;
constexpr double kGoalToSleep = 0.95;
constexpr double kCpuBudget = 0.03;
constexpr double kCpuPointsOverSleep = 0.02;
constexpr int kQuietStarts = 20;
constexpr int kLoadedStarts = 10;
constexpr double kGoalLoadedToSleep = 1.0;

double ThreadCpuMs() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  const auto hundredNs = [](FILETIME t) {
    return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                               t.dwLowDateTime);
  };
  return (hundredNs(kernel) + hundredNs(user)) / 1e4;
}

std::int64_t CounterNow() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

std::int64_t CounterTicksPerMs() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart / 1000;
}

// A thread's own timer, made at its first pause.
struct TThreadTimer {
  HANDLE handle = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                         TIMER_ALL_ACCESS);
  ~TThreadTimer() {
    if (handle) CloseHandle(handle);
  }
};

void TimerWait() {
  thread_local const TThreadTimer timer;
  LARGE_INTEGER due;
  due.QuadPart = -10'000;  // 100 ns units, negative: relative to now
  if (timer.handle && SetWaitableTimer(timer.handle, &due, 0, nullptr, nullptr, FALSE))
    WaitForSingleObject(timer.handle, INFINITE);
}

using TDelayExecution = LONG(NTAPI*)(BOOLEAN alertable, LARGE_INTEGER* interval);

void DelayFor(std::int64_t hundredNs) {
  static const auto delay = reinterpret_cast<TDelayExecution>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDelayExecution")));
  LARGE_INTEGER interval;
  interval.QuadPart = -hundredNs;
  delay(FALSE, &interval);
}

// A relative delay of `delayHundredNs`, then a spin to the end of the millisecond.
template <std::int64_t delayHundredNs>
void DelayThenSpin() {
  static const std::int64_t ticksPerMs = CounterTicksPerMs();
  const std::int64_t deadline = CounterNow() + ticksPerMs;
  if (delayHundredNs > 0) DelayFor(delayHundredNs);
  while (CounterNow() < deadline) YieldProcessor();
}

using TSleepChoice = rtl::detail::TSleepChoice;
constexpr std::size_t kTrials = TSleepChoice::kTrialPauses;

// What one start measured: the ratio of its TThread::Sleep(1) time to its Sleep(1) time, and
// what tells a start whose own pauses were slow from one whose Sleep(1) beside them was
// disturbed. Under Wine the waitable timer wakes a pause some 200 us later than the spin tail
// covers and the delay does not, so a pause of ours over 1.1 ms slept the timer or was held off.
// Many long pauses in a row are the choice; one or two much longer ones, the machine.
struct TStartFigures {
  double ratio = INFINITY;
  double oursUs = 0;   // median pause
  double sleepUs = 0;  // median Sleep(1)
  int longTrials = 0;  // of the first six, which try both ways in turn
  int longRetries = 0;
  int longOthers = 0;
  int lastLongOther = -1;
  double oursMaxUs = 0;
  double sleepMaxUs = 0;
  double oursExcessMs = 0;  // what its pauses over 1.1 ms added beyond 1.1 ms
  double sleepExcessMs = 0;
  double trialUs[kTrials] = {};
};

constexpr double kLongPauseUs = 1'100;

bool IsRetry(std::size_t pause) {
  return pause >= kTrials && pause % TSleepChoice::kRetryEvery == 0;
}

// One start: a fresh worker pauses with TThread::Sleep(1) and Sleep(1) in turns from its first
// pause, timing each; the figures go to standard output as one line.
int OneStart() {
  constexpr int kRoundsPerStart = 8;
  constexpr int kPausesPerTurn = 25;
  std::vector<double> ours;
  std::vector<double> sleep;
  bench::RunOnWorker([&] {
    const double usPerTick = 1'000.0 / static_cast<double>(CounterTicksPerMs());
    for (int round = 0; round < kRoundsPerStart; ++round) {
      for (int i = 0; i < kPausesPerTurn; ++i) {
        const std::int64_t start = CounterNow();
        rtl::TThread::Sleep(1);
        ours.push_back(static_cast<double>(CounterNow() - start) * usPerTick);
      }
      for (int i = 0; i < kPausesPerTurn; ++i) {
        const std::int64_t start = CounterNow();
        Sleep(1);
        sleep.push_back(static_cast<double>(CounterNow() - start) * usPerTick);
      }
    }
  });
  TStartFigures figures;
  double oursTotal = 0;
  double sleepTotal = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    oursTotal += ours[i];
    sleepTotal += sleep[i];
    if (i < kTrials) figures.trialUs[i] = ours[i];
    figures.oursMaxUs = std::max(figures.oursMaxUs, ours[i]);
    figures.sleepMaxUs = std::max(figures.sleepMaxUs, sleep[i]);
    figures.sleepExcessMs += std::max(0.0, sleep[i] - kLongPauseUs) / 1'000;
    if (ours[i] <= kLongPauseUs) continue;
    figures.oursExcessMs += (ours[i] - kLongPauseUs) / 1'000;
    if (i < kTrials) {
      ++figures.longTrials;
    } else if (IsRetry(i)) {
      ++figures.longRetries;
    } else {
      ++figures.longOthers;
      figures.lastLongOther = static_cast<int>(i);
    }
  }
  figures.ratio = oursTotal / sleepTotal;
  figures.oursUs = bench::Summarize(ours).median;
  figures.sleepUs = bench::Summarize(sleep).median;
  std::printf("%.6f %.1f %.1f %d %d %d %d %.1f %.1f %.3f %.3f", figures.ratio, figures.oursUs,
              figures.sleepUs, figures.longTrials, figures.longRetries, figures.longOthers,
              figures.lastLongOther, figures.oursMaxUs, figures.sleepMaxUs, figures.oursExcessMs,
              figures.sleepExcessMs);
  for (const double us : figures.trialUs) std::printf(" %.0f", us);
  std::printf("\n");
  std::fflush(stdout);
  return 0;
}

// Each start's figures, sorted by ratio; a start that did not end within a minute, or said
// nothing, counts as infinite.
std::vector<TStartFigures> Starts(int starts) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::vector<TStartFigures> all;
  for (int i = 0; i < starts; ++i) {
    std::wstring command = std::wstring(L"\"") + self + L"\" --one-start";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    TStartFigures figures;
    if (CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
      SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
      STARTUPINFOW startup = {};
      startup.cb = sizeof startup;
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdOutput = writeEnd;
      startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
      PROCESS_INFORMATION process = {};
      const BOOL started = CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &startup, &process);
      CloseHandle(writeEnd);
      if (started) {
        if (WaitForSingleObject(process.hProcess, 60'000) != WAIT_OBJECT_0)
          TerminateProcess(process.hProcess, 1);
        char line[256] = {};
        DWORD got = 0;
        ReadFile(readEnd, line, sizeof line - 1, &got, nullptr);
        static_assert(kTrials == 6, "the line read below carries six trials");
        std::sscanf(
            line, "%lf %lf %lf %d %d %d %d %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &figures.ratio,
            &figures.oursUs, &figures.sleepUs, &figures.longTrials, &figures.longRetries,
            &figures.longOthers, &figures.lastLongOther, &figures.oursMaxUs, &figures.sleepMaxUs,
            &figures.oursExcessMs, &figures.sleepExcessMs, &figures.trialUs[0], &figures.trialUs[1],
            &figures.trialUs[2], &figures.trialUs[3], &figures.trialUs[4], &figures.trialUs[5]);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
      }
      CloseHandle(readEnd);
    }
    all.push_back(figures);
  }
  std::sort(all.begin(), all.end(),
            [](const TStartFigures& a, const TStartFigures& b) { return a.ratio < b.ratio; });
  return all;
}

void PrintStarts(const char* how, int starts, double goal) {
  const std::vector<TStartFigures> all = Starts(starts);
  std::vector<double> ratios;
  for (const TStartFigures& start : all) ratios.push_back(start.ratio);
  const auto over = std::count_if(ratios.begin(), ratios.end(), [&](double r) { return r > goal; });
  std::printf(
      "\nTThread::Sleep(1) / Sleep(1) per start, %s: %d fresh processes, each 8 turns of 25"
      " pauses of both from its worker's first pause; sorted:\n ",
      how, starts);
  for (const double ratio : ratios) std::printf(" %.3f", ratio);
  std::printf("\n  worst %.4f, median %.4f; %d of %d over the goal <= %.2f: %s\n", ratios.back(),
              ratios[ratios.size() / 2], static_cast<int>(over), starts, goal,
              bench::Verdict(over == 0));
  // A pause of ours over 1.1 ms slept the timer or was held off; counted apart for the six
  // trials (timer, delay, ...), pauses 32, 64, ... (the retries of the way not chosen while the
  // first choice holds) and the rest.
  std::printf(
      "  each start, median us of a pause, and pauses of ours over %.0f us among 200:\n"
      "    ratio    ours   Sleep(1)  long: trials retries rest (last)  longest us: ours"
      " Sleep(1)  over 1.1 ms adds, ms: ours Sleep(1)  the six trials, us\n",
      kLongPauseUs);
  for (const TStartFigures& start : all) {
    std::printf("    %.3f %7.1f %8.1f        %6d %7d %4d (%4d)  %15.0f %8.0f %22.2f %8.2f  ",
                start.ratio, start.oursUs, start.sleepUs, start.longTrials, start.longRetries,
                start.longOthers, start.lastLongOther, start.oursMaxUs, start.sleepMaxUs,
                start.oursExcessMs, start.sleepExcessMs);
    for (const double us : start.trialUs) std::printf(" %.0f", us);
    std::printf("\n");
  }
  bench::PrintSummary(bench::Printed("Windows pause per start, %s, x Sleep(1)", how),
                      bench::Printed("every start <= %.2f", goal), "Sleep(1), same process",
                      bench::Printed("worst %.4f (median %.4f, %d of %d over)", ratios.back(),
                                     ratios[ratios.size() / 2], static_cast<int>(over), starts),
                      over == 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--one-start") == 0) return OneStart();
  if (argc > 1 && std::strcmp(argv[1], "--loaded-starts") == 0) {
    PrintStarts("with 8 busy cores", kLoadedStarts, kGoalLoadedToSleep);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--quiet-starts") == 0) {
    PrintStarts("quiet", kQuietStarts, kGoalToSleep);
    return 0;
  }
  const std::vector<bench::TPauseKind> kinds = {
      {"TThread::Sleep(1)", [] { rtl::TThread::Sleep(1); }},
      {"Sleep(1)", [] { Sleep(1); }},
      {"waitable timer, 1 ms", &TimerWait},
      {"NtDelayExecution 1 ms", [] { DelayFor(10'000); }},
      {"NtDelayExecution 0.9 ms + spin", &DelayThenSpin<9'000>},
      {"spin only", &DelayThenSpin<0>},
  };
  std::vector<bench::TPauseKindResult> results;
  bench::RunOnWorker(
      [&] { results = bench::TimeInTurns(kinds, kRounds, kPausesPerBlock, &ThreadCpuMs); });
  const bench::TPauseKindResult& ours = results[0];
  const bench::TPauseKindResult& sleep = results[1];

  std::printf(
      "Pause loops on a worker thread: %d rounds, each a block of %d pauses of 1 ms of every kind"
      " in turn; x floor = block wall time / %d ms (median, min, max over the rounds); cpu = the"
      " thread's processor time over its wall time, all rounds together (Wine counts it in 10 ms"
      " ticks: +-%.1f %% here)\n",
      kRounds, kPausesPerBlock, kPausesPerBlock, 100 * 10.0 / (kRounds * kPausesPerBlock));
  bench::PrintPauseTable(results);

  const bench::TSummary toSleep = bench::PairedRatio(ours, sleep);
  std::printf(
      "\nTThread::Sleep(1) / Sleep(1), round by round: median %.4f (min %.4f, max %.4f; goal <="
      " %.2f: %s); %.2f %% of a core\n"
      "  Sleep(1) is the peer of the goal: the pause every program on this system has.\n",
      toSleep.median, toSleep.min, toSleep.max, kGoalToSleep,
      bench::Verdict(toSleep.median <= kGoalToSleep), 100 * ours.CpuShare());
  const double shortestUs = bench::PrintPeerAndShortestPause(results, ours, kCpuBudget);

  bench::PrintSummary("Windows Sleep(1) loop, x the system's Sleep(1)",
                      bench::Printed("<= %.2f", kGoalToSleep), bench::PeersText(results, ours),
                      bench::Printed("%.4f (%.4f x floor, %.1f %% cpu)", toSleep.median,
                                     ours.Ratio().median, 100 * ours.CpuShare()),
                      toSleep.median <= kGoalToSleep);
  bench::PrintSummary("Windows Sleep(1), shortest pause us", ">= 1000", "-",
                      bench::Printed("%.1f", shortestUs), shortestUs >= 1000.0);
  const double cpuPoints = ours.CpuShare() - sleep.CpuShare();
  bench::PrintSummary("Windows Sleep(1) loop, cpu points over Sleep(1)'s",
                      bench::Printed("<= %+.1f", 100 * kCpuPointsOverSleep),
                      bench::Printed("Sleep(1) %.1f %%", 100 * sleep.CpuShare()),
                      bench::Printed("%+.1f (%.1f %%)", 100 * cpuPoints, 100 * ours.CpuShare()),
                      cpuPoints <= kCpuPointsOverSleep);

  PrintStarts("quiet", kQuietStarts, kGoalToSleep);
  return 0;
}
