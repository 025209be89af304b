// How long a call takes to get from a worker onto the UI thread through the UI-thread call queue,
// against a bare mutex + condition variable hand-off of the same shape in the same run. The UI
// thread is the process's initial thread and sleeps on a condition variable in every path: for
// the queue, one that the queue's wake hook signals, then it runs CheckSynchronize() as a window
// loop does. Prints figures and ratios; never fails on a time.

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "ClosureThread.h"
#include "Signal.h"
#include "Stats.h"
#include "rtl/CallQueue.h"
#include "rtl/Thread.h"

namespace {

using bench::TClock;
using bench::TSignal;

constexpr double kGoalRatio = 2.0;

// What the call queue's wake hook raises: the UI thread sleeps on it between calls. A hook is a
// plain function, so this lives for the whole process.
TSignal& UiWoken() {
  static TSignal signal;
  return signal;
}
void WakeUiThread() {
  UiWoken().Raise();
}

// The baseline: the least a UI thread can be handed a closure with. A call that someone waits
// for carries its reply, as the queue's synchronized calls do.
class TBareChannel {
 public:
  struct TReply {
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
  };

  void Post(std::function<void()> proc, TReply* reply = nullptr) {
    {
      std::lock_guard lock(FMutex);
      FCalls.push_back({std::move(proc), reply});
    }
    FChanged.notify_one();
  }

  void Call(std::function<void()> proc) {
    TReply reply;
    Post(std::move(proc), &reply);
    std::unique_lock lock(reply.mutex);
    reply.doneChanged.wait(lock, [&] { return reply.done; });
  }

  // On the UI thread: sleeps until a call is there, then runs it.
  void RunNext() {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return !FCalls.empty(); });
    TCall call = std::move(FCalls.front());
    FCalls.pop_front();
    lock.unlock();
    call.proc();
    if (call.reply) {
      std::lock_guard replyLock(call.reply->mutex);
      call.reply->done = true;
      // Under the lock: the caller destroys the reply as soon as it sees `done`.
      call.reply->doneChanged.notify_one();
    }
  }

 private:
  struct TCall {
    std::function<void()> proc;
    TReply* reply;
  };
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<TCall> FCalls;
};

enum class TPath { Queue, Bare };

// One block of rounds on a fresh worker while this (the UI) thread serves the chosen path until
// every round has landed. Everything a block touches lives here.
struct TBlock {
  TPath path;
  int rounds;
  std::vector<double>& samples;
  TBareChannel bare;
  TSignal landed;  // the worker waits for each call to land before it sends the next
  int ran = 0;     // UI thread only

  void Send(std::function<void()> proc) {
    if (path == TPath::Queue) {
      rtl::TThread::Queue(nullptr, std::move(proc));
    } else {
      bare.Post(std::move(proc));
    }
  }
  void Call(std::function<void()> proc) {
    if (path == TPath::Queue) {
      rtl::TThread::Synchronize(nullptr, std::move(proc));
    } else {
      bare.Call(std::move(proc));
    }
  }

  void Serve() {
    while (ran < rounds) {
      if (path == TPath::Queue) {
        UiWoken().AwaitAndLower();
        rtl::CheckSynchronize();
      } else {
        bare.RunNext();
      }
    }
  }
};

// Worker to UI thread, one call in flight: from just before the hand-off to the call running.
void OneWayBlock(TPath path, int rounds, bool pauseFirst, std::vector<double>& samples) {
  TBlock block{path, rounds, samples, {}, {}, 0};
  auto worker = rtl::TThread::CreateStarted<bench::TClosureThread>([&block, pauseFirst] {
    for (int i = 0; i < block.rounds; ++i) {
      if (pauseFirst) {
        rtl::TThread::Sleep(1);
      }
      const auto start = TClock::now();
      // Two words of capture, so the closure fits in std::function without an allocation.
      block.Send([b = &block, start] {
        b->samples.push_back(bench::Microseconds(TClock::now() - start));
        ++b->ran;
        b->landed.Raise();
      });
      block.landed.AwaitAndLower();
    }
  });
  block.Serve();
  worker->WaitFor();
}

// Worker to UI thread and back: from the call to the worker running on after it.
void RoundTripBlock(TPath path, int rounds, std::vector<double>& samples) {
  std::vector<double> measured;  // the worker's own until it has ended
  measured.reserve(static_cast<std::size_t>(rounds));
  TBlock block{path, rounds, samples, {}, {}, 0};
  auto worker = rtl::TThread::CreateStarted<bench::TClosureThread>([&block, &measured] {
    for (int i = 0; i < block.rounds; ++i) {
      const auto start = TClock::now();
      block.Call([b = &block] { ++b->ran; });
      measured.push_back(bench::Microseconds(TClock::now() - start));
    }
  });
  block.Serve();
  worker->WaitFor();
  samples.insert(samples.end(), measured.begin(), measured.end());
}

struct TScenario {
  const char* title;
  const char* queueName;
  const char* bareName;
  int rounds;
  int blockRounds;
  bool hasGoal;  // the 2 x goal is for the one-way hand-off only
  std::function<void(TPath, int, std::vector<double>&)> runBlock;
};

// Blocks of the two paths take turns, so a drift in the machine's state falls on both; the first
// block of each warms up and is not counted.
void RunScenario(const TScenario& s) {
  std::vector<double> queue;
  std::vector<double> bare;
  queue.reserve(static_cast<std::size_t>(s.rounds));
  bare.reserve(static_cast<std::size_t>(s.rounds));
  std::vector<double> warmUp;
  warmUp.reserve(static_cast<std::size_t>(2 * s.blockRounds));
  s.runBlock(TPath::Queue, s.blockRounds, warmUp);
  s.runBlock(TPath::Bare, s.blockRounds, warmUp);
  for (int done = 0; done < s.rounds; done += s.blockRounds) {
    s.runBlock(TPath::Queue, s.blockRounds, queue);
    s.runBlock(TPath::Bare, s.blockRounds, bare);
  }

  const bench::TSummary q = bench::Summarize(queue);
  const bench::TSummary b = bench::Summarize(bare);
  std::printf("\n%s\n", s.title);
  std::printf("  %-34s %7s %9s %9s %9s %9s\n", "path", "rounds", "median", "p99", "min", "max");
  const auto row = [](const char* name, std::size_t n, const bench::TSummary& t) {
    std::printf("  %-34s %7zu %9.2f %9.2f %9.2f %9.2f\n", name, n, t.median, t.p99, t.min, t.max);
  };
  row(s.queueName, queue.size(), q);
  row(s.bareName, bare.size(), b);
  const double ratio = q.median / b.median;
  std::printf("  ratio of medians %.2f", ratio);
  if (s.hasGoal) {
    std::printf(" (goal <= %.1f: %s)", kGoalRatio, ratio <= kGoalRatio ? "met" : "NOT MET");
  }
  std::printf(", of p99 %.2f\n", q.p99 / b.p99);
}

}  // namespace

int main() {
  rtl::SetWakeMainThread(&WakeUiThread);

  std::printf(
      "Hand-off to the UI thread, us; the UI thread sleeps on a condition variable in"
      " every path\n");
  const auto oneWay = [](bool pauseFirst) {
    return [pauseFirst](TPath path, int rounds, std::vector<double>& samples) {
      OneWayBlock(path, rounds, pauseFirst, samples);
    };
  };
  const TScenario scenarios[] = {
      {"Worker to UI thread, one call in flight, sent as soon as the last one landed",
       "TThread::Queue + CheckSynchronize", "bare mutex + condition variable", 10'000, 1'000, true,
       oneWay(false)},
      {"Worker to UI thread, each call sent after TThread::Sleep(1), as the counting worker does",
       "TThread::Queue + CheckSynchronize", "bare mutex + condition variable", 2'000, 500, true,
       oneWay(true)},
      {"Round trip: worker blocked until the UI thread has run its call", "TThread::Synchronize",
       "bare mutex + condition variables", 10'000, 1'000, false,
       [](TPath path, int rounds, std::vector<double>& samples) {
         RoundTripBlock(path, rounds, samples);
       }},
  };
  for (const TScenario& s : scenarios) {
    RunScenario(s);
  }

  rtl::SetWakeMainThread(nullptr);
  return 0;
}
