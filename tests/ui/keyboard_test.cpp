// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QClipboard>
#include <string>

#include "FormTest.h"
#include "QtPump.h"

using testing::ElementsAre;
using testsupport::kStarted;
using testsupport::MainWindow;
using testsupport::PumpUntil;
using testsupport::WidgetOf;
using testsupport::WindowOf;

namespace {

class Keyboard : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    QWidget* window = WindowOf(*FrmMain);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  }
};

// The number box stands first on screen, but Tab follows the layout's order.
TEST_F(Keyboard, TabMovesFocusFromTheLogToCountToTheNumberAndRoundAgain) {
  QWidget* memo = WidgetOf(*FrmMain->memMsg);
  memo->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), memo);
  for (const ui::TControl* next : {static_cast<const ui::TControl*>(FrmMain->btnCount),
                                   static_cast<const ui::TControl*>(FrmMain->edtNum),
                                   static_cast<const ui::TControl*>(FrmMain->memMsg)}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(*next)) << next->Name();
  }
}

enum class Press { Space, Return, Mouse };

class PressOnCount : public Keyboard, public testing::WithParamInterface<Press> {
 protected:
  // Where a key goes: the focused widget, or the active window when no widget has focus. Handed
  // to it directly, with no events processed on the way (a key sent to the window would be), so
  // keys sent while a run goes on arrive during it however long each takes to deliver.
  static void Key(Qt::Key key) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : QApplication::activeWindow(), key);
  }
};

// Focus must not strand the keyboard user: while Count is disabled no key may land in an edit box
// (the number box would have its text selected, and the next key would replace the number), and
// when Count is back it has focus again, so the next Space runs the same count once more.
TEST_P(PressOnCount, LeavesFocusWhereKeysChangeNothingAndBringsItBackToCount) {
  QWidget* button = WidgetOf(*FrmMain->btnCount);
  if (GetParam() == Press::Mouse) {
    WidgetOf(*FrmMain->memMsg)->setFocus();
    QTest::mouseClick(button, Qt::LeftButton);
  } else {
    button->setFocus();
    Key(GetParam() == Press::Space ? Qt::Key_Space : Qt::Key_Return);
  }
  ASSERT_FALSE(CountEnabled());
  QWidget* resting = QApplication::focusWidget();
  EXPECT_NE(resting, WidgetOf(*FrmMain->edtNum));
  EXPECT_NE(resting, WidgetOf(*FrmMain->memMsg));
  for (const Qt::Key key : {Qt::Key_Space, Qt::Key_7, Qt::Key_Return}) Key(key);

  ASSERT_TRUE(PumpUntil([&] { return CountEnabled(); })) << testing::PrintToString(Lines());
  EXPECT_EQ(QApplication::focusWidget(), button);
  Key(Qt::Key_Space);
  ASSERT_TRUE(PumpUntil([&] { return Lines().size() >= 7 && CountEnabled(); }))
      << testing::PrintToString(Lines());
  EXPECT_THAT(Lines(), ElementsAre("memMsg", kStarted, "Num:100", "Sum:5050", kStarted, "Num:100",
                                   "Sum:5050"));
  EXPECT_EQ(rtl::ToUtf8(FrmMain->edtNum->Text()), "100");
}

INSTANTIATE_TEST_SUITE_P(Presses, PressOnCount,
                         testing::Values(Press::Space, Press::Return, Press::Mouse),
                         [](const testing::TestParamInfo<Press>& press) {
                           return std::string(press.param == Press::Space    ? "Space"
                                              : press.param == Press::Return ? "Return"
                                                                             : "Mouse");
                         });

// Where the user moved focus while Count was disabled, it stays.
TEST_F(Keyboard, FocusMovedDuringARunStaysWhereTheUserPutIt) {
  WidgetOf(*FrmMain->btnCount)->setFocus();
  QTest::keyClick(WidgetOf(*FrmMain->btnCount), Qt::Key_Space);
  ASSERT_FALSE(CountEnabled());
  QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
  QWidget* moved = QApplication::focusWidget();
  ASSERT_NE(moved, WindowOf(*FrmMain));
  ASSERT_TRUE(PumpUntil([&] { return CountEnabled(); }));
  EXPECT_EQ(QApplication::focusWidget(), moved);
}

// A window made active again during a run hands focus to a control by itself; that is no move of
// the user's, so focus still comes back to Count.
TEST_F(Keyboard, FocusComesBackToCountAfterTheWindowIsActivatedAgainDuringARun) {
  FrmMain->edtNum->SetText(u"2000");
  WidgetOf(*FrmMain->btnCount)->setFocus();
  QTest::keyClick(WidgetOf(*FrmMain->btnCount), Qt::Key_Space);
  ASSERT_FALSE(CountEnabled());
  QWidget elsewhere;
  elsewhere.show();
  elsewhere.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  QWidget* window = WindowOf(*FrmMain);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  ASSERT_NE(QApplication::focusWidget(), nullptr) << "activation left focus on no control";
  ASSERT_FALSE(CountEnabled()) << "the run ended before the window was active again";
  ASSERT_TRUE(PumpUntil([&] { return CountEnabled(); }));
  EXPECT_EQ(QApplication::focusWidget(), WidgetOf(*FrmMain->btnCount));
}

// While Count is disabled focus rests on no control, and the keyboard still reaches the others:
// Tab the first in the order, Shift+Tab the last.
TEST_F(Keyboard, TabAndShiftTabDuringARunReachTheLogAndTheNumberBox) {
  for (const auto& [key, reached] : {std::pair{Qt::Key_Tab, WidgetOf(*FrmMain->memMsg)},
                                     std::pair{Qt::Key_Backtab, WidgetOf(*FrmMain->edtNum)}}) {
    ASSERT_TRUE(PumpUntil([&] { return CountEnabled(); }));
    WidgetOf(*FrmMain->btnCount)->setFocus();
    QTest::keyClick(WidgetOf(*FrmMain->btnCount), Qt::Key_Space);
    ASSERT_FALSE(CountEnabled());
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    QTest::keyClick(WindowOf(*FrmMain), key);
    EXPECT_EQ(QApplication::focusWidget(), reached) << key;
  }
}

// A whole line copied from a terminal or a page brings its line end; the box keeps what comes
// before it, and what it shows is what is counted.
TEST_F(Keyboard, APasteIntoTheNumberBoxKeepsTheFirstLineOfTheClipboard) {
  const struct {
    const char* what;
    QString clipboard;
    bool replaceAll;  // Ctrl+A first; else the caret stands after the box's first character
    const char16_t* shown;
    int num;
    int sum;
  } pastes[] = {
      {"a line with its end", QStringLiteral("250\n"), true, u"250", 250, 31375},
      {"a line with a Windows line end", QStringLiteral("250\r\n"), true, u"250", 250, 31375},
      {"several lines", QStringLiteral("7\n8\n"), true, u"7", 7, 28},
      {"a line end first", QStringLiteral("\n250"), true, u"", 0, 0},
      {"into the middle", QStringLiteral("5\n9"), false, u"1500", 1500, 1125750},
  };
  QWidget* box = WidgetOf(*FrmMain->edtNum);
  for (const auto& paste : pastes) {
    SCOPED_TRACE(paste.what);
    FrmMain->edtNum->SetText(u"100");
    box->setFocus();
    if (paste.replaceAll) {
      QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    } else {
      QTest::keyClick(box, Qt::Key_Home);
      QTest::keyClick(box, Qt::Key_Right);
    }
    QGuiApplication::clipboard()->setText(paste.clipboard);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(FrmMain->edtNum->Text(), paste.shown);

    const std::size_t before = Lines().size();
    FrmMain->btnCount->Click();
    ASSERT_TRUE(PumpUntil([&] { return Lines().size() >= before + 3 && CountEnabled(); }));
    const std::vector<std::string> lines = Lines();
    EXPECT_THAT(
        std::vector(lines.end() - 2, lines.end()),
        ElementsAre("Num:" + std::to_string(paste.num), "Sum:" + std::to_string(paste.sum)));
  }
}

}  // namespace
