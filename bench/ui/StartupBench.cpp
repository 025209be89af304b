// Start-up to the first frame on the screen: the program's own start (Initialize, FrmMain from
// its layout with its worker, Run) against a bare QWidget window of the same size, each in a child
// process on a private X server, timed from just before the child is asked for to the first
// frame of its window. A third child builds the same Qt widgets, font and icon by hand, which
// tells what our layer adds from what the toolkit costs. Prints medians and ratios; never fails
// on a time.

#include <sys/prctl.h>

#include <QApplication>
#include <QIcon>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FirstFrame.h"
#include "PrivateRuntimeDir.h"
#include "PrivateXvfb.h"
#include "Stats.h"
#include "uFrmMain.h"
#include "ui/Application.h"

namespace {

using bench::TClock;

constexpr double kGoalRatio = 1.3;
constexpr int kWarmUps = 2;
constexpr int kRepetitions = 15;

// What a child tells its parent: just before the application object, once it is made, once the
// window is built, and the first frame.
enum TMoment { mBegin, mApplication, mBuilt, mFrame, mCount };
using TMoments = std::array<TClock::time_point, mCount>;

long long Stamp(TClock::time_point t) {
  return static_cast<long long>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

void Report(TMoments& moments, TClock::time_point frame) {
  moments[mFrame] = frame;
  for (TClock::time_point t : moments) std::printf("%lld ", Stamp(t));
  std::printf("\n");
  std::fflush(stdout);
}

// As main() of the program, with a watch for the first frame that then closes the window.
int RunProgramChild() {
  TMoments moments{};
  moments[mBegin] = TClock::now();
  ui::Application->Initialize();
  moments[mApplication] = TClock::now();
  bench::TFirstFrameWatch watch([&moments](TClock::time_point frame) {
    Report(moments, frame);
    FrmMain->Close();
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

// The same widgets as FrmMain, with the program's font and icon, made straight from Qt.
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

int RunQtChild(bool likeFrmMain) {
  TMoments moments{};
  moments[mBegin] = TClock::now();
  int argc = 1;
  char name[] = "quorlin";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  if (likeFrmMain) {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 256})
      icon.addFile(QStringLiteral(":/icon/quorlin-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
  }
  moments[mApplication] = TClock::now();
  bench::TFirstFrameWatch watch([&moments](TClock::time_point frame) {
    Report(moments, frame);
    QCoreApplication::quit();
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

// Milliseconds of each run: from the parent's request, and the child's own stages.
struct TTimes {
  const char* kind;
  const char* title;
  std::vector<double> fromSpawn, toBegin, application, build, showToFrame;
  int failed = 0;
};

void RunOnce(const bench::TEnvironmentChanges& environment, TTimes& into, bool counted) {
  const bench::TChildRun run = bench::RunSelf({"--child", into.kind}, environment);
  std::array<long long, mCount> at{};
  if (!run.finished || std::sscanf(run.output.c_str(), "%lld %lld %lld %lld", &at[mBegin],
                                   &at[mApplication], &at[mBuilt], &at[mFrame]) != mCount) {
    ++into.failed;
    return;
  }
  if (!counted) return;
  const auto ms = [](long long from, long long to) { return static_cast<double>(to - from) / 1e6; };
  const long long spawned = Stamp(run.started);
  into.fromSpawn.push_back(ms(spawned, at[mFrame]));
  into.toBegin.push_back(ms(spawned, at[mBegin]));
  into.application.push_back(ms(at[mBegin], at[mApplication]));
  into.build.push_back(ms(at[mApplication], at[mBuilt]));
  into.showToFrame.push_back(ms(at[mBuilt], at[mFrame]));
}

double Median(const std::vector<double>& samples) {
  return bench::Summarize(samples).median;
}

int RunParent() {
  // Children of children come back to us rather than to a process 1 that may not reap them.
  prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL);
  bench::TPrivateRuntimeDir runtimeDir;
  bench::TPrivateXvfb server;
  const bench::TEnvironmentChanges environment{{"DISPLAY", server.Display()},
                                               {"QT_QPA_PLATFORM", "xcb"}};
  TTimes kinds[] = {{"program", "FrmMain, as the program starts", {}, {}, {}, {}, {}, 0},
                    {"bare", "bare QWidget", {}, {}, {}, {}, {}, 0},
                    {"widgets", "FrmMain's Qt widgets by hand", {}, {}, {}, {}, {}, 0}};
  for (int i = 0; i < kWarmUps; ++i) {
    for (TTimes& kind : kinds) RunOnce(environment, kind, false);
  }
  for (int i = 0; i < kRepetitions; ++i) {
    // Each kind takes each place in the order in turn.
    for (std::size_t k = 0; k < std::size(kinds); ++k)
      RunOnce(environment, kinds[(k + static_cast<std::size_t>(i)) % std::size(kinds)], true);
  }

  std::printf(
      "Start-up to the first frame, ms, on a private Xvfb (%s); %d runs of each, medians (the"
      " stages are medians each, so they need not add up)\n",
      server.Display().c_str(), kRepetitions);
  std::printf("  %-30s %4s %8s %8s %8s   %8s %8s %8s %8s\n", "window", "runs", "median", "min",
              "max", "exec", "app", "build", "to frame");
  for (const TTimes& t : kinds) {
    const bench::TSummary whole = bench::Summarize(t.fromSpawn);
    std::printf("  %-30s %4zu %8.2f %8.2f %8.2f   %8.2f %8.2f %8.2f %8.2f%s\n", t.title,
                t.fromSpawn.size(), whole.median, whole.min, whole.max, Median(t.toBegin),
                Median(t.application), Median(t.build), Median(t.showToFrame),
                t.failed ? "  (some runs failed)" : "");
  }
  const TTimes& program = kinds[0];
  const TTimes& bare = kinds[1];
  const TTimes& widgets = kinds[2];
  if (program.fromSpawn.empty() || bare.fromSpawn.empty() || widgets.fromSpawn.empty()) {
    std::printf("  no ratio: a kind of child never showed a frame\n");
    return 1;
  }
  const double ratio = Median(program.fromSpawn) / Median(bare.fromSpawn);
  std::printf("  FrmMain / bare QWidget, medians from process start: %.2f (goal <= %.1f: %s)\n",
              ratio, kGoalRatio, bench::Verdict(ratio <= kGoalRatio));
  std::printf("  FrmMain / the same Qt widgets by hand: %.2f; those widgets / bare QWidget: %.2f\n",
              Median(program.fromSpawn) / Median(widgets.fromSpawn),
              Median(widgets.fromSpawn) / Median(bare.fromSpawn));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
    if (std::strcmp(argv[2], "program") == 0) return RunProgramChild();
    if (std::strcmp(argv[2], "bare") == 0) return RunQtChild(false);
    if (std::strcmp(argv[2], "widgets") == 0) return RunQtChild(true);
    return 2;
  }
  return RunParent();
}
