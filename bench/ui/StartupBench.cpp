// SPDX-License-Identifier: MIT
// Start-up to the first frame on the screen, and what the open, idle window holds in memory: the
// program's own start (as main() does it: its desktop name, Initialize, FrmMain from its layout
// with its worker and icon, Run) against windows built by hand with Qt, each in a child process
// on one private X server kept up for the whole run (-noreset: a server that resets when its last
// client leaves makes every next start pay for it). Two peers: the same three controls and font,
// what the same screen costs with nothing of ours in it; and the full peer, which also does by
// hand what the program does beyond the screen (its icon, its desktop file name, four hidden
// notification labels, an accessibility factory and accessible names). A bare QWidget is shown
// beside them for scale. Start-up is timed from just before the child is asked for to the first
// frame of its window; memory is the child's own VmRSS and Pss once its window has been up and
// idle for a while. Each round starts every kind once, each kind in every place of the order in
// turn; a round's ratio pairs the program with a peer started beside it, and the goal is judged
// on the median of those paired ratios pooled over all rounds, with a bootstrap interval. Prints
// figures; never fails on a time.

#include <sys/prctl.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDirIterator>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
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

constexpr double kStartupGoal = 1.03;      // against the same controls by hand
constexpr double kFullStartupGoal = 1.01;  // against the full peer
constexpr double kMemoryGoal = 1.02;       // against the same controls by hand
constexpr int kWarmUps = 2;
// A single start varies by a third on a busy machine; a few dozen pairs cannot tell 1 % apart.
constexpr int kStartupRounds = 220;
constexpr int kMemoryRounds = 5;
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
  ui::Application->SetDesktopId(QUORLIN_DESKTOP_ID);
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

// What the program does by hand beyond its three controls, the plain Qt way: the icon set before
// the window shows (named from the program's images without decoding them), the desktop file
// name, four hidden labels of no size, an accessibility factory giving the window and the labels
// their roles, and the controls' accessible names.
QAccessibleInterface* FullPeerAccessible(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget && widget->isWindow()) return new QAccessibleWidget(widget, QAccessible::Window);
  if (auto* label = qobject_cast<QLabel*>(object))
    return new QAccessibleWidget(label, QAccessible::Notification);
  return nullptr;
}

void AddFullPeerExtras(QWidget& window) {
  QAccessible::installFactory(&FullPeerAccessible);
  QGuiApplication::setDesktopFileName(QStringLiteral(QUORLIN_DESKTOP_ID));
  QIcon icon;
  for (QDirIterator image(QStringLiteral(":/peer-icon")); image.hasNext();) {
    const QString path = image.next();
    icon.addFile(path, QImageReader(path).size());
  }
  QApplication::setWindowIcon(icon);
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(&window);
    label->setGeometry(0, 0, 0, 0);
    label->hide();
  }
  window.findChild<QPlainTextEdit*>()->setAccessibleName(QStringLiteral("Log"));
  window.findChild<QLineEdit*>()->setAccessibleName(QStringLiteral("Number"));
}

enum class TPeer { Bare, LikeFrmMain, Full };

int RunQtChild(TPeer peer, bool memory) {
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
  if (peer == TPeer::Bare) {
    window.setWindowTitle(QStringLiteral("Bare"));
  } else {
    BuildLikeFrmMain(window);
    if (peer == TPeer::Full) AddFullPeerExtras(window);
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

enum { kProgram, kPeer, kFullPeer, kBare, kKinds };

// Runs `once` for every kind in each of `rounds`, each kind in each place in turn; returns each
// round's figures, negative where a run failed.
std::vector<std::array<double, kKinds>> InTurns(int rounds, std::array<TKind, kKinds>& kinds,
                                                const std::function<double(TKind&)>& once) {
  std::vector<std::array<double, kKinds>> figures(static_cast<std::size_t>(rounds));
  for (std::size_t r = 0; r < figures.size(); ++r) {
    for (std::size_t k = 0; k < kKinds; ++k) {
      const std::size_t kind = (k + r) % kKinds;
      figures[r][kind] = once(kinds[kind]);
    }
  }
  return figures;
}

// The program's figure over `peer`'s, one per round in which both ran.
std::vector<double> PairedRatios(const std::vector<std::array<double, kKinds>>& rounds,
                                 std::size_t peer) {
  std::vector<double> ratios;
  for (const auto& round : rounds) {
    if (round[kProgram] > 0 && round[peer] > 0) ratios.push_back(round[kProgram] / round[peer]);
  }
  return ratios;
}

// Prints the start-up judged against one peer, and its row of the summary.
void JudgeStartup(const TKind& program, const TKind& peer, const bench::TPooledRatio& ratio,
                  double goal, const char* peers) {
  const bool met = ratio.rounds > 0 && ratio.median <= goal;
  std::printf("  FrmMain / %s, paired per round: %s (goal <= %.2f: %s)\n", peer.title,
              bench::Format(ratio).c_str(), goal, bench::Verdict(met));
  const std::string ours =
      bench::Printed("%s (medians %.1f ms vs %.1f ms)", bench::Format(ratio).c_str(),
                     Median(program.fromSpawn), Median(peer.fromSpawn));
  bench::PrintSummary("start-up to first frame, Linux (X)",
                      bench::Printed("<= %.2f x %s", goal, peer.title), peers, ours, met);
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
       {"widgets", "same controls", {}, {}, {}, {}, {}, {}, {}, 0},
       {"full", "full peer", {}, {}, {}, {}, {}, {}, {}, 0},
       {"bare", "bare QWidget", {}, {}, {}, {}, {}, {}, {}, 0}}};
  for (int i = 0; i < kWarmUps; ++i) {
    for (TKind& kind : kinds) StartOnce(environment, kind, false);
  }
  const auto startRounds = InTurns(kStartupRounds, kinds,
                                   [&](TKind& kind) { return StartOnce(environment, kind, true); });

  std::printf(
      "Start-up to the first frame, ms, on one private Xvfb (%s, -noreset); %d rounds, each"
      " starting every kind once in turns; medians (the stages are medians each, so they need not"
      " add up)\n",
      server.Display().c_str(), kStartupRounds);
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
  const TKind& bare = kinds[kBare];
  const bench::TPooledRatio overPeer = bench::PooledRatio(PairedRatios(startRounds, kPeer));
  const bench::TPooledRatio overFull = bench::PooledRatio(PairedRatios(startRounds, kFullPeer));
  if (overPeer.rounds == 0 || overFull.rounds == 0 || bare.fromSpawn.empty()) {
    std::printf("  no ratio: a kind of child never showed a frame\n");
    return 1;
  }
  JudgeStartup(program, kinds[kPeer], overPeer, kStartupGoal,
               "the same three controls + font by hand in Qt");
  JudgeStartup(program, kinds[kFullPeer], overFull, kFullStartupGoal,
               "the same + icon, desktop file name, 4 hidden labels, accessibility, by hand in Qt");
  std::printf(
      "  of the medians of all runs, against bare QWidget: FrmMain %.2f, same controls %.2f,"
      " full peer %.2f\n",
      Median(program.fromSpawn) / Median(bare.fromSpawn),
      Median(kinds[kPeer].fromSpawn) / Median(bare.fromSpawn),
      Median(kinds[kFullPeer].fromSpawn) / Median(bare.fromSpawn));

  const auto memoryRounds =
      InTurns(kMemoryRounds, kinds, [&](TKind& kind) { return MemoryOnce(environment, kind); });
  std::printf(
      "\nIdle window's memory, MB, %.1f s after its first frame on the same Xvfb; %d runs of each"
      " in turns\n",
      std::chrono::duration<double>(kIdleBeforeMemory).count(), kMemoryRounds);
  std::printf("  %-30s %4s %9s %9s %9s   %9s\n", "window", "runs", "VmRSS", "min", "max", "Pss");
  for (const TKind& t : kinds) {
    const bench::TSummary rss = bench::Summarize(t.rssKb);
    std::printf("  %-30s %4zu %9.2f %9.2f %9.2f   %9.2f\n", t.title, t.rssKb.size(),
                rss.median / 1024, rss.min / 1024, rss.max / 1024, Median(t.pssKb) / 1024);
  }
  const std::vector<double> memoryRatios = PairedRatios(memoryRounds, kPeer);
  if (memoryRatios.empty()) {
    std::printf("  no ratio: a kind of child never reported its memory\n");
    return 1;
  }
  const TKind& peer = kinds[kPeer];
  const bench::TSpread memory = bench::SpreadOf(memoryRatios);
  const bool memoryMet = memory.median <= kMemoryGoal;
  std::printf(
      "  FrmMain / the same controls by hand, VmRSS per run: %s (goal <= %.2f: %s);"
      " Pss of the medians %.3f; VmRSS against the full peer %.3f\n",
      bench::Format(memory).c_str(), kMemoryGoal, bench::Verdict(memoryMet),
      Median(program.pssKb) / Median(peer.pssKb),
      Median(program.rssKb) / Median(kinds[kFullPeer].rssKb));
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
    if (std::strcmp(argv[2], "widgets") == 0) return RunQtChild(TPeer::LikeFrmMain, memory);
    if (std::strcmp(argv[2], "full") == 0) return RunQtChild(TPeer::Full, memory);
    if (std::strcmp(argv[2], "bare") == 0) return RunQtChild(TPeer::Bare, memory);
    return 2;
  }
  return RunParent();
}
