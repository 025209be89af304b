// How long a call takes to get from a worker onto the UI thread through the UI-thread call queue
// on Windows: TThread::Queue, woken and run by the window layer's own message loop
// (backend::RunLoop, with the wake hook that Application->Initialize installs), against two bare
// hand-offs of the same shape in the same run: a message posted to a message-only window of our
// own and fetched by GetMessage, and an event the UI thread waits on with WaitForSingleObject.
// The posted message is the honest peer: the least a call can cost that reaches a waiting message
// loop, as Qt's bare postEvent is on Linux. The event is the floor under any hand-off between
// two threads here. The paths take turns in blocks, each repeat in a new order; each figure is a
// median per block, the ratios median (min-max) over the repeats. Prints figures; never fails on
// a time.

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ClosureThread.h"
#include "Repeats.h"
#include "Signal.h"
#include "Stats.h"
#include "SummaryLine.h"
#include "rtl/Thread.h"
#include "ui/Application.h"
#include "ui/Backend.h"

namespace {

using bench::TClock;
using bench::TSignal;

constexpr double kGoalRatio = 1.05;  // ours against the bare posted message
constexpr wchar_t kBareClassName[] = L"QuorlinBenchBareWake";
constexpr UINT kBareMessage = WM_APP + 1;

enum class TPath { Queue, Message, Event };

// One block of rounds on a fresh worker while this (the UI) thread serves the chosen path until
// every round has landed. The worker hands over one call at a time, the next once the last has
// run. The bare paths' calls take turns in two slots: a slot is filled again only after the call
// that followed it has run, so the UI thread has long returned from it.
struct TBlock {
  TPath path;
  int rounds;
  bool pauseFirst;
  std::vector<double>& samples;
  HWND bareWindow;
  HANDLE bareEvent;
  std::function<void()> pending[2];  // the bare paths' calls
  TSignal landed;
  TClock::time_point sentAt;  // by the worker before each hand-off, read by the call it hands
  int sent = 0;               // worker only
  int ran = 0;                // UI thread only

  void Send(std::function<void()> proc) {
    if (path == TPath::Queue) {
      rtl::TThread::Queue(nullptr, std::move(proc));
      return;
    }
    std::function<void()>& slot = pending[sent++ % 2];
    slot = std::move(proc);
    if (path == TPath::Message) {
      PostMessageW(bareWindow, kBareMessage, 0, reinterpret_cast<LPARAM>(&slot));
    } else {
      SetEvent(bareEvent);
    }
  }

  void Serve() {
    switch (path) {
      case TPath::Queue:
        ui::backend::RunLoop();  // until the last call asks it to end
        break;
      case TPath::Message:
        while (ran < rounds) {
          MSG msg;
          if (GetMessageW(&msg, nullptr, 0, 0) <= 0) throw std::runtime_error("GetMessage failed");
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
        break;
      case TPath::Event:
        while (ran < rounds) {
          WaitForSingleObject(bareEvent, INFINITE);
          pending[ran % 2]();
        }
        break;
    }
  }
};

LRESULT CALLBACK BareWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kBareMessage) return DefWindowProcW(window, message, wParam, lParam);
  (*reinterpret_cast<std::function<void()>*>(lParam))();
  return 0;
}

// The bare paths' ends, made once for the whole run.
struct TBareEnds {
  HWND window = nullptr;
  HANDLE event = nullptr;

  TBareEnds() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = BareWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kBareClassName;
    RegisterClassExW(&windowClass);
    window = CreateWindowExW(0, kBareClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             windowClass.hInstance, nullptr);
    event = CreateEventW(nullptr, /*manualReset=*/FALSE, /*initialState=*/FALSE, nullptr);
    if (!window || !event) throw std::runtime_error("cannot make the bare hand-off's ends");
  }
  ~TBareEnds() {
    DestroyWindow(window);
    UnregisterClassW(kBareClassName, GetModuleHandleW(nullptr));
    CloseHandle(event);
  }
  TBareEnds(const TBareEnds&) = delete;
  TBareEnds& operator=(const TBareEnds&) = delete;
};

// Worker to UI thread, one call in flight: from just before the hand-off to the call running.
void OneWayBlock(const TBareEnds& ends, TPath path, int rounds, bool pauseFirst,
                 std::vector<double>& samples) {
  TBlock block{path, rounds, pauseFirst, samples, ends.window, ends.event, {}, {}, {}, 0, 0};
  auto worker = rtl::TThread::CreateStarted<bench::TClosureThread>([&block] {
    for (int i = 0; i < block.rounds; ++i) {
      if (block.pauseFirst) rtl::TThread::Sleep(1);
      block.sentAt = TClock::now();
      // One pointer of capture, so the closure fits in std::function without an allocation.
      block.Send([b = &block] {
        b->samples.push_back(bench::Microseconds(TClock::now() - b->sentAt));
        if (++b->ran == b->rounds && b->path == TPath::Queue) ui::backend::Quit();
        b->landed.Raise();
      });
      block.landed.AwaitAndLower();
    }
  });
  block.Serve();
  worker->WaitFor();
}

struct TScenario {
  const char* title;
  const char* measure;  // for the summary
  int repeats;
  int blockRounds;
  bool pauseFirst;
};

void RunScenario(const TBareEnds& ends, const TScenario& s) {
  constexpr std::size_t kPaths = 3;
  const TPath paths[kPaths] = {TPath::Queue, TPath::Message, TPath::Event};
  const char* const names[kPaths] = {"TThread::Queue + the window layer's loop",
                                     "bare PostMessage + GetMessage",
                                     "bare SetEvent + WaitForSingleObject (floor)"};
  std::vector<double> all[kPaths];
  std::vector<double> medians[kPaths];
  std::vector<double> overMessage, overEvent;
  std::vector<double> warmUp;
  for (TPath path : paths) OneWayBlock(ends, path, s.blockRounds / 4, s.pauseFirst, warmUp);
  for (int r = 0; r < s.repeats; ++r) {
    double median[kPaths] = {};
    for (std::size_t k = 0; k < kPaths; ++k) {
      const std::size_t p = (k + static_cast<std::size_t>(r)) % kPaths;  // each in each place
      std::vector<double> samples;
      OneWayBlock(ends, paths[p], s.blockRounds, s.pauseFirst, samples);
      median[p] = bench::Summarize(samples).median;
      medians[p].push_back(median[p]);
      all[p].insert(all[p].end(), samples.begin(), samples.end());
    }
    overMessage.push_back(median[0] / median[1]);
    overEvent.push_back(median[0] / median[2]);
  }

  std::printf("\n%s; %d repeats of %d calls each\n", s.title, s.repeats, s.blockRounds);
  std::printf("  %-44s %7s %9s %9s %9s %9s   %s\n", "path", "calls", "median", "p99", "min", "max",
              "block medians");
  for (std::size_t p = 0; p < kPaths; ++p) {
    const bench::TSummary t = bench::Summarize(all[p]);
    std::printf("  %-44s %7zu %9.2f %9.2f %9.2f %9.2f   %s\n", names[p], all[p].size(), t.median,
                t.p99, t.min, t.max, bench::Format(bench::SpreadOf(medians[p]), "%.2f").c_str());
  }
  const bench::TSpread ratio = bench::SpreadOf(overMessage);
  const bool met = ratio.median <= kGoalRatio;
  std::printf("  queue / PostMessage: %s (goal <= %.2f: %s); queue / SetEvent floor: %s\n",
              bench::Format(ratio).c_str(), kGoalRatio, bench::Verdict(met),
              bench::Format(bench::SpreadOf(overEvent), "%.2f").c_str());
  char goal[40];
  std::snprintf(goal, sizeof goal, "<= %.2f x PostMessage", kGoalRatio);
  bench::PrintSummary(s.measure, goal, "bare PostMessage; SetEvent floor",
                      bench::Format(ratio) + " x PostMessage, " +
                          bench::Format(bench::SpreadOf(overEvent), "%.2f") + " x floor",
                      met);
}

}  // namespace

int main() {
  ui::Application->Initialize();
  int status = 0;
  try {
    const TBareEnds ends;
    std::printf("Hand-off to the UI thread, us; one call in flight at a time\n");
    const TScenario scenarios[] = {
        {"Cold: each call sent after TThread::Sleep(1), as the counting worker does",
         "hand-off to the window, cold, Wine", 20, 100, true},
        {"Hot: each call sent as soon as the last one landed", "hand-off to the window, hot, Wine",
         20, 300, false},
    };
    for (const TScenario& s : scenarios) RunScenario(ends, s);
  } catch (const std::exception& e) {
    std::printf("hand-off benchmark failed: %s\n", e.what());
    status = 1;
  }
  ui::Application->Finalize();
  return status;
}
