// SPDX-License-Identifier: MIT
// Start-up to the first frame on the screen, and what the open, idle window holds in memory: the
// program's own start (Initialize, FrmMain from its layout with its worker and icon, Run) against
// a window with the same three controls and font built by hand with Qt, each in a child process
// on one private X server kept up for the whole run (-noreset: a server that resets when its last
// client leaves makes every next start pay for it). That window is the honest peer: it is what
// the same screen costs with nothing of ours in it; a bare QWidget is shown beside it for scale.
// Start-up is timed from just before the child is asked for to the first frame of its window;
// memory is the child's own VmRSS and Pss once its window has been up and idle for a while. The
// kinds take turns, each in every place of the order. Prints figures; never fails on a time.

#include <sys/prctl.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FirstFrame.h"
#include "PrivateRuntimeDir.h"
#include "PrivateXvfb.h"
#include "Repeats.h"
#include "Stats.h"
#include "SummaryLine.h"
#include "uFrmMain.h"
#include "ui/Application.h"

namespace {

using bench::TClock;

constexpr double kStartupGoal = 1.03;  // against the same controls by hand
constexpr double kMemoryGoal = 1.10;
constexpr int kWarmUps = 2;
constexpr int kStartupRepeats = 8;
constexpr int kStartupRunsPerRepeat = 5;  // a single start varies by a third on a busy machine
constexpr int kMemoryRepeats = 5;
constexpr auto kIdleBeforeMemory = std::chrono::milliseconds(1500);

// What a child tells its parent: just before the application object, once it is made, once the
// window is built, and the first frame; or, asked for memory, its VmRSS and Pss in kB.
enum TMoment { mBegin, mApplication, mBuilt, mFrame, mCount };
using TMoments = std::array<TClock::time_point, mCount>;

long long Stamp(TClock::time_point t) {
  return static_cast<long long>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

long ProcKilobytes(const char* file, const char* key) {
  std::ifstream in(file);
  std::string line;
  const std::size_t length = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, length, key) == 0) return std::stol(line.substr(length));
  }
  return -1;
}

// Once the first frame is out: either report its moment at once, or wait idle and report memory.
// Then `close` ends the child.
void OnFirstFrame(bool memory, TMoments& moments, TClock::time_point frame,
                  std::function<void()> close) {
  moments[mFrame] = frame;
  if (!memory) {
    for (TClock::time_point t : moments) std::printf("%lld ", Stamp(t));
    std::printf("\n");
    std::fflush(stdout);
    close();
    return;
  }
  QTimer::singleShot(kIdleBeforeMemory, [close = std::move(close)] {
    std::printf("%ld %ld\n", ProcKilobytes("/proc/self/status", "VmRSS:"),
                ProcKilobytes("/proc/self/smaps_rollup", "Pss:"));
    std::fflush(stdout);
    close();
  });
}

// As main() of the program, with a watch for the first frame that then closes the window.
int RunProgramChild(bool memory) {
  TMoments moments{};
  moments[mBegin] = TClock::now();
  ui::Application->Initialize();
  moments[mApplication] = TClock::now();
  bench::TFirstFrameWatch watch([&moments, memory](TClock::time_point frame) {
    OnFirstFrame(memory, moments, frame, [] { FrmMain->Close(); });
  });
  qApp->installEventFilter(&watch);
  ui::Application->SetMainFormOnTaskBar(true);
  ui::Application->CreateForm(FrmMain);
  moments[mBuilt] = TClock::now();
  ui::Application->Run();
  qApp->removeEventFilter(&watch);
  ui::Application->Finalize();
  return 0;
}

// The same widgets as FrmMain, with the program's font, made straight from Qt.
void BuildLikeFrmMain(QWidget& window) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  window.setFont(font);
  window.setWindowTitle(QStringLiteral("FrmMain"));
  auto* memo = new QPlainTextEdit(&window);
  memo->setGeometry(8, 128, 334, 193);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->appendPlainText(QStringLiteral("memMsg"));
  auto* button = new QPushButton(QStringLiteral("Count"), &window);
  button->setGeometry(200, 40, 75, 25);
  auto* edit = new QLineEdit(QStringLiteral("100"), &window);
  edit->setGeometry(24, 24, 121, 21);
}

int RunQtChild(bool likeFrmMain, bool memory) {
  TMoments moments{};
  moments[mBegin] = TClock::now();
  int argc = 1;
  char name[] = "quorlin";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  moments[mApplication] = TClock::now();
  bench::TFirstFrameWatch watch([&moments, memory](TClock::time_point frame) {
    OnFirstFrame(memory, moments, frame, [] { QCoreApplication::quit(); });
  });
  application.installEventFilter(&watch);
  QWidget window;
  window.resize(350, 325);
  if (likeFrmMain) {
    BuildLikeFrmMain(window);
  } else {
    window.setWindowTitle(QStringLiteral("Bare"));
  }
  moments[mBuilt] = TClock::now();
  window.show();
  QApplication::exec();
  application.removeEventFilter(&watch);
  return 0;
}

// Milliseconds of each run: from the parent's request, and the child's own stages; and memory.
struct TKind {
  const char* kind;
  const char* title;
  std::vector<double> fromSpawn, toBegin, application, build, showToFrame;
  std::vector<double> rssKb, pssKb;
  int failed = 0;
};

// The figure of one run, or a negative number if the run failed.
double StartOnce(const bench::TEnvironmentChanges& environment, TKind& into, bool counted) {
  const bench::TChildRun run = bench::RunSelf({"--child", into.kind, "frame"}, environment);
  std::array<long long, mCount> at{};
  if (!run.finished || std::sscanf(run.output.c_str(), "%lld %lld %lld %lld", &at[mBegin],
                                   &at[mApplication], &at[mBuilt], &at[mFrame]) != mCount) {
    ++into.failed;
    return -1;
  }
  const auto ms = [](long long from, long long to) { return static_cast<double>(to - from) / 1e6; };
  const long long spawned = Stamp(run.started);
  if (counted) {
    into.fromSpawn.push_back(ms(spawned, at[mFrame]));
    into.toBegin.push_back(ms(spawned, at[mBegin]));
    into.application.push_back(ms(at[mBegin], at[mApplication]));
    into.build.push_back(ms(at[mApplication], at[mBuilt]));
    into.showToFrame.push_back(ms(at[mBuilt], at[mFrame]));
  }
  return ms(spawned, at[mFrame]);
}

double MemoryOnce(const bench::TEnvironmentChanges& environment, TKind& into) {
  const bench::TChildRun run = bench::RunSelf({"--child", into.kind, "memory"}, environment);
  long rss = 0;
  long pss = 0;
  if (!run.finished || std::sscanf(run.output.c_str(), "%ld %ld", &rss, &pss) != 2 || rss <= 0) {
    ++into.failed;
    return -1;
  }
  into.rssKb.push_back(static_cast<double>(rss));
  into.pssKb.push_back(static_cast<double>(pss));
  return static_cast<double>(rss);
}

double Median(const std::vector<double>& samples) {
  return bench::Summarize(samples).median;
}

enum { kProgram, kPeer, kBare, kKinds };

// Runs `once` for every kind, `runs` times per repeat, each kind in each place in turn; returns
// the ratio of the program's median to the peer's, one per repeat.
std::vector<double> InTurns(int repeats, int runs, std::array<TKind, kKinds>& kinds,
                            const std::function<double(TKind&)>& once) {
  std::vector<double> ratios;
  for (int r = 0; r < repeats; ++r) {
    std::array<std::vector<double>, kKinds> figures;
    for (int run = 0; run < runs; ++run) {
      for (std::size_t k = 0; k < kKinds; ++k) {
        const std::size_t kind = (k + static_cast<std::size_t>(r * runs + run)) % kKinds;
        const double figure = once(kinds[kind]);
        if (figure > 0) figures[kind].push_back(figure);
      }
    }
    if (!figures[kProgram].empty() && !figures[kPeer].empty())
      ratios.push_back(Median(figures[kProgram]) / Median(figures[kPeer]));
  }
  return ratios;
}

int RunParent() {
  // Children of children come back to us rather than to a process 1 that may not reap them.
  prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL);
  bench::TPrivateRuntimeDir runtimeDir;
  bench::TPrivateXvfb server;
  const bench::TEnvironmentChanges environment{{"DISPLAY", server.Display()},
                                               {"QT_QPA_PLATFORM", "xcb"}};
  std::array<TKind, kKinds> kinds{
      {{"program", "FrmMain, as the program starts", {}, {}, {}, {}, {}, {}, {}, 0},
       {"widgets", "the same controls by hand", {}, {}, {}, {}, {}, {}, {}, 0},
       {"bare", "bare QWidget", {}, {}, {}, {}, {}, {}, {}, 0}}};
  for (int i = 0; i < kWarmUps; ++i) {
    for (TKind& kind : kinds) StartOnce(environment, kind, false);
  }
  const std::vector<double> startRatios =
      InTurns(kStartupRepeats, kStartupRunsPerRepeat, kinds,
              [&](TKind& kind) { return StartOnce(environment, kind, true); });

  std::printf(
      "Start-up to the first frame, ms, on one private Xvfb (%s, -noreset); %d repeats of %d runs"
      " of each in turns, medians (the stages are medians each, so they need not add up)\n",
      server.Display().c_str(), kStartupRepeats, kStartupRunsPerRepeat);
  std::printf("  %-30s %4s %8s %8s %8s   %8s %8s %8s %8s\n", "window", "runs", "median", "min",
              "max", "exec", "app", "build", "to frame");
  for (const TKind& t : kinds) {
    const bench::TSummary whole = bench::Summarize(t.fromSpawn);
    std::printf("  %-30s %4zu %8.2f %8.2f %8.2f   %8.2f %8.2f %8.2f %8.2f%s\n", t.title,
                t.fromSpawn.size(), whole.median, whole.min, whole.max, Median(t.toBegin),
                Median(t.application), Median(t.build), Median(t.showToFrame),
                t.failed ? "  (some runs failed)" : "");
  }
  const TKind& program = kinds[kProgram];
  const TKind& peer = kinds[kPeer];
  const TKind& bare = kinds[kBare];
  if (startRatios.empty() || bare.fromSpawn.empty()) {
    std::printf("  no ratio: a kind of child never showed a frame\n");
    return 1;
  }
  const bench::TSpread start = bench::SpreadOf(startRatios);
  const double medians = Median(program.fromSpawn) / Median(peer.fromSpawn);
  const bool startMet = start.median <= kStartupGoal;
  std::printf(
      "  FrmMain / the same controls by hand, medians per repeat: %s; of all runs %.3f (goal <="
      " %.2f: %s)\n",
      bench::Format(start).c_str(), medians, kStartupGoal, bench::Verdict(startMet));
  std::printf("  FrmMain / bare QWidget %.2f; the same controls / bare QWidget %.2f\n",
              Median(program.fromSpawn) / Median(bare.fromSpawn),
              Median(peer.fromSpawn) / Median(bare.fromSpawn));
  const std::string goal = bench::Printed("<= %.2f x same controls", kStartupGoal);
  const std::string ours = bench::Printed("%s x (%.1f ms vs %.1f ms)", bench::Format(start).c_str(),
                                          Median(program.fromSpawn), Median(peer.fromSpawn));
  bench::PrintSummary("start-up to first frame, Linux (X)", goal,
                      "same three controls + font by hand in Qt", ours, startMet);

  const std::vector<double> memoryRatios =
      InTurns(kMemoryRepeats, 1, kinds, [&](TKind& kind) { return MemoryOnce(environment, kind); });
  std::printf(
      "\nIdle window's memory, MB, %.1f s after its first frame on the same Xvfb; %d runs of each"
      " in turns\n",
      std::chrono::duration<double>(kIdleBeforeMemory).count(), kMemoryRepeats);
  std::printf("  %-30s %4s %9s %9s %9s   %9s\n", "window", "runs", "VmRSS", "min", "max", "Pss");
  for (const TKind& t : kinds) {
    const bench::TSummary rss = bench::Summarize(t.rssKb);
    std::printf("  %-30s %4zu %9.2f %9.2f %9.2f   %9.2f\n", t.title, t.rssKb.size(),
                rss.median / 1024, rss.min / 1024, rss.max / 1024, Median(t.pssKb) / 1024);
  }
  if (memoryRatios.empty()) {
    std::printf("  no ratio: a kind of child never reported its memory\n");
    return 1;
  }
  const bench::TSpread memory = bench::SpreadOf(memoryRatios);
  const bool memoryMet = memory.median <= kMemoryGoal;
  std::printf(
      "  FrmMain / the same controls by hand, VmRSS per run: %s (goal <= %.2f: %s);"
      " Pss of the medians %.3f\n",
      bench::Format(memory).c_str(), kMemoryGoal, bench::Verdict(memoryMet),
      Median(program.pssKb) / Median(peer.pssKb));
  const std::string memoryGoal = bench::Printed("<= %.2f x same controls", kMemoryGoal);
  const std::string memoryOurs =
      bench::Printed("%s x (%.1f MB vs %.1f MB)", bench::Format(memory).c_str(),
                     Median(program.rssKb) / 1024, Median(peer.rssKb) / 1024);
  bench::PrintSummary("idle working set (VmRSS), Linux", memoryGoal,
                      "same three controls + font by hand in Qt", memoryOurs, memoryMet);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
    const bool memory = std::strcmp(argv[3], "memory") == 0;
    if (std::strcmp(argv[2], "program") == 0) return RunProgramChild(memory);
    if (std::strcmp(argv[2], "widgets") == 0) return RunQtChild(true, memory);
    if (std::strcmp(argv[2], "bare") == 0) return RunQtChild(false, memory);
    return 2;
  }
  return RunParent();
}
