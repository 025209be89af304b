// SPDX-License-Identifier: MIT
// What the open, idle window costs the machine: with FrmMain shown and nothing happening for
// 10 s, how many times each thread of the process slept and was woken. The worker blocks on its
// wake event and must not wake at all; the UI thread wakes only for what the toolkit itself does.
// Measured on the platform chosen (offscreen unless QT_QPA_PLATFORM says otherwise) and on a
// private X server, each in a child process of its own. Prints counts; never fails on a figure.

#include <sys/prctl.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "EventCensus.h"
#include "OffscreenByDefault.h"
#include "PrivateRuntimeDir.h"
#include "PrivateXvfb.h"
#include "ShownWindow.h"
#include "Signal.h"
#include "SummaryLine.h"
#include "ThreadWakes.h"
#include "rtl/Thread.h"
#include "uFrmMain.h"
#include "ui/Application.h"

namespace {

constexpr auto kSettle = std::chrono::milliseconds(1500);
constexpr auto kIdle = std::chrono::seconds(10);
constexpr double kIdleSeconds = std::chrono::duration<double>(kIdle).count();

const char* RoleOf(pid_t id, pid_t worker, pid_t observer) {
  if (id == getpid()) return "UI thread";
  if (id == worker) return "worker";
  if (id == observer) return "observer (this benchmark)";
  return "toolkit";
}

// The window opens as the program opens it; a thread of ours reads every thread's counts once
// the window has settled and again after the idle span, then closes the window.
int RunIdleChild() {
  bench::UseOffscreenUnlessChosen();
  ui::Application->Initialize();
  ui::Application->SetMainFormOnTaskBar(true);
  const std::vector<pid_t> before = bench::ThreadIds();
  ui::Application->CreateForm(FrmMain);
  // The worker is the thread FrmMain started under the worker's name; the toolkit's own threads,
  // some of which start as the window is made, carry names of their own.
  const pid_t worker = bench::NewThreadNamed(before, "TWorkThread");

  bench::TSignal settled;
  std::map<pid_t, bench::TThreadSwitches> start;
  std::map<pid_t, bench::TThreadSwitches> end;
  bench::TEventCensus census;
  qApp->installEventFilter(&census);
  pid_t observer = 0;
  std::thread watcher([&] {
    observer = gettid();
    settled.AwaitAndLower();
    start = bench::ReadThreadSwitches();
    census.SetCounting(true);
    std::this_thread::sleep_for(kIdle);
    census.SetCounting(false);
    end = bench::ReadThreadSwitches();
    rtl::TThread::Queue(nullptr, [] { FrmMain->Close(); });
  });
  // With no window manager on a private X server nothing makes the new window active, as a
  // desktop would: ask for it, then let the window settle before counting.
  QTimer::singleShot(kSettle / 2, [] { bench::WindowOf(*FrmMain).activateWindow(); });
  std::string focus = "nothing";
  QTimer::singleShot(kSettle, [&settled, &focus] {
    if (const QWidget* widget = QApplication::focusWidget())
      focus = widget->metaObject()->className();
    settled.Raise();
  });
  ui::Application->Run();
  watcher.join();
  qApp->removeEventFilter(&census);

  std::printf("platform %s, focus on %s\n", qPrintable(QGuiApplication::platformName()),
              focus.c_str());
  std::printf("  %-8s %-16s %-26s %10s %12s %10s\n", "tid", "name", "role", "woken", "involuntary",
              "per s");
  long workerWakes = -1;
  long uiWakes = 0;
  for (const auto& [id, now] : end) {
    const auto was = start.find(id);
    if (was == start.end()) continue;  // born during the span: none should be
    const long woken = now.voluntary - was->second.voluntary;
    const long involuntary = now.involuntary - was->second.involuntary;
    std::printf("  %-8d %-16s %-26s %10ld %12ld %10.1f\n", static_cast<int>(id), now.name.c_str(),
                RoleOf(id, worker, observer), woken, involuntary,
                static_cast<double>(woken) / kIdleSeconds);
    if (id == worker) workerWakes = woken;
    if (id == getpid()) uiWakes = woken;
  }
  if (workerWakes < 0) {
    std::printf("  the worker could not be told apart from the other threads\n");
  } else {
    std::printf("  worker woke %ld times in %.0f s (goal 0: %s); UI thread %.1f wakes per s\n",
                workerWakes, kIdleSeconds, bench::Verdict(workerWakes == 0),
                static_cast<double>(uiWakes) / kIdleSeconds);
    bench::PrintSummary(
        "idle worker wake-ups in 10 s (" + QGuiApplication::platformName().toStdString() + ")", "0",
        "none: a count", std::to_string(workerWakes), workerWakes == 0);
  }
  std::printf("  events the UI thread delivered meanwhile:\n");
  census.Print("    ");
  ui::Application->Finalize();
  return 0;
}

void RunChild(const char* title, const bench::TEnvironmentChanges& environment) {
  std::printf("%s\n", title);
  std::fflush(stdout);
  const bench::TChildRun run = bench::RunSelf({"--child"}, environment);
  std::printf("%s", run.output.c_str());
  if (!run.finished) std::printf("  (the child did not finish)\n");
  std::printf("\n");
}

int RunParent() {
  prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL);
  bench::TPrivateRuntimeDir runtimeDir;
  std::printf(
      "Idle window: thread wake-ups over %.0f s with FrmMain shown and active, after %.1f s to"
      " settle\n\n",
      kIdleSeconds, std::chrono::duration<double>(kSettle).count());
  RunChild("On the platform chosen for the benchmarks:", {});
  bench::TPrivateXvfb server;
  RunChild("On a private X server:", {{"DISPLAY", server.Display()}, {"QT_QPA_PLATFORM", "xcb"}});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--child") == 0) return RunIdleChild();
  return RunParent();
}
