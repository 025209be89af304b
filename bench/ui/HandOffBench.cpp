// SPDX-License-Identifier: MIT
// How long a call takes to get from a worker onto the UI thread when the UI thread runs the real
// Qt loop with the main window open: TThread::Queue, the wake hook's counter, the loop watching
// it, CheckSynchronize. Its honest peer is Qt's own bare postEvent into the same loop (an event
// that carries the call, with nothing of ours around it): the least a call costs that reaches a
// waiting Qt loop as an event. Under both lies the floor of any hand-off between two threads, a
// futex ping-pong (the UI thread blocked in FUTEX_WAIT on a word the worker bumps and wakes),
// measured too so that each figure is seen against what the kernel alone costs. Ours and
// postEvent take turns call by call within a block; futex blocks come between, before and after
// in turn. Each figure is a median per block, and the ratios are shown as median (min-max) over
// the repeats.
// Prints figures; never fails on a time.

#include <sys/eventfd.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ClosureThread.h"
#include "FutexSignal.h"
#include "HandOffBlocks.h"
#include "OffscreenByDefault.h"
#include "PrivateRuntimeDir.h"
#include "Repeats.h"
#include "ShownWindow.h"
#include "Signal.h"
#include "Stats.h"
#include "SummaryLine.h"
#include "rtl/Thread.h"
#include "uFrmMain.h"
#include "ui/Application.h"

namespace {

using bench::TClock;

// Ours against Qt's bare postEvent: a wake the loop watches as a file descriptor, rather than an
// event it posts, reaches below it.
constexpr double kGoalRatio = 0.98;

enum TPath { pQueue, pPostEvent, pEventfd, pFutex, pCount };
constexpr int kQtPaths = 3;  // the paths through the Qt loop, which come first
constexpr const char* kPathNames[pCount] = {"TThread::Queue through the Qt loop",
                                            "Qt's bare postEvent", "bare eventfd the loop watches",
                                            "futex ping-pong (floor)"};

struct TBlock;

// Qt's own way to run a call on the UI thread: an event that carries it.
class TStampEvent final : public QEvent {
 public:
  static inline const Type kType = static_cast<Type>(registerEventType());
  TStampEvent(TBlock* block, TClock::time_point start)
      : QEvent(kType), FBlock(block), FStart(start) {}
  TBlock* FBlock;
  TClock::time_point FStart;
};

class TStampReceiver final : public QObject {
 protected:
  bool event(QEvent* event) override;
};

// The bare form of the wake ours is built on: a counter in the kernel that the loop watches,
// added to by the sending thread and read when the loop sees it, with no queue around it.
class TEventfdReceiver final : public QObject {
 public:
  TEventfdReceiver() : FCounter(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (FCounter < 0) throw std::system_error(errno, std::system_category(), "eventfd");
    FWatch = std::make_unique<QSocketNotifier>(FCounter, QSocketNotifier::Read);
    connect(FWatch.get(), &QSocketNotifier::activated, this, &TEventfdReceiver::Landed);
  }
  ~TEventfdReceiver() override {
    FWatch.reset();
    ::close(FCounter);
  }
  TEventfdReceiver(const TEventfdReceiver&) = delete;
  TEventfdReceiver& operator=(const TEventfdReceiver&) = delete;

  void Send(TBlock* block, TClock::time_point start) {
    FBlock = block;  // written before the counter is added to, read after it is seen
    FStart = start;
    const std::uint64_t one = 1;
    while (::write(FCounter, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

 private:
  void Landed();

  const int FCounter;
  std::unique_ptr<QSocketNotifier> FWatch;
  TBlock* FBlock = nullptr;
  TClock::time_point FStart;
};

// One block of one-at-a-time hand-offs from a fresh worker: each call is sent once the last one
// has run, and timed from just before it is handed over to the moment it runs. A block through
// the Qt loop takes its three paths in turn call by call (ours, Qt's bare postEvent, the bare
// eventfd), so they meet the same state of the loop and the machine; a futex block has the UI
// thread on the futex alone.
struct TBlock {
  bool futexBlock;
  int rounds;
  bool pauseFirst;
  int first;  // the path of a Qt block's first call, and of every third after it
  std::array<std::vector<double>, pCount> samples;
  TStampReceiver* receiver;
  TEventfdReceiver* eventfdReceiver;
  bench::TSignal landed;
  bench::TFutexSignal futex;
  TClock::time_point futexStart;  // written before the raise, read after it is seen
  int ran = 0;                    // UI thread only

  TPath PathOf(int call) const {
    if (futexBlock) return pFutex;
    return static_cast<TPath>((call + first) % kQtPaths);
  }

  void Landed(TClock::time_point start) {
    samples[static_cast<std::size_t>(PathOf(ran))].push_back(
        bench::Microseconds(TClock::now() - start));
    if (++ran == rounds && !futexBlock) QCoreApplication::quit();
    landed.Raise();
  }

  void Send(int call, TClock::time_point start) {
    switch (PathOf(call)) {
      case pQueue:
        // Two words of capture: the closure fits in std::function without an allocation.
        rtl::TThread::Queue(nullptr, [b = this, start] { b->Landed(start); });
        break;
      case pPostEvent:
        QCoreApplication::postEvent(receiver, new TStampEvent(this, start));
        break;
      case pEventfd:
        eventfdReceiver->Send(this, start);
        break;
      case pFutex:
        futexStart = start;
        futex.Raise();
        break;
      case pCount:
        break;
    }
  }

  void Run() {
    auto worker = rtl::TThread::CreateStarted<bench::TClosureThread>([this] {
      for (int i = 0; i < rounds; ++i) {
        if (pauseFirst) rtl::TThread::Sleep(1);
        Send(i, TClock::now());
        landed.AwaitAndLower();
      }
    });
    if (futexBlock) {
      while (ran < rounds) {
        futex.Await();
        Landed(futexStart);
      }
    } else {
      QApplication::exec();
    }
    worker->WaitFor();
  }
};

void TEventfdReceiver::Landed() {
  std::uint64_t count = 0;
  while (::read(FCounter, &count, sizeof count) < 0 && errno == EINTR) {
  }
  FBlock->Landed(FStart);
}

bool TStampReceiver::event(QEvent* event) {
  if (event->type() != TStampEvent::kType) return QObject::event(event);
  const auto* stamp = static_cast<TStampEvent*>(event);
  stamp->FBlock->Landed(stamp->FStart);
  return true;
}

struct TScenario {
  const char* title;
  const char* measure;  // for the summary
  int repeats;
  int blockRounds;  // calls of each path per block
  bool pauseFirst;
};

void RunScenario(const TScenario& s, TStampReceiver& receiver, TEventfdReceiver& eventfdReceiver) {
  const auto block = [&](bool futexBlock, int rounds, int first) {
    TBlock b{futexBlock,       rounds, s.pauseFirst, first, {}, &receiver,
             &eventfdReceiver, {},     {},           {},    0};
    b.Run();
    return b.samples;
  };
  block(false, s.blockRounds / 2, 0);  // warm-up
  block(true, s.blockRounds / 4, 0);
  const bench::THandOffBlocks<pCount> blocks(s.repeats, [&](int r) {
    // The futex block goes before or after the Qt one, and the Qt one starts with each path in
    // turn.
    std::array<std::vector<double>, pCount> qt, floor;
    if (r % 2 == 0) floor = block(true, s.blockRounds, 0);
    qt = block(false, kQtPaths * s.blockRounds, (r / 2) % kQtPaths);
    if (r % 2 == 1) floor = block(true, s.blockRounds, 0);
    qt[pFutex] = std::move(floor[pFutex]);
    return qt;
  });

  std::printf("%s; %d repeats of %d calls of each path\n", s.title, s.repeats, s.blockRounds);
  blocks.PrintTable({kPathNames[0], kPathNames[1], kPathNames[2], kPathNames[3]}, 36,
                    "block medians: median (min-max)");
  const bench::TSpread ratio = blocks.Ratio(pQueue, pPostEvent);
  const bench::TSpread overFloor = blocks.Ratio(pQueue, pFutex);
  const bool met = ratio.median <= kGoalRatio;
  std::printf(
      "  ours / Qt's bare postEvent, call by call in the same blocks: %s (goal <= %.2f: %s)\n",
      bench::Format(ratio).c_str(), kGoalRatio, bench::Verdict(met));
  const bench::TSpread overEventfd = blocks.Ratio(pQueue, pEventfd);
  std::printf(
      "  ours / the bare eventfd %s; the bare eventfd / Qt's bare postEvent %s\n"
      "  ours / futex floor %s; Qt's bare postEvent / futex floor %s\n\n",
      bench::Format(overEventfd).c_str(), bench::Format(blocks.Ratio(pEventfd, pPostEvent)).c_str(),
      bench::Format(overFloor).c_str(), bench::Format(blocks.Ratio(pPostEvent, pFutex)).c_str());
  const std::string goal = bench::Printed("<= %.2f x postEvent", kGoalRatio);
  bench::PrintSummary(s.measure, goal,
                      "Qt's bare postEvent; a bare eventfd the loop watches; futex floor",
                      bench::Format(ratio) + " x postEvent, " + bench::Format(overEventfd) +
                          " x bare eventfd, " + bench::Format(overFloor, "%.2f") + " x floor",
                      met);
  std::printf("\n");
}

}  // namespace

int main() {
  bench::UseOffscreenUnlessChosen();
  bench::TPrivateRuntimeDir runtimeDir;
  ui::Application->Initialize();
  ui::Application->SetMainFormOnTaskBar(true);
  ui::Application->CreateForm(FrmMain);
  bench::ShowAndSettle(*FrmMain);
  TStampReceiver receiver;
  TEventfdReceiver eventfdReceiver;

  std::printf("Hand-off from a worker to the UI thread, us (platform %s, %s, FrmMain shown)\n",
              qPrintable(QGuiApplication::platformName()),
              QAbstractEventDispatcher::instance()->metaObject()->className());
  const TScenario scenarios[] = {
      {"Cold: each call sent after TThread::Sleep(1), as the counting worker does",
       "hand-off to the window, cold (after 1 ms pause)", 20, 100, true},
      {"Hot: each call sent as soon as the last one has run",
       "hand-off to the window, hot (back to back)", 20, 500, false},
  };
  for (const TScenario& s : scenarios) RunScenario(s, receiver, eventfdReceiver);

  ui::Application->Finalize();
  return 0;
}
