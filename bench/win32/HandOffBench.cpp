// SPDX-License-Identifier: MIT
// How long a call takes to get from a worker onto the UI thread through the UI-thread call queue
// on Windows: TThread::Queue, woken and run by the window layer's own message loop (with the wake
// hook that Application->Initialize installs), against two bare hand-offs of the same shape in the
// same run: a message posted to a message-only window of our own, and an event the UI thread waits
// on with WaitForSingleObject.
// The posted message is the honest peer: the least a call can cost that reaches a waiting message
// loop, as Qt's bare postEvent is on Linux; it is served by the same loop, call by call in turn
// with ours. The event is the floor under any hand-off between two threads here, in blocks of its
// own before and after in turn. Each figure is a median per block, the ratios median (min-max)
// over the repeats. Prints figures; never fails on a time.

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ClosureThread.h"
#include "HandOffBlocks.h"
#include "Repeats.h"
#include "Signal.h"
#include "Stats.h"
#include "SummaryLine.h"
#include "rtl/Thread.h"
#include "ui/Application.h"
#include "ui/win32/Win32.h"

namespace {

using bench::TClock;
using bench::TSignal;

constexpr double kGoalRatio = 1.05;  // ours against the bare posted message
constexpr wchar_t kBareClassName[] = L"QuorlinBenchBareWake";
constexpr UINT kBareMessage = WM_APP + 1;

enum TPath { pQueue, pMessage, pEvent, pCount };

// One block of one-at-a-time hand-offs from a fresh worker: each call is sent once the last one
// has run, and timed from just before it is handed over to the moment it runs. A block through
// the window layer's loop alternates ours and the bare posted message call by call, so the two
// meet the same state of the loop and the machine; an event block has the UI thread waiting on
// the event alone. The bare paths' calls take turns in two slots: a slot is filled again only
// after the call that followed it has run, so the UI thread has long returned from it.
struct TBlock {
  bool eventBlock;
  int rounds;
  bool pauseFirst;
  int first;  // the path of the even calls in a loop block: pQueue or pMessage
  HWND bareWindow;
  HANDLE bareEvent;
  std::vector<double> samples[pCount];
  std::function<void()> pending[2];  // the bare paths' calls
  TSignal landed;
  TClock::time_point sentAt;  // by the worker before each hand-off, read by the call it hands
  int ran = 0;                // UI thread only

  TPath PathOf(int call) const {
    return eventBlock ? pEvent : static_cast<TPath>((call + first) % 2);
  }

  void Landed() {
    samples[PathOf(ran)].push_back(bench::Microseconds(TClock::now() - sentAt));
    if (++ran == rounds && !eventBlock) ui::Application->Toolkit().Quit();
    landed.Raise();
  }

  void Send(int call) {
    // One pointer of capture, so the closure fits in std::function without an allocation.
    auto proc = [this] { Landed(); };
    const TPath path = PathOf(call);
    if (path == pQueue) {
      rtl::TThread::Queue(nullptr, std::move(proc));
      return;
    }
    std::function<void()>& slot = pending[call % 2];
    slot = std::move(proc);
    if (path == pMessage) {
      PostMessageW(bareWindow, kBareMessage, 0, reinterpret_cast<LPARAM>(&slot));
    } else {
      SetEvent(bareEvent);
    }
  }

  void Run() {
    auto worker = rtl::TThread::CreateStarted<bench::TClosureThread>([this] {
      for (int i = 0; i < rounds; ++i) {
        if (pauseFirst) rtl::TThread::Sleep(1);
        sentAt = TClock::now();
        Send(i);
        landed.AwaitAndLower();
      }
    });
    if (eventBlock) {
      while (ran < rounds) {
        WaitForSingleObject(bareEvent, INFINITE);
        pending[ran % 2]();
      }
    } else {
      ui::Application->Toolkit().RunLoop();  // until the last call asks it to end
    }
    worker->WaitFor();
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

struct TScenario {
  const char* title;
  const char* measure;  // for the summary
  int repeats;
  int blockRounds;  // calls of each path per block
  bool pauseFirst;
};

void RunScenario(const TBareEnds& ends, const TScenario& s) {
  using TSamples = bench::THandOffBlocks<pCount>::TSamples;
  const auto block = [&](bool eventBlock, int rounds, int first, TSamples* into) {
    TBlock b{eventBlock, rounds, s.pauseFirst, first, ends.window, ends.event, {}, {}, {}, {}, 0};
    b.Run();
    if (into) {
      for (std::size_t p = 0; p < pCount; ++p)
        (*into)[p].insert((*into)[p].end(), b.samples[p].begin(), b.samples[p].end());
    }
  };
  block(false, s.blockRounds / 2, 0, nullptr);  // warm-up
  block(true, s.blockRounds / 4, 0, nullptr);
  const bench::THandOffBlocks<pCount> blocks(s.repeats, [&](int r) {
    // The event block goes before or after the loop one, and the loop one starts with either path.
    TSamples samples;
    if (r % 2 == 0) block(true, s.blockRounds, 0, &samples);
    block(false, 2 * s.blockRounds, (r / 2) % 2, &samples);
    if (r % 2 == 1) block(true, s.blockRounds, 0, &samples);
    return samples;
  });

  std::printf("\n%s; %d repeats of %d calls of each path\n", s.title, s.repeats, s.blockRounds);
  blocks.PrintTable({"TThread::Queue + the window layer's loop", "bare PostMessage, same loop",
                     "bare SetEvent + WaitForSingleObject (floor)"},
                    44, "block medians");
  const bench::TSpread ratio = blocks.Ratio(pQueue, pMessage);
  const bench::TSpread overEvent = blocks.Ratio(pQueue, pEvent);
  const bool met = ratio.median <= kGoalRatio;
  std::printf(
      "  queue / PostMessage, call by call in the same loop: %s (goal <= %.2f: %s); queue /"
      " SetEvent floor: %s\n",
      bench::Format(ratio).c_str(), kGoalRatio, bench::Verdict(met),
      bench::Format(overEvent, "%.2f").c_str());
  const std::string goal = bench::Printed("<= %.2f x PostMessage", kGoalRatio);
  bench::PrintSummary(
      s.measure, goal, "bare PostMessage; SetEvent floor",
      bench::Format(ratio) + " x PostMessage, " + bench::Format(overEvent, "%.2f") + " x floor",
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
