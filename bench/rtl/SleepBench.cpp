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
constexpr double kGoalRatio = 1.01;
constexpr double kCpuBudget = 0.03;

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

  std::printf(
      "Pause loops on a worker thread: %d rounds, each a block of %d pauses of 1 ms of every kind"
      " in turn; x floor = block wall time / %d ms (median, min, max over the rounds); cpu = the"
      " thread's processor time over its wall time; load average %.1f before, %.1f after\n",
      kRounds, kPausesPerBlock, kPausesPerBlock, loadBefore, bench::LoadAverage());
  bench::PrintPauseTable(results);

  const bench::TSummary ratio = ours.Ratio();
  std::printf(
      "\nTThread::Sleep(1): %.4f x floor (min %.4f, max %.4f; goal <= %.2f: %s), %.2f %% of a"
      " core (goal <= %.0f %%: %s)\n",
      ratio.median, ratio.min, ratio.max, kGoalRatio, bench::Verdict(ratio.median <= kGoalRatio),
      100 * ours.CpuShare(), 100 * kCpuBudget, bench::Verdict(ours.CpuShare() <= kCpuBudget));
  const double shortestUs = bench::PrintPeerAndShortestPause(results, ours, kCpuBudget);

  const std::string peers = bench::PeersText(results, ours);
  bench::PrintSummary("Linux Sleep(1) loop, x floor", bench::Printed("<= %.2f", kGoalRatio), peers,
                      bench::Printed("%.4f", ratio.median), ratio.median <= kGoalRatio);
  bench::PrintSummary("Linux Sleep(1) loop, % of a core",
                      bench::Printed("<= %.0f", 100 * kCpuBudget), peers,
                      bench::Printed("%.2f", 100 * ours.CpuShare()), ours.CpuShare() <= kCpuBudget);
  bench::PrintSummary("Linux Sleep(1), shortest pause us", ">= 1000", "-",
                      bench::Printed("%.1f", shortestUs), shortestUs >= 1000.0);
  return 0;
}
