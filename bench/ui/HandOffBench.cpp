// How long a call takes to get from a worker onto the UI thread when the UI thread runs the real
// Qt loop, with the main window open: TThread::Queue, the wake hook's posted event, the loop,
// CheckSynchronize. Against a bare mutex + condition variable hand-off of the same shape in the
// same run, where the UI thread sleeps on the condition variable. Prints figures and ratios;
// never fails on a time.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "ClosureThread.h"
#include "OffscreenByDefault.h"
#include "PrivateRuntimeDir.h"
#include "ShownWindow.h"
#include "Signal.h"
#include "Stats.h"
#include "rtl/Thread.h"
#include "uFrmMain.h"
#include "ui/Application.h"

namespace {

using bench::TClock;

constexpr double kGoalRatio = 3.0;

// The least a UI thread can be handed a closure with.
class TBareChannel {
 public:
  void Post(std::function<void()> proc) {
    {
      std::lock_guard lock(FMutex);
      FCalls.push_back(std::move(proc));
    }
    FChanged.notify_one();
  }

  // On the UI thread: sleeps until a call is there, then runs it.
  void RunNext() {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return !FCalls.empty(); });
    std::function<void()> proc = std::move(FCalls.front());
    FCalls.pop_front();
    lock.unlock();
    proc();
  }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::function<void()>> FCalls;
};

enum class TPath { QtLoop, Bare };

// One block of one-at-a-time hand-offs from a fresh worker: each call is sent once the last one
// has run, and timed from just before it is handed over to the moment it runs.
struct TBlock {
  TPath path;
  int rounds;
  bool pauseFirst;
  std::vector<double>& samples;
  TBareChannel bare;
  bench::TSignal landed;
  int ran = 0;  // UI thread only

  void Landed(TClock::time_point start) {
    samples.push_back(bench::Microseconds(TClock::now() - start));
    if (++ran == rounds && path == TPath::QtLoop) QCoreApplication::quit();
    landed.Raise();
  }

  void Run() {
    auto worker = rtl::TThread::CreateStarted<bench::TClosureThread>([this] {
      for (int i = 0; i < rounds; ++i) {
        if (pauseFirst) rtl::TThread::Sleep(1);
        const auto start = TClock::now();
        // Two words of capture: the closure fits in std::function without an allocation.
        auto call = [b = this, start] { b->Landed(start); };
        if (path == TPath::QtLoop) {
          rtl::TThread::Queue(nullptr, std::move(call));
        } else {
          bare.Post(std::move(call));
        }
        landed.AwaitAndLower();
      }
    });
    if (path == TPath::QtLoop) {
      QApplication::exec();
    } else {
      while (ran < rounds) bare.RunNext();
    }
    worker->WaitFor();
  }
};

struct TScenario {
  const char* title;
  int rounds;
  int blockRounds;
  bool pauseFirst;
};

// Blocks of the two paths take turns, so a drift in the machine's state falls on both; the first
// block of each warms up and is not counted.
void RunScenario(const TScenario& s) {
  std::vector<double> loop;
  std::vector<double> bare;
  std::vector<double> warmUp;
  const auto block = [&s](TPath path, int rounds, std::vector<double>& into) {
    TBlock{path, rounds, s.pauseFirst, into, {}, {}, 0}.Run();
  };
  block(TPath::QtLoop, s.blockRounds, warmUp);
  block(TPath::Bare, s.blockRounds, warmUp);
  for (int done = 0; done < s.rounds; done += s.blockRounds) {
    block(TPath::QtLoop, s.blockRounds, loop);
    block(TPath::Bare, s.blockRounds, bare);
  }

  const bench::TSummary q = bench::Summarize(loop);
  const bench::TSummary b = bench::Summarize(bare);
  std::printf("%s\n", s.title);
  const auto row = [](const char* name, std::size_t n, const bench::TSummary& t) {
    std::printf("  %-40s %7zu %9.2f %9.2f %9.2f %9.2f\n", name, n, t.median, t.p99, t.min, t.max);
  };
  row("TThread::Queue through the Qt loop", loop.size(), q);
  row("bare mutex + condition variable", bare.size(), b);
  const double ratio = q.median / b.median;
  std::printf("  ratio of medians %.2f (goal <= %.1f: %s); of p99 %.2f\n\n", ratio, kGoalRatio,
              bench::Verdict(ratio <= kGoalRatio), q.p99 / b.p99);
}

}  // namespace

int main() {
  bench::UseOffscreenUnlessChosen();
  bench::TPrivateRuntimeDir runtimeDir;
  ui::Application->Initialize();
  ui::Application->SetMainFormOnTaskBar(true);
  ui::Application->CreateForm(FrmMain);
  bench::ShowAndSettle(*FrmMain);

  std::printf("Hand-off from a worker to the UI thread, us (platform %s, %s, FrmMain shown)\n",
              qPrintable(QGuiApplication::platformName()),
              QAbstractEventDispatcher::instance()->metaObject()->className());
  std::printf("  %-40s %7s %9s %9s %9s %9s\n", "path", "calls", "median", "p99", "min", "max");
  const TScenario scenarios[] = {
      {"One call in flight, each sent as soon as the last one has run", 10'000, 1'000, false},
      {"One call in flight, each sent after TThread::Sleep(1), as the counting worker does", 2'000,
       500, true},
  };
  for (const TScenario& s : scenarios) RunScenario(s);

  ui::Application->Finalize();
  return 0;
}
