// SPDX-License-Identifier: MIT
// How long a call takes to get from a worker onto the UI thread through the UI-thread call queue
// alone, with no window loop: the queue's wake hook raises a futex the UI thread sleeps on, and
// the UI thread then runs CheckSynchronize as a loop does. Its honest peer is that same futex
// raised with nothing of ours around it (a ping-pong that carries only the moment it was sent):
// the floor of any hand-off between two threads, and the wake the queue rides on here, so the
// ratio is what the queue itself adds. The two take turns call by call; each figure is a median
// per block, the ratios median (min-max) over the repeats. Prints figures; never fails on a time.

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ClosureThread.h"
#include "FutexSignal.h"
#include "HandOffBlocks.h"
#include "Repeats.h"
#include "Stats.h"
#include "SummaryLine.h"
#include "rtl/CallQueue.h"
#include "rtl/Thread.h"

namespace {

using bench::TClock;

// The queue may add no more than the window's hand-off may add to Qt's own wake.
constexpr double kGoalRatio = 1.05;

// What the call queue's wake hook raises. A hook is a plain function, so this lives for the whole
// process; the UI thread is its only waiter.
bench::TFutexSignal& UiWoken() {
  static bench::TFutexSignal signal;
  return signal;
}
void WakeUiThread() {
  UiWoken().Raise();
}

enum TPath { pQueue, pFloor, pCount };

// One block of one-at-a-time hand-offs from a fresh worker, the two paths call by call: the
// queue's (the hook raises the UI thread's futex) and the bare futex raised by the worker itself
// with the moment it sent. The UI thread sleeps on that one futex for both.
struct TBlock {
  int rounds;
  int first;  // the path of the even calls
  std::array<std::vector<double>, pCount> samples;
  TClock::time_point floorStart;  // written before the raise, read after it is seen
  bool floorPending = false;      // likewise
  bench::TFutexSignal landed;     // the worker waits for each call to land before the next
  int ran = 0;                    // UI thread only

  TPath PathOf(int call) const { return static_cast<TPath>((call + first) % 2); }

  void Landed(TClock::time_point start) {
    samples[static_cast<std::size_t>(PathOf(ran))].push_back(
        bench::Microseconds(TClock::now() - start));
    ++ran;
    landed.Raise();
  }
};

std::array<std::vector<double>, pCount> OneWayBlock(int rounds, int first, unsigned pauseMs) {
  TBlock block{rounds, first, {}, {}, false, {}, 0};
  auto worker = rtl::TThread::CreateStarted<bench::TClosureThread>([&block, pauseMs] {
    for (int i = 0; i < block.rounds; ++i) {
      if (pauseMs) rtl::TThread::Sleep(pauseMs);
      const auto start = TClock::now();
      if (block.PathOf(i) == pQueue) {
        // Two words of capture, so the closure fits in std::function without an allocation.
        rtl::TThread::Queue(nullptr, [b = &block, start] { b->Landed(start); });
      } else {
        block.floorStart = start;
        block.floorPending = true;
        UiWoken().Raise();
      }
      block.landed.Await();
    }
  });
  while (block.ran < rounds) {
    UiWoken().Await();
    if (block.floorPending) {
      block.floorPending = false;
      block.Landed(block.floorStart);
    } else {
      rtl::CheckSynchronize();
    }
  }
  worker->WaitFor();
  return std::move(block.samples);
}

struct TScenario {
  const char* title;
  const char* measure;
  int repeats;
  int blockRounds;  // calls of each path per block
  unsigned pauseMs;
};

void RunScenario(const TScenario& s) {
  OneWayBlock(s.blockRounds / 2, 0, s.pauseMs);  // warm-up
  const bench::THandOffBlocks<pCount> blocks(
      s.repeats, [&s](int r) { return OneWayBlock(2 * s.blockRounds, r % 2, s.pauseMs); });

  std::printf("\n%s; %d repeats of %d calls of each path\n", s.title, s.repeats, s.blockRounds);
  blocks.PrintTable({"TThread::Queue + CheckSynchronize", "futex ping-pong (floor)"}, 40,
                    "block medians");
  const bench::TSpread ratio = blocks.Ratio(pQueue, pFloor);
  const bool met = ratio.median <= kGoalRatio;
  std::printf("  queue / floor, call by call in the same blocks: %s (goal <= %.2f: %s)\n",
              bench::Format(ratio).c_str(), kGoalRatio, bench::Verdict(met));
  const std::string goal = bench::Printed("<= %.2f x floor", kGoalRatio);
  bench::PrintSummary(s.measure, goal, "futex ping-pong floor", bench::Format(ratio) + " x floor",
                      met);
}

// Worker to UI thread and back: from the call to the worker running on after it. No goal: the
// program's worker synchronizes once per run.
void RoundTrip(int rounds) {
  std::vector<double> samples;
  samples.reserve(static_cast<std::size_t>(rounds));
  int ran = 0;
  auto worker = rtl::TThread::CreateStarted<bench::TClosureThread>([&samples, &ran, rounds] {
    std::vector<double> mine;
    mine.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
      const auto start = TClock::now();
      rtl::TThread::Synchronize(nullptr, [&ran] { ++ran; });
      mine.push_back(bench::Microseconds(TClock::now() - start));
    }
    samples = std::move(mine);
  });
  while (ran < rounds) {
    UiWoken().Await();
    rtl::CheckSynchronize();
  }
  worker->WaitFor();
  const bench::TSummary t = bench::Summarize(samples);
  std::printf(
      "\nRound trip through TThread::Synchronize, %d calls: median %.2f us, p99 %.2f, min"
      " %.2f, max %.2f (no goal)\n",
      rounds, t.median, t.p99, t.min, t.max);
}

}  // namespace

int main() {
  rtl::SetWakeMainThread(&WakeUiThread);
  std::printf(
      "Hand-off to the UI thread through the call queue alone, us; the UI thread sleeps"
      " on a futex in every path\n");
  const TScenario scenarios[] = {
      {"Cold: each call sent after TThread::Sleep(1), as the counting worker does",
       "call queue alone, cold (after 1 ms pause)", 20, 100, 1},
      {"Hot: each call sent as soon as the last one landed", "call queue alone, hot (back to back)",
       20, 1000, 0},
  };
  for (const TScenario& s : scenarios) RunScenario(s);
  RoundTrip(10'000);
  rtl::SetWakeMainThread(nullptr);
  return 0;
}
