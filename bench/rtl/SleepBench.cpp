// SPDX-License-Identifier: MIT
// How close a loop of 1 ms pauses comes to its floor on Linux, and what it costs: TThread::Sleep(1)
// beside every other way of pausing, in turns on one worker thread, with each one's share of a
// core. Prints figures and ratios; never fails on a time.

#include <cstdio>
#include <vector>

#include "ClosureThread.h"
#include "LoadAverage.h"
#include "PauseLoop.h"
#include "PosixPauses.h"
#include "Stats.h"
#include "SummaryLine.h"

namespace {

constexpr int kRounds = 8;
constexpr int kPausesPerBlock = 250;
constexpr double kGoalRatio = 1.0025;
// A share of a core moves with the machine; the pause may spend at most this much more of one
// than a plain sleep loop measured beside it.
constexpr double kCpuPointsOverPlain = 2.0;
constexpr const char* kPlainSleep = "nanosleep 1 ms, default slack";

}  // namespace

int main() {
  // The main thread never pauses through TThread, so its slack is still the default.
  const unsigned long defaultSlackNs = bench::posix::TimerSlackNs();
  const std::vector<bench::TPauseKind> kinds = bench::posix::SleepAndPeers(defaultSlackNs);
  const double loadBefore = bench::LoadAverage();
  std::vector<bench::TPauseKindResult> results;
  bench::RunOnWorker([&] {
    results = bench::TimeInTurns(kinds, kRounds, kPausesPerBlock, &bench::posix::ThreadCpuMs);
  });
  const bench::TPauseKindResult& ours = results.front();
  const bench::TPauseKindResult& plain = bench::Named(results, kPlainSleep);
  const double cpuBudget = plain.CpuShare() + kCpuPointsOverPlain / 100;
  const double cpuPoints = 100 * (ours.CpuShare() - plain.CpuShare());

  std::printf(
      "Pause loops on a worker thread: %d rounds, each a block of %d pauses of 1 ms of every kind"
      " in turn; x floor = block wall time / %d ms (median, min, max over the rounds); cpu = the"
      " thread's processor time over its wall time; load average %.1f before, %.1f after\n",
      kRounds, kPausesPerBlock, kPausesPerBlock, loadBefore, bench::LoadAverage());
  bench::PrintPauseTable(results);

  const bench::TSummary ratio = ours.Ratio();
  std::printf(
      "\nTThread::Sleep(1): %.4f x floor (min %.4f, max %.4f; goal <= %.4f: %s), %.2f %% of a"
      " core, %+.1f points over the plain sleep loop's %.2f %% (goal <= %+.1f: %s)\n",
      ratio.median, ratio.min, ratio.max, kGoalRatio, bench::Verdict(ratio.median <= kGoalRatio),
      100 * ours.CpuShare(), cpuPoints, 100 * plain.CpuShare(), kCpuPointsOverPlain,
      bench::Verdict(cpuPoints <= kCpuPointsOverPlain));
  const double shortestUs = bench::PrintPeerAndShortestPause(results, ours, cpuBudget);

  const std::string peers = bench::PeersText(results, ours);
  bench::PrintSummary("Linux Sleep(1) loop, x floor", bench::Printed("<= %.4f", kGoalRatio), peers,
                      bench::Printed("%.4f", ratio.median), ratio.median <= kGoalRatio);
  bench::PrintSummary("Linux Sleep(1) loop, cpu points over a plain sleep loop's",
                      bench::Printed("<= %+.1f", kCpuPointsOverPlain),
                      bench::Printed("%s %.1f %%", kPlainSleep, 100 * plain.CpuShare()),
                      bench::Printed("%+.1f (%.2f %%)", cpuPoints, 100 * ours.CpuShare()),
                      cpuPoints <= kCpuPointsOverPlain);
  bench::PrintSummary("Linux Sleep(1), shortest pause us", ">= 1000", "-",
                      bench::Printed("%.1f", shortestUs), shortestUs >= 1000.0);
  return 0;
}
