// How close a loop of 1 ms pauses comes to its floor: TThread::Sleep(1) against a plain relative
// nanosleep of 1 ms with the thread's timer slack left as it was, on a worker and on the main
// thread. Prints figures and ratios; never fails on a time.

#include <sys/prctl.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "ClosureThread.h"
#include "PauseLoop.h"
#include "Stats.h"
#include "rtl/Thread.h"

namespace {

constexpr int kPauses = 2000;
constexpr double kFloorMs = kPauses * 1.0;
constexpr double kGoalRatio = 1.025;

struct TLoopResult {
  const char* pause = "";
  const char* thread = "";
  unsigned long slackNs = 0;  // the thread's timer slack once the loop is over
  double wallMs = 0;
  bench::TSummary pauseUs;
  double Ratio() const { return wallMs / kFloorMs; }
};

using TPause = void (*)();

void PlainNanosleep() {
  const timespec oneMs{0, 1'000'000L};
  nanosleep(&oneMs, nullptr);
}

void RtlSleep() {
  rtl::TThread::Sleep(1);
}

TLoopResult MeasureLoop(const char* pauseName, const char* threadName, TPause pause) {
  const bench::TPauseLoop loop = bench::TimePauses(kPauses, pause);
  const auto slack = static_cast<unsigned long>(prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL));
  return {pauseName, threadName, slack, loop.wallMs, loop.pauseUs};
}

TLoopResult MeasureOnWorker(const char* pauseName, TPause pause) {
  TLoopResult result;
  bench::RunOnWorker([&] { result = MeasureLoop(pauseName, "worker", pause); });
  return result;
}

void PrintRow(const TLoopResult& r) {
  std::printf("%-22s %-7s %9lu %9.1f %8.4f %9.1f %9.1f %9.1f %9.1f\n", r.pause, r.thread, r.slackNs,
              r.wallMs, r.Ratio(), r.pauseUs.min, r.pauseUs.median, r.pauseUs.p99, r.pauseUs.max);
}

void PrintComparison(const char* threadName, const TLoopResult& rtl, const TLoopResult& plain) {
  std::printf(
      "%s: TThread::Sleep loop %.4f x floor (goal <= %.3f: %s), plain nanosleep %.4f x;"
      " TThread/plain wall time %.4f\n",
      threadName, rtl.Ratio(), kGoalRatio, rtl.Ratio() <= kGoalRatio ? "met" : "NOT MET",
      plain.Ratio(), rtl.wallMs / plain.wallMs);
}

}  // namespace

int main() {
  // A new thread takes its creator's current timer slack, and TThread::Sleep lowers the slack
  // of the thread it runs on for good. So the workers come first, while the main thread still
  // has the default, and on the main thread the plain loop runs before the TThread one.
  const TLoopResult workerPlain = MeasureOnWorker("nanosleep(1 ms)", &PlainNanosleep);
  const TLoopResult workerRtl = MeasureOnWorker("TThread::Sleep(1)", &RtlSleep);
  const TLoopResult mainPlain = MeasureLoop("nanosleep(1 ms)", "main", &PlainNanosleep);
  const TLoopResult mainRtl = MeasureLoop("TThread::Sleep(1)", "main", &RtlSleep);
  const TLoopResult results[] = {workerPlain, workerRtl, mainPlain, mainRtl};

  std::printf("Pause loops: %d pauses of 1 ms, floor %.0f ms; single pauses in us\n", kPauses,
              kFloorMs);
  std::printf("%-22s %-7s %9s %9s %8s %9s %9s %9s %9s\n", "pause", "thread", "slack ns", "wall ms",
              "x floor", "min", "median", "p99", "max");
  for (const TLoopResult& r : results) {
    PrintRow(r);
  }
  std::printf("\n");
  PrintComparison("worker", workerRtl, workerPlain);
  PrintComparison("main  ", mainRtl, mainPlain);

  double shortestUs = results[0].pauseUs.min;
  for (const TLoopResult& r : results) {
    shortestUs = std::min(shortestUs, r.pauseUs.min);
    if (r.pauseUs.min < 1000.0) {
      std::printf("!!! SHORT PAUSE: %s on the %s thread paused only %.1f us, under 1 ms !!!\n",
                  r.pause, r.thread, r.pauseUs.min);
      std::fprintf(stderr, "SHORT PAUSE: %s on the %s thread: %.1f us\n", r.pause, r.thread,
                   r.pauseUs.min);
    }
  }
  std::printf("shortest single pause of all loops: %.1f us (%s)\n", shortestUs,
              shortestUs >= 1000.0 ? "never under 1 ms" : "UNDER 1 ms");
  return 0;
}
