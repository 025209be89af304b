// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../support/Watchdog.h"
#include "FormTest.h"
#include "QtPump.h"
#include "rtl/Thread.h"

using testing::ElementsAre;
using testsupport::FormTest;
using testsupport::kStarted;
using testsupport::MainWindow;
using testsupport::PumpUntil;
using testsupport::Watchdog;

namespace {

TEST_F(MainWindow, OnePressOfCountLogsTheRunAndKeepsCountDisabledUntilItsSum) {
  FrmMain->btnCount->Click();
  EXPECT_FALSE(CountEnabled());
  int enabledEarly = 0;
  const bool done = PumpUntil([&] {
    const auto lines = Lines().size();
    if (lines < 4 && CountEnabled()) ++enabledEarly;
    return lines >= 4 && CountEnabled();
  });
  ASSERT_TRUE(done) << testing::PrintToString(Lines());
  EXPECT_EQ(enabledEarly, 0) << "Count was enabled before the run's sum was in the log";
  EXPECT_THAT(Lines(), ElementsAre("memMsg", kStarted, "Num:100", "Sum:5050"));
}

struct InputRow {
  const char* label;
  const char16_t* text;
  std::int32_t num;
  std::int64_t sum;
};

void PrintTo(const InputRow& row, std::ostream* out) {
  *out << row.label;
}

class CountInput : public MainWindow, public testing::WithParamInterface<InputRow> {
 protected:
  // Presses Count with `text` in the number box and waits for the run to be over.
  void CountWith(const char16_t* text, std::chrono::milliseconds bound) {
    FrmMain->edtNum->SetText(text);
    FrmMain->btnCount->Click();
    ASSERT_TRUE(PumpUntil([&] { return Lines().size() >= 4 && CountEnabled(); }, bound))
        << testing::PrintToString(Lines());
  }
};

TEST_P(CountInput, ReadsTheNumberBoxAsAnIntegerAndLogsNumAndSum) {
  const InputRow& row = GetParam();
  CountWith(row.text, std::chrono::seconds(30));
  EXPECT_THAT(Lines(), ElementsAre("memMsg", kStarted, "Num:" + std::to_string(row.num),
                                   "Sum:" + std::to_string(row.sum)));
  EXPECT_EQ(FrmMain->edtNum->Text(), row.text);
}

INSTANTIATE_TEST_SUITE_P(
    Fast, CountInput,
    testing::Values(InputRow{"Preset", u"100", 100, 5050}, InputRow{"Empty", u"", 0, 0},
                    InputRow{"Letters", u"abc", 0, 0}, InputRow{"TrailingBlank", u"12 ", 0, 0},
                    InputRow{"LeadingBlank", u" 12", 12, 78},
                    InputRow{"DollarHex", u"$1F", 31, 496}, InputRow{"XHex", u"x1F", 31, 496},
                    InputRow{"ZeroXHex", u"0x1F", 31, 496},
                    InputRow{"AllBitsHex", u"$FFFFFFFF", -1, 0}, InputRow{"Negative", u"-5", -5, 0},
                    InputRow{"OutOfRange", u"2147483648", 0, 0}),
    testsupport::ByLabel());

// 65536 pauses of at least 1 ms each: over a minute, so kept out of the normal run.
class CountInputSlow : public CountInput {};

TEST_F(CountInputSlow, ARunTo65536ShowsTheTrueSum) {
  CountWith(u"65536", std::chrono::minutes(10));
  EXPECT_THAT(Lines(), ElementsAre("memMsg", kStarted, "Num:65536", "Sum:2147516416"));
}

TEST_F(MainWindow, ClosingDuringARunWaitsForItsSumAndEnablesCount) {
  FrmMain->edtNum->SetText(u"300");
  FrmMain->btnCount->Click();
  ASSERT_TRUE(PumpUntil([&] { return Lines().size() >= 3; })) << testing::PrintToString(Lines());
  ASSERT_THAT(Lines(), ElementsAre("memMsg", kStarted, "Num:300"));
  ASSERT_FALSE(CountEnabled());

  FrmMain->Close();
  EXPECT_FALSE(FrmMain->Visible());
  {
    Watchdog guard("FormDestroy during a run");
    FrmMain->FormDestroy(FrmMain);
  }
  EXPECT_THAT(Lines(), ElementsAre("memMsg", kStarted, "Num:300", "Sum:45150"));
  EXPECT_TRUE(CountEnabled());
}

// A screen reader asks a closing window things while it waits for its run; posted as Qt posts
// them, they are answered then, with the form still whole, not once the run is over.
TEST_F(MainWindow, ClosingDuringARunAnswersTheToolkitWhileItWaits) {
  FrmMain->edtNum->SetText(u"300");
  FrmMain->btnCount->Click();
  ASSERT_TRUE(PumpUntil([&] { return Lines().size() >= 3; })) << testing::PrintToString(Lines());
  bool answered = false;
  std::vector<std::string> linesThen;
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        answered = true;
        linesThen = Lines();
      },
      Qt::QueuedConnection);
  {
    Watchdog guard("closing during a run");
    ui::Application->DestroyForms();
  }
  EXPECT_TRUE(answered);
  EXPECT_THAT(linesThen, ElementsAre("memMsg", kStarted, "Num:300"));
}

// Its body queues one call and ends.
class TQueueingThread final : public rtl::TThread {
 public:
  TQueueingThread(TCreateKey key, std::function<void()> call)
      : TThread(key), FCall(std::move(call)) {}

 protected:
  void Execute() override { Queue(nullptr, FCall); }

 private:
  std::function<void()> FCall;
};

// Only a closing form's wait serves the toolkit: anywhere else a wait on the UI thread (here in
// the middle of a handler, say) runs the call queue alone, so no event reenters the code around it.
TEST_F(FormTest, AWaitOutsideAClosingFormServesTheCallQueueAlone) {
  bool delivered = false;
  QMetaObject::invokeMethod(
      qApp, [&] { delivered = true; }, Qt::QueuedConnection);
  bool queuedRan = false;
  auto thread = rtl::TThread::CreateStarted<TQueueingThread>([&] { queuedRan = true; });
  thread.reset();  // waits for the body, on the UI thread
  EXPECT_TRUE(queuedRan);
  EXPECT_FALSE(delivered);
  EXPECT_TRUE(PumpUntil([&] { return delivered; }));
}

class ClosingWhileIdle : public MainWindow, public testing::WithParamInterface<int> {};

// Stopping the worker wakes it; that wake must not count as a press.
TEST_P(ClosingWhileIdle, AddsNoLine) {
  for (int run = 0; run < GetParam(); ++run) {
    FrmMain->btnCount->Click();
    ASSERT_TRUE(PumpUntil([&] { return CountEnabled(); }));
  }
  const auto before = Lines();
  FrmMain->Close();
  {
    Watchdog guard("FormDestroy while idle");
    FrmMain->FormDestroy(FrmMain);
  }
  EXPECT_EQ(Lines(), before);
  EXPECT_TRUE(CountEnabled());
}

INSTANTIATE_TEST_SUITE_P(AfterRuns, ClosingWhileIdle, testing::Values(0, 1));

// The icon comes after the window's first frame, in the sizes a window draws, each the very
// picture rendered beside the program's .ico, the right way up and in its own colours.
TEST_F(MainWindow, GetsTheProgramIconOnceShown) {
  const QWidget& window = *testsupport::WindowOf(*FrmMain);
  ASSERT_TRUE(PumpUntil([&] { return !window.windowIcon().isNull(); }));
  const QIcon icon = window.windowIcon();
  EXPECT_THAT(icon.availableSizes(), testing::UnorderedElementsAre(QSize(16, 16), QSize(24, 24),
                                                                   QSize(32, 32), QSize(48, 48)));
  for (const QSize& size : icon.availableSizes()) {
    const QImage rendered(QStringLiteral(QUORLIN_ICON_DIR "/quorlin-%1.png").arg(size.width()));
    ASSERT_FALSE(rendered.isNull());
    // Both as the window system is given them.
    constexpr auto kFormat = QImage::Format_ARGB32_Premultiplied;
    EXPECT_EQ(icon.pixmap(size).toImage().convertToFormat(kFormat),
              rendered.convertToFormat(kFormat))
        << size.width() << " px";
  }
}

}  // namespace
