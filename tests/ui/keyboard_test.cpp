#include <QApplication>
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

class KeyOnCount : public Keyboard, public testing::WithParamInterface<Qt::Key> {};

TEST_P(KeyOnCount, PressesTheFocusedButton) {
  QWidget* button = WidgetOf(*FrmMain->btnCount);
  button->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), button);
  QTest::keyClick(button, GetParam());
  EXPECT_FALSE(CountEnabled());
  ASSERT_TRUE(PumpUntil([&] { return CountEnabled(); })) << testing::PrintToString(Lines());
  EXPECT_THAT(Lines(), ElementsAre("memMsg", kStarted, "Num:100", "Sum:5050"));
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyOnCount, testing::Values(Qt::Key_Space, Qt::Key_Return),
                         [](const testing::TestParamInfo<Qt::Key>& key) {
                           return std::string(key.param == Qt::Key_Space ? "Space" : "Return");
                         });

}  // namespace
