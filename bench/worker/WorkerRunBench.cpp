// A whole run of the counting worker to N = 2000: the wall time from StartWork to the wsOver
// status, against the N ms floor and against a plain nanosleep loop of the same length. Prints
// figures and ratios; never fails on a time.

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include "PrivateRuntimeDir.h"
#include "Stats.h"
#include "uWorkThread.h"

namespace {

constexpr std::int32_t kNum = 2000;
constexpr int kRuns = 5;
constexpr double kGoalRatio = 1.025;

// Waits on the benchmark's thread for the worker to report the end of a run.
class RunWaiter {
 public:
  void OnWorkStatus(TWorkThread* Sender, TWorkStatus AStatus) {
    if (AStatus != TWorkStatus::wsOver) return;
    std::lock_guard lock(FMutex);
    FSum = Sender->Sum();
    ++FRuns;
    FOver.notify_all();
  }
  std::int64_t WaitForRun(int run) {
    std::unique_lock lock(FMutex);
    FOver.wait(lock, [&] { return FRuns >= run; });
    return FSum;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FOver;
  int FRuns = 0;
  std::int64_t FSum = 0;
};

double PlainNanosleepLoopMs() {
  const auto start = bench::TClock::now();
  const timespec oneMs{0, 1'000'000L};
  for (int i = 0; i < kNum; ++i) nanosleep(&oneMs, nullptr);
  return bench::Microseconds(bench::TClock::now() - start) / 1000.0;
}

}  // namespace

int main() {
  const bench::TPrivateRuntimeDir runtimeDir;

  std::vector<double> runMs;
  std::int64_t sum = 0;
  {
    RunWaiter waiter;
    auto worker = TWorkThread::Create();
    worker->SetOnWorkStatus(TOnWorkStatus(&waiter, &RunWaiter::OnWorkStatus));
    worker->SetNum(kNum);
    for (int run = 1; run <= kRuns; ++run) {
      const auto start = bench::TClock::now();
      worker->StartWork();
      sum = waiter.WaitForRun(run);
      runMs.push_back(bench::Microseconds(bench::TClock::now() - start) / 1000.0);
    }
  }
  const bench::TSummary worker = bench::Summarize(runMs);
  const double plainMs = PlainNanosleepLoopMs();

  std::printf("Counting worker, a whole run to N = %d (StartWork to wsOver), %d runs\n", kNum,
              kRuns);
  std::printf("  sum %lld\n", static_cast<long long>(sum));
  std::printf("  run        min %8.1f ms  median %8.1f ms  max %8.1f ms\n", worker.min,
              worker.median, worker.max);
  std::printf("  ratio to the %d ms floor: median %.3f (goal <= %.3f: %s)\n", kNum,
              worker.median / kNum, kGoalRatio,
              worker.median / kNum <= kGoalRatio ? "met" : "NOT met");
  std::printf("  plain nanosleep loop of %d pauses: %.1f ms, ratio %.3f\n", kNum, plainMs,
              plainMs / kNum);
  std::printf("  worker run / plain loop: %.3f\n", worker.median / plainMs);
  return 0;
}
