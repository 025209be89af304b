// SPDX-License-Identifier: MIT
// How close a loop of 1 ms pauses comes to its floor on Windows (here under Wine), and what it
// costs: TThread::Sleep(1) beside the system's own Sleep(1) and the other ways of pausing, in
// turns on one worker thread, with each one's share of a core. Prints figures and ratios; never
// fails on a time.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "ClosureThread.h"
#include "PauseLoop.h"
#include "Stats.h"
#include "SummaryLine.h"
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

}  // namespace

int main() {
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
  return 0;
}
