// SPDX-License-Identifier: MIT
// What one more line in the log costs as the log grows: the real TFrmBase log, shown on a real
// display (a private Xvfb, unless the caller chose a platform), with 100, 1000 and 5000 lines
// already in it. Each line goes in through OnThreadDispMsg on the UI thread, which runs DispMsg
// at once; then the loop repaints what the line changed and hands it to the X server. The toolkit's
// own append, in a window like it beside it on the same screen, is the peer, timed in turns with
// it. Judged with the repaint, which is what a user waits for: one line into 5000 against the
// peer's, and the growth from 100 lines to 5000. Prints figures; never fails on a time.

#include <QApplication>
#include <QPlainTextEdit>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "PrivateRuntimeDir.h"
#include "PrivateXvfb.h"
#include "ShownWindow.h"
#include "Stats.h"
#include "SummaryLine.h"
#include "uFrmBase.h"
#include "ui/Application.h"

namespace {

using bench::TClock;

constexpr double kGoalOverToolkit = 1.10;  // at 5000 lines, with the repaint
constexpr double kGoalGrowth = 1.2;        // 5000 lines / 100 lines, with the repaint
constexpr int kRounds = 20;                // the log is refilled for each round
constexpr int kTimedPerRound = 10;         // lines timed per round, just below the size
constexpr int kSizes[] = {100, 1000, 5000};

// The log window on its own: TFrmBase with its own layout, and a way in to its log.
class TLogForm final : public TFrmBase {
 public:
  TLogForm() : TFrmBase("FrmBase") {}
  void Log(rtl::UnicodeString AMsg) { OnThreadDispMsg(std::move(AMsg)); }
};

// The lines a run of the counting worker gives, in turn.
const rtl::UnicodeString& WorkerLine(int i) {
  static const rtl::UnicodeString lines[] = {u"线程启动...", u"Num:100", u"Sum:5050"};
  return lines[i % 3];
}

// A log to measure: how to empty it and how to give it one more line.
struct TLog {
  std::function<void()> clear;
  std::function<void(const rtl::UnicodeString&)> add;
};

struct TSizeResult {
  bench::TSummary add;          // the call alone
  bench::TSummary withRepaint;  // the call and the repaint it causes
};

// One round: the log refilled to just below the size, then lines timed one by one.
void TimeRound(const TLog& log, int size, std::vector<double>& add,
               std::vector<double>& withRepaint) {
  log.clear();
  for (int i = 0; i < size - kTimedPerRound; ++i) log.add(WorkerLine(i));
  QCoreApplication::processEvents();
  for (int i = 0; i < kTimedPerRound; ++i) {
    const auto start = TClock::now();
    log.add(WorkerLine(i));
    const auto added = TClock::now();
    QCoreApplication::processEvents();
    const auto painted = TClock::now();
    add.push_back(bench::Microseconds(added - start));
    withRepaint.push_back(bench::Microseconds(painted - start));
  }
}

// Both logs at one size, round by round in turns, so a change in the machine's load between
// rounds weighs on both alike.
std::pair<TSizeResult, TSizeResult> MeasureAt(const TLog& product, const TLog& toolkit, int size) {
  std::array<std::vector<double>, 2> add;  // the program's, the toolkit's
  std::array<std::vector<double>, 2> withRepaint;
  for (int round = 0; round < kRounds; ++round) {
    const std::size_t first = static_cast<std::size_t>(round) % 2;
    for (const std::size_t which : {first, 1 - first})
      TimeRound(which == 0 ? product : toolkit, size, add[which], withRepaint[which]);
  }
  return {{bench::Summarize(add[0]), bench::Summarize(withRepaint[0])},
          {bench::Summarize(add[1]), bench::Summarize(withRepaint[1])}};
}

// The line that finds more than 5000 lines shown empties the log first.
bench::TSummary MeasureEmptyingLine(const TLog& log) {
  std::vector<double> samples;
  for (int round = 0; round < kRounds / 2; ++round) {
    log.clear();
    for (int i = 0; i <= 5000; ++i) log.add(WorkerLine(i));
    QCoreApplication::processEvents();
    const auto start = TClock::now();
    log.add(WorkerLine(0));
    QCoreApplication::processEvents();
    samples.push_back(bench::Microseconds(TClock::now() - start));
  }
  return bench::Summarize(samples);
}

// The toolkit's own way to add a line, in a window of the same size and font, for comparison.
struct TPlainLogWindow {
  QWidget window;
  QPlainTextEdit* edit = new QPlainTextEdit(&window);

  explicit TPlainLogWindow(const QWidget& like) {
    window.resize(like.size());
    window.setFont(like.font());
    edit->setGeometry(8, 128, 334, 193);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  }
  TLog Log() {
    return {[this] { edit->clear(); },
            [this](const rtl::UnicodeString& line) {
              edit->appendPlainText(
                  QString::fromUtf16(line.data(), static_cast<qsizetype>(line.size())));
            }};
  }
};

void PrintRow(const char* name, int size, const TSizeResult& r) {
  std::printf("  %-32s %6d %9.2f %9.2f %9.2f %9.2f   %9.2f %9.2f %9.2f\n", name, size, r.add.median,
              r.add.p99, r.add.min, r.add.max, r.withRepaint.median, r.withRepaint.p99,
              r.withRepaint.max);
}

void Measure(TLogForm* form) {
  const TLog product{[form] { form->memMsg->Clear(); },
                     [form](const rtl::UnicodeString& line) { form->Log(line); }};
  const QWidget& window = bench::WindowOf(*form);
  TPlainLogWindow plain(window);
  // Beside the log window, not over it: each repaints all it changed.
  plain.window.move(window.frameGeometry().right() + 16, window.frameGeometry().top());
  plain.window.show();
  QCoreApplication::processEvents();
  const TLog toolkit = plain.Log();
  MeasureAt(product, toolkit, 100);  // warms fonts and caches

  std::vector<std::pair<TSizeResult, TSizeResult>> results;
  for (int size : kSizes) results.push_back(MeasureAt(product, toolkit, size));

  std::printf(
      "One line into the shown log (platform %s), us; %d lines timed at each size, each finding"
      " from size-%d to size-1 lines in the log\n",
      qPrintable(QGuiApplication::platformName()), kRounds * kTimedPerRound, kTimedPerRound);
  std::printf("  %-32s %6s %9s %9s %9s %9s   %9s %9s %9s\n", "log", "lines", "median", "p99", "min",
              "max", "+repaint", "p99", "max");
  for (std::size_t i = 0; i < results.size(); ++i)
    PrintRow("TFrmBase DispMsg", kSizes[i], results[i].first);
  for (std::size_t i = 0; i < results.size(); ++i)
    PrintRow("QPlainTextEdit::appendPlainText", kSizes[i], results[i].second);

  const TSizeResult& smallest = results.front().first;
  const TSizeResult& largest = results.back().first;
  const TSizeResult& toolkitSmallest = results.front().second;
  const TSizeResult& toolkitLargest = results.back().second;
  const int most = kSizes[std::size(kSizes) - 1];
  const double overToolkit = largest.withRepaint.median / toolkitLargest.withRepaint.median;
  const double growth = largest.withRepaint.median / smallest.withRepaint.median;
  const double toolkitGrowth =
      toolkitLargest.withRepaint.median / toolkitSmallest.withRepaint.median;
  const bool overToolkitMet = overToolkit <= kGoalOverToolkit;
  const bool growthMet = growth <= kGoalGrowth;
  std::printf(
      "  with repaint, DispMsg / appendPlainText at %d lines: %.3f (goal <= %.2f: %s); the call"
      " alone %.3f\n",
      most, overToolkit, kGoalOverToolkit, bench::Verdict(overToolkitMet),
      largest.add.median / toolkitLargest.add.median);
  // The toolkit's own append grows too, with the document it lays out and paints: the growth
  // beyond the peer's is what the log itself adds.
  const double growthOverToolkit = growth / toolkitGrowth;
  std::printf(
      "  with repaint, %d/%d of medians: DispMsg %.3f (goal <= %.1f: %s), appendPlainText %.3f,"
      " DispMsg's over appendPlainText's %.3f; the call alone: DispMsg %.3f, appendPlainText"
      " %.3f\n",
      most, kSizes[0], growth, kGoalGrowth, bench::Verdict(growthMet), toolkitGrowth,
      growthOverToolkit, largest.add.median / smallest.add.median,
      toolkitLargest.add.median / toolkitSmallest.add.median);

  const std::string display = QGuiApplication::platformName() == QStringLiteral("xcb")
                                  ? std::string("X")
                                  : QGuiApplication::platformName().toStdString();
  bench::PrintSummary(
      bench::Printed("one log line into %d, with repaint, Linux (%s)", most, display.c_str()),
      bench::Printed("<= %.2f x appendPlainText", kGoalOverToolkit),
      "QPlainTextEdit::appendPlainText in a window like it, same screen",
      bench::Printed("%.3f x (%.1f us vs %.1f us)", overToolkit, largest.withRepaint.median,
                     toolkitLargest.withRepaint.median),
      overToolkitMet);
  bench::PrintSummary(bench::Printed("one log line, with repaint, %d lines / %d, Linux (%s)", most,
                                     kSizes[0], display.c_str()),
                      bench::Printed("<= %.1f x", kGoalGrowth),
                      "the same log at 100 lines; appendPlainText's own",
                      bench::Printed("%.3f x; appendPlainText's own %.3f x, so %.3f x its growth",
                                     growth, toolkitGrowth, growthOverToolkit),
                      growthMet);
  const bench::TSummary emptying = MeasureEmptyingLine(product);
  std::printf("  the DispMsg that empties a full log, with repaint: median %.2f us, max %.2f us\n",
              emptying.median, emptying.max);
}

}  // namespace

int main() {
  std::unique_ptr<bench::TPrivateXvfb> server;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    server = std::make_unique<bench::TPrivateXvfb>();
    setenv("DISPLAY", server->Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  // The log window opens no event; this only spares Qt its warning about a missing directory.
  bench::TPrivateRuntimeDir runtimeDir;
  ui::Application->Initialize();
  TLogForm* form = nullptr;
  ui::Application->CreateForm(form);
  bench::ShowAndSettle(*form);
  Measure(form);
  ui::Application->Finalize();
  return 0;
}
