// How close a loop of 1 ms pauses comes to its floor on Windows: TThread::Sleep(1) against the
// system's own Sleep(1), as it is and inside timeBeginPeriod(1), and against a bare wait on a
// high-resolution waitable timer (what TThread::Sleep is built on), on a worker and on the main
// thread. Under Wine the timer period changes nothing; on Windows the default period of 15.6 ms
// is what TThread::Sleep has to beat. Prints figures and ratios; never fails on a time.

#include <windows.h>
// After <windows.h>, whose types it uses.
#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ClosureThread.h"
#include "PauseLoop.h"
#include "Stats.h"
#include "rtl/Thread.h"

// Windows 10 1803 and later; older headers lack the name, older systems refuse the flag.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

constexpr int kPauses = 2000;
constexpr double kFloorMs = kPauses * 1.0;
constexpr double kGoalRatio = 1.05;

using TPause = void (*)();

struct TLoopResult {
  TPause how = nullptr;
  const char* pause = "";
  const char* thread = "";
  double wallMs = 0;
  bench::TSummary pauseUs;
  double Ratio() const { return wallMs / kFloorMs; }
};

void PlainSleep() {
  Sleep(1);
}

// A thread's own timer, made at its first pause.
struct TThreadTimer {
  HANDLE handle = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                         TIMER_ALL_ACCESS);
  ~TThreadTimer() {
    if (handle) CloseHandle(handle);
  }
};

// One relative due time of 1 ms per pause.
void TimerWait() {
  thread_local const TThreadTimer timer;
  LARGE_INTEGER due;
  due.QuadPart = -10'000;  // 100 ns units, negative: relative to now
  if (timer.handle && SetWaitableTimer(timer.handle, &due, 0, nullptr, nullptr, FALSE))
    WaitForSingleObject(timer.handle, INFINITE);
}

void RtlSleep() {
  rtl::TThread::Sleep(1);
}

TLoopResult MeasureLoop(const char* pauseName, const char* threadName, TPause pause) {
  const bench::TPauseLoop loop = bench::TimePauses(kPauses, pause);
  return {pause, pauseName, threadName, loop.wallMs, loop.pauseUs};
}

void PrintRow(const TLoopResult& r) {
  std::printf("%-24s %-7s %9.1f %8.4f %9.1f %9.1f %9.1f %9.1f\n", r.pause, r.thread, r.wallMs,
              r.Ratio(), r.pauseUs.min, r.pauseUs.median, r.pauseUs.p99, r.pauseUs.max);
}

struct TThreadResults {
  TLoopResult plain, fine, timer, rtl;
};

TThreadResults MeasureAll(const char* threadName) {
  // The system's loops come first: should TThread::Sleep fall back to asking for a 1 ms period,
  // the process keeps it from then on.
  TThreadResults r;
  r.plain = MeasureLoop("Sleep(1)", threadName, &PlainSleep);
  timeBeginPeriod(1);  // the whole process's, so asked for around this one loop only
  r.fine = MeasureLoop("Sleep(1), period 1 ms", threadName, &PlainSleep);
  timeEndPeriod(1);
  r.timer = MeasureLoop("waitable timer, 1 ms", threadName, &TimerWait);
  r.rtl = MeasureLoop("TThread::Sleep(1)", threadName, &RtlSleep);
  return r;
}

void PrintComparison(const char* threadName, const TThreadResults& r) {
  std::printf(
      "%s: TThread::Sleep loop %.4f x floor (goal <= %.2f: %s); Sleep(1) %.4f x, at period 1 ms"
      " %.4f x, waitable timer %.4f x\n"
      "        TThread::Sleep / Sleep(1) wall time %.4f, / waitable timer %.4f\n",
      threadName, r.rtl.Ratio(), kGoalRatio, bench::Verdict(r.rtl.Ratio() <= kGoalRatio),
      r.plain.Ratio(), r.fine.Ratio(), r.timer.Ratio(), r.rtl.wallMs / r.plain.wallMs,
      r.rtl.wallMs / r.timer.wallMs);
}

}  // namespace

int main() {
  TThreadResults worker;
  bench::RunOnWorker([&worker] { worker = MeasureAll("worker"); });
  const TThreadResults main = MeasureAll("main");
  const TLoopResult results[] = {worker.plain, worker.fine, worker.timer, worker.rtl,
                                 main.plain,   main.fine,   main.timer,   main.rtl};

  std::printf("Pause loops: %d pauses of 1 ms, floor %.0f ms; single pauses in us\n", kPauses,
              kFloorMs);
  std::printf("%-24s %-7s %9s %8s %9s %9s %9s %9s\n", "pause", "thread", "wall ms", "x floor",
              "min", "median", "p99", "max");
  for (const TLoopResult& r : results) PrintRow(r);
  std::printf("\n");
  PrintComparison("worker", worker);
  PrintComparison("main  ", main);

  // TThread::Sleep promises at least the time asked for: a shorter pause of it is a fault. The
  // system's own waits promise no such thing and are only noted.
  for (const TLoopResult& r : results) {
    if (r.pauseUs.min >= 1000.0) continue;
    if (r.how == &RtlSleep) {
      std::printf("!!! SHORT PAUSE: %s on the %s thread paused only %.1f us, under 1 ms !!!\n",
                  r.pause, r.thread, r.pauseUs.min);
      std::fprintf(stderr, "SHORT PAUSE: %s on the %s thread: %.1f us\n", r.pause, r.thread,
                   r.pauseUs.min);
    } else {
      std::printf("note: %s on the %s thread paused %.1f us once, under 1 ms\n", r.pause, r.thread,
                  r.pauseUs.min);
    }
  }
  const double shortestRtlUs = std::min(worker.rtl.pauseUs.min, main.rtl.pauseUs.min);
  std::printf("shortest single TThread::Sleep(1): %.1f us (%s)\n", shortestRtlUs,
              shortestRtlUs >= 1000.0 ? "never under 1 ms" : "UNDER 1 ms");
  return 0;
}
