// SPDX-License-Identifier: MIT
#pragma once

// Loops of 1 ms pauses, timed side by side: every kind of pause runs one block of pauses in
// turn, for several rounds, the order turning round by round so that none always follows
// another. Each block gives a ratio of its wall time to the floor (the pauses asked for) and
// the share of a core its thread used; every single pause is timed too, for the shortest.

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Stats.h"

namespace bench {

// The processor time the calling thread has used, in milliseconds.
using TCpuClock = double (*)();

struct TPauseKind {
  std::string name;
  std::function<void()> pause;  // one pause of 1 ms
  // Run on the measuring thread before each of the kind's blocks, e.g. to set its timer.
  std::function<void()> prepare = [] {};
};

struct TPauseKindResult {
  std::string name;
  std::vector<double> ratios;  // one per round, wall time over the floor
  // One per round, the part of the ratio that came from pauses over 1.5 ms: a thread the
  // machine held off that long was not late for its timer, and no way of pausing wins it back.
  std::vector<double> heldOff;
  double cpuMs = 0;  // over every block
  double wallMs = 0;
  std::vector<double> pausesUs;  // every single pause

  TSummary Ratio() const { return Summarize(ratios); }
  TSummary PauseUs() const { return Summarize(pausesUs); }
  // Round by round, the ratio less what the machine held the thread off.
  TSummary RatioLessHeldOff() const {
    std::vector<double> less;
    for (std::size_t i = 0; i < ratios.size() && i < heldOff.size(); ++i)
      less.push_back(ratios[i] - heldOff[i]);
    return Summarize(std::move(less));
  }
  double CpuShare() const { return wallMs > 0 ? cpuMs / wallMs : 0; }
};

inline std::vector<TPauseKindResult> TimeInTurns(const std::vector<TPauseKind>& kinds, int rounds,
                                                 int pausesPerBlock, TCpuClock cpuMs) {
  std::vector<TPauseKindResult> results(kinds.size());
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    results[k].name = kinds[k].name;
    results[k].pausesUs.reserve(static_cast<std::size_t>(rounds * pausesPerBlock));
  }
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t turn = 0; turn < kinds.size(); ++turn) {
      const std::size_t k = (turn + static_cast<std::size_t>(round)) % kinds.size();
      TPauseKindResult& result = results[k];
      kinds[k].prepare();
      const double cpuStart = cpuMs();
      const auto blockStart = TClock::now();
      for (int i = 0; i < pausesPerBlock; ++i) {
        const auto start = TClock::now();
        kinds[k].pause();
        result.pausesUs.push_back(Microseconds(TClock::now() - start));
      }
      const double wallMs = Milliseconds(TClock::now() - blockStart);
      double heldUs = 0;
      for (auto us = result.pausesUs.end() - pausesPerBlock; us != result.pausesUs.end(); ++us)
        heldUs += *us > 1500 ? *us - 1000 : 0;
      result.heldOff.push_back(heldUs / 1000.0 / pausesPerBlock);
      result.cpuMs += cpuMs() - cpuStart;
      result.wallMs += wallMs;
      result.ratios.push_back(wallMs / pausesPerBlock);
    }
  }
  return results;
}

inline void PrintPauseTable(const std::vector<TPauseKindResult>& results) {
  std::printf("%-30s %8s %8s %8s %7s %9s %9s %9s %9s %9s\n", "pause", "x floor", "min", "max",
              "cpu %", "less held", "pause min", "median", "p99", "max us");
  for (const TPauseKindResult& r : results) {
    const TSummary ratio = r.Ratio();
    const TSummary pause = r.PauseUs();
    std::printf("%-30s %8.4f %8.4f %8.4f %7.2f %9.4f %9.1f %9.1f %9.1f %9.1f\n", r.name.c_str(),
                ratio.median, ratio.min, ratio.max, 100 * r.CpuShare(), r.RatioLessHeldOff().median,
                pause.min, pause.median, pause.p99, pause.max);
  }
  std::printf(
      "less held: x floor less what pauses over 1.5 ms added, the machine holding the thread"
      " off, which no way of pausing wins back\n");
}

// Round by round, `ours` over `peer`: the two blocks of one round ran a few seconds apart at
// most, under the same load.
inline TSummary PairedRatio(const TPauseKindResult& ours, const TPauseKindResult& peer) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.ratios.size() && i < peer.ratios.size(); ++i)
    ratios.push_back(ours.ratios[i] / peer.ratios[i]);
  return Summarize(std::move(ratios));
}

// The honest peer of `ours`: of the other kinds, the one with the lowest median ratio among
// those using no more of a core than `cpuBudget` allows. A kind that spends more buys its
// speed with what the goal forbids. Null if none keeps to the budget.
inline const TPauseKindResult* StrongestWithin(const std::vector<TPauseKindResult>& results,
                                               const TPauseKindResult& ours, double cpuBudget) {
  const TPauseKindResult* best = nullptr;
  for (const TPauseKindResult& r : results) {
    if (&r == &ours || r.CpuShare() > cpuBudget) continue;
    if (!best || r.Ratio().median < best->Ratio().median) best = &r;
  }
  return best;
}

// The result of the kind called `name`, which the caller put among `results`.
inline const TPauseKindResult& Named(const std::vector<TPauseKindResult>& results,
                                     const std::string& name) {
  for (const TPauseKindResult& r : results) {
    if (r.name == name) return r;
  }
  throw std::logic_error("no pause kind named " + name);
}

// Prints how `ours` compares with its honest peer (StrongestWithin) and its shortest single
// pause, which may never be under 1 ms; returns that shortest pause in microseconds.
inline double PrintPeerAndShortestPause(const std::vector<TPauseKindResult>& results,
                                        const TPauseKindResult& ours, double cpuBudget) {
  if (const TPauseKindResult* peer = StrongestWithin(results, ours, cpuBudget)) {
    const TSummary paired = PairedRatio(ours, *peer);
    std::printf(
        "strongest honest peer: %s, the fastest other pause that keeps within %.1f %% of a core"
        " (a pure spin is faster and costs the whole core)\n  TThread::Sleep(1) / it, round by"
        " round: median %.4f (min %.4f, max %.4f)\n",
        peer->name.c_str(), 100 * cpuBudget, paired.median, paired.min, paired.max);
  }
  const double shortestUs = ours.PauseUs().min;
  std::printf("shortest single TThread::Sleep(1): %.1f us (%s)\n", shortestUs,
              shortestUs >= 1000.0 ? "never under 1 ms" : "UNDER 1 ms");
  if (shortestUs < 1000.0) std::fprintf(stderr, "SHORT PAUSE: %.1f us\n", shortestUs);
  return shortestUs;
}

// "name ratio (cpu %)" for every kind but `ours`, for a summary line.
inline std::string PeersText(const std::vector<TPauseKindResult>& results,
                             const TPauseKindResult& ours) {
  std::string text;
  for (const TPauseKindResult& r : results) {
    if (&r == &ours) continue;
    if (!text.empty()) text += "; ";
    text += Printed("%s %.4f (%.1f %% cpu)", r.name.c_str(), r.Ratio().median, 100 * r.CpuShare());
  }
  return text;
}

}  // namespace bench
