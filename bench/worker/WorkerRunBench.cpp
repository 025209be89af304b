// SPDX-License-Identifier: MIT
// A whole run of the counting worker to N = 2000 through the real window: Count pressed in
// FrmMain (offscreen unless QT_QPA_PLATFORM says otherwise) to the "Sum:" line in its log,
// against the N ms floor, with the worker's share of a core over the run. In turns with it, on a
// worker thread of its own, loops of 1 ms pauses: TThread::Sleep(1) alone and the peers that
// keep to a small share of a core. Prints figures and ratios; never fails on a time.

#include <sys/types.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ClosureThread.h"
#include "LoadAverage.h"
#include "OffscreenByDefault.h"
#include "PauseLoop.h"
#include "PosixPauses.h"
#include "PrivateRuntimeDir.h"
#include "ShownWindow.h"
#include "Stats.h"
#include "SummaryLine.h"
#include "ThreadWakes.h"
#include "rtl/SysUtils.h"
#include "uFrmMain.h"
#include "ui/Application.h"

namespace {

constexpr std::int32_t kNum = 2000;
constexpr int kRounds = 5;
constexpr int kPeerPauses = 500;
constexpr double kGoalRatio = 1.01;
// The window's part of a run: the run against the same pauses in a bare loop of the program's
// own TThread::Sleep(1), round by round.
constexpr double kGoalOverOwnLoop = 1.0005;
// A share of a core moves with the machine: the worker may spend at most this much more of one
// than a plain sleep to each deadline, measured beside it.
constexpr double kCpuPointsOverPlain = 2.0;
constexpr const char* kOwnLoop = "TThread::Sleep(1)";
constexpr const char* kPlainSleep = "deadline sleep, slack 1 ns";

// One thread's account with the scheduler so far: its time on a processor, and its time ready
// to run but left waiting for one (the machine holding it off).
struct TSchedAccount {
  double cpuMs = 0;
  double waitMs = 0;
};

TSchedAccount ReadSchedAccount(pid_t id) {
  std::ifstream schedstat("/proc/self/task/" + std::to_string(id) + "/schedstat");
  double cpuNs = 0;
  double waitNs = 0;
  schedstat >> cpuNs >> waitNs;
  return {cpuNs / 1e6, waitNs / 1e6};
}

bool EndsWithSum(const std::vector<rtl::UnicodeString>& lines, std::size_t atLeast) {
  return lines.size() >= atLeast && rtl::ToUtf8(lines.back()).rfind("Sum:", 0) == 0;
}

struct TWindowRun {
  double ms = 0;
  double workerCpuMs = 0;
  double workerWaitMs = 0;
  std::string sum;
};

// Count pressed to the sum in the log, then on until Count is back, ready for the next run.
TWindowRun RunThroughWindow(pid_t worker) {
  const std::size_t linesBefore = FrmMain->memMsg->Lines().Strings().size();
  QTimer guard;  // wakes the wait now and then, so the bound below is kept
  guard.start(100);
  const TSchedAccount accountStart = ReadSchedAccount(worker);
  const auto start = bench::TClock::now();
  const auto bound = start + std::chrono::seconds(60);
  FrmMain->btnCount->Click();
  while (!EndsWithSum(FrmMain->memMsg->Lines().Strings(), linesBefore + 3)) {
    if (bench::TClock::now() > bound) throw std::runtime_error("no sum within 60 s");
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  TWindowRun run;
  run.ms = bench::Milliseconds(bench::TClock::now() - start);
  const TSchedAccount accountEnd = ReadSchedAccount(worker);
  run.workerCpuMs = accountEnd.cpuMs - accountStart.cpuMs;
  run.workerWaitMs = accountEnd.waitMs - accountStart.waitMs;
  run.sum = rtl::ToUtf8(FrmMain->memMsg->Lines().Strings().back());
  while (!FrmMain->btnCount->Enabled()) {
    if (bench::TClock::now() > bound) throw std::runtime_error("Count not back within 60 s");
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return run;
}

void Append(bench::TPauseKindResult& all, const bench::TPauseKindResult& round) {
  all.name = round.name;
  all.ratios.insert(all.ratios.end(), round.ratios.begin(), round.ratios.end());
  all.heldOff.insert(all.heldOff.end(), round.heldOff.begin(), round.heldOff.end());
  all.pausesUs.insert(all.pausesUs.end(), round.pausesUs.begin(), round.pausesUs.end());
  all.cpuMs += round.cpuMs;
  all.wallMs += round.wallMs;
}

double CurrentThreadCpuMs() {
  return bench::posix::ThreadCpuMs();
}

}  // namespace

int main() {
  const bench::TPrivateRuntimeDir runtimeDir;  // the program's wake event, ours alone
  const unsigned long defaultSlackNs = bench::posix::TimerSlackNs();
  std::vector<bench::TPauseKind> peerKinds = bench::posix::SleepAndPeers(defaultSlackNs);
  // The plain sleep is no honest peer (its slack is the kernel's default) and a pure spin
  // spends the whole core: both are in the pause-loop benchmark.
  std::erase_if(peerKinds, [](const bench::TPauseKind& kind) {
    return kind.name == "nanosleep 1 ms, default slack" || kind.name == "spin only";
  });

  bench::UseOffscreenUnlessChosen();
  ui::Application->Initialize();
  const std::vector<pid_t> before = bench::ThreadIds();
  ui::Application->CreateForm(FrmMain);
  // The toolkit names its own threads: the worker is the one new thread under its name.
  const pid_t worker = bench::NewThreadNamed(before, "TWorkThread");
  if (worker == 0) {
    std::fprintf(stderr, "the window's worker could not be told apart from other threads\n");
    return 1;
  }
  bench::ShowAndSettle(*FrmMain);
  FrmMain->edtNum->SetText(rtl::IntToStr(kNum));

  const double loadBefore = bench::LoadAverage();
  std::vector<TWindowRun> runs;
  std::vector<bench::TPauseKindResult> peers(peerKinds.size());
  for (int round = 0; round < kRounds; ++round) {
    const auto timePeers = [&] {
      std::vector<bench::TPauseKindResult> these;
      bench::RunOnWorker(
          [&] { these = bench::TimeInTurns(peerKinds, 1, kPeerPauses, &CurrentThreadCpuMs); });
      for (std::size_t k = 0; k < these.size(); ++k) Append(peers[k], these[k]);
    };
    if (round % 2 == 1) timePeers();
    runs.push_back(RunThroughWindow(worker));
    if (round % 2 == 0) timePeers();
  }
  const double loadAfter = bench::LoadAverage();

  bench::TPauseKindResult window;  // the runs, in the form of a pause loop's result
  window.name = "run through the window";
  for (const TWindowRun& run : runs) {
    window.ratios.push_back(run.ms / kNum);
    window.heldOff.push_back(run.workerWaitMs / kNum);
    window.cpuMs += run.workerCpuMs;
    window.wallMs += run.ms;
  }
  const bench::TSummary ratio = window.Ratio();
  std::printf(
      "A run to N = %d through the window (Count pressed to the \"%s\" line), %d runs, in turns"
      " with blocks of %d pauses of each peer on a worker thread; load average %.1f before,"
      " %.1f after\n",
      kNum, runs.back().sum.c_str(), kRounds, kPeerPauses, loadBefore, loadAfter);
  std::printf("%-30s %8s %8s %8s %7s %9s\n", "", "x floor", "min", "max", "cpu %", "less wait");
  std::printf("%-30s %8.4f %8.4f %8.4f %7.2f %9.4f\n", window.name.c_str(), ratio.median, ratio.min,
              ratio.max, 100 * window.CpuShare(), window.RatioLessHeldOff().median);
  std::printf(
      "less wait: x floor less the time the worker was ready to run but waited for a processor (at"
      " most what the load cost it)\n");
  bench::PrintPauseTable(peers);

  const bench::TPauseKindResult& own = bench::Named(peers, kOwnLoop);
  const bench::TPauseKindResult& plain = bench::Named(peers, kPlainSleep);
  const bench::TSummary overOwn = bench::PairedRatio(window, own);
  const double cpuBudget = plain.CpuShare() + kCpuPointsOverPlain / 100;
  const double cpuPoints = 100 * (window.CpuShare() - plain.CpuShare());
  std::printf(
      "\nrun through the window: %.4f x the %d ms floor (min %.4f, max %.4f; goal <= %.2f: %s);"
      " %.4f x the program's own pause loop, round by round (min %.4f, max %.4f; goal <= %.4f:"
      " %s); the worker used %.2f %% of a core, %+.1f points over a plain sleep loop's %.2f %%"
      " (goal <= %+.1f: %s)\n",
      ratio.median, kNum, ratio.min, ratio.max, kGoalRatio,
      bench::Verdict(ratio.median <= kGoalRatio), overOwn.median, overOwn.min, overOwn.max,
      kGoalOverOwnLoop, bench::Verdict(overOwn.median <= kGoalOverOwnLoop), 100 * window.CpuShare(),
      cpuPoints, 100 * plain.CpuShare(), kCpuPointsOverPlain,
      bench::Verdict(cpuPoints <= kCpuPointsOverPlain));
  // The bare loop of TThread::Sleep is no peer: it is ours, without the window.
  std::vector<bench::TPauseKindResult> others(peers.begin() + 1, peers.end());
  if (const bench::TPauseKindResult* peer = bench::StrongestWithin(others, window, cpuBudget)) {
    const bench::TSummary paired = bench::PairedRatio(window, *peer);
    std::printf(
        "honest peer: %s, the fastest other pause within %+.1f points of the plain sleep's core\n"
        "  the run / a loop of it, round by round: median %.4f (min %.4f, max %.4f)\n",
        peer->name.c_str(), kCpuPointsOverPlain, paired.median, paired.min, paired.max);
  }

  const std::string peersText = bench::PeersText(peers, window);
  bench::PrintSummary("Linux run to 2000 through the window, x floor",
                      bench::Printed("<= %.2f", kGoalRatio), peersText,
                      bench::Printed("%.4f", ratio.median), ratio.median <= kGoalRatio);
  bench::PrintSummary("Linux run to 2000 through the window, x own pause loop",
                      bench::Printed("<= %.4f", kGoalOverOwnLoop),
                      bench::Printed("%s loop %.4f x floor", kOwnLoop, own.Ratio().median),
                      bench::Printed("%.4f", overOwn.median), overOwn.median <= kGoalOverOwnLoop);
  bench::PrintSummary("Linux worker during a run, cpu points over a plain sleep loop's",
                      bench::Printed("<= %+.1f", kCpuPointsOverPlain),
                      bench::Printed("%s %.1f %%", kPlainSleep, 100 * plain.CpuShare()),
                      bench::Printed("%+.1f (%.2f %%)", cpuPoints, 100 * window.CpuShare()),
                      cpuPoints <= kCpuPointsOverPlain);
  ui::Application->Finalize();
  return 0;
}
