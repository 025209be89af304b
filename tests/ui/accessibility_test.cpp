// SPDX-License-Identifier: MIT
#include <QAccessible>
#include <QWidget>
#include <QtTest/QTest>
#include <memory>
#include <string>
#include <vector>

#include "FormTest.h"
#include "QtPump.h"

using testing::ElementsAre;
using testsupport::FormTest;
using testsupport::kStarted;
using testsupport::PumpUntil;
using testsupport::WidgetOf;
using testsupport::WindowOf;

namespace {

std::string NameOf(QAccessibleInterface* item) {
  return item->text(QAccessible::Name).toStdString();
}

// What an assistive tool is told of the window's notifications: each one's name as it appears
// (Qt tells the tool when a widget shows), and whether any of them took up room on screen.
class Heard final : public QObject {
 public:
  explicit Heard(QWidget* window) {
    for (QWidget* child : window->findChildren<QWidget*>()) {
      QAccessibleInterface* item = QAccessible::queryAccessibleInterface(child);
      if (item && item->role() == QAccessible::Notification) child->installEventFilter(this);
    }
  }

  std::vector<std::string> notifications;
  bool anyVisible = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* widget = static_cast<QWidget*>(watched);
      notifications.push_back(widget->accessibleName().toStdString());
      if (!widget->size().isEmpty()) anyVisible = true;
    }
    return false;
  }
};

// The main window with an assistive tool listening from before it is shown.
class HeardMainWindow : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    ui::Application->CreateForm(FrmMain);
    heard = std::make_unique<Heard>(WindowOf(*FrmMain));
    ShowAndWait(*FrmMain);
  }

  bool RunEnded(int lines) const {
    return FrmMain->memMsg->Lines().Count() == lines && FrmMain->btnCount->Enabled();
  }

  std::unique_ptr<Heard> heard;
};

TEST_F(HeardMainWindow, NamesTheWindowAsAFrameAndEachControl) {
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(WindowOf(*FrmMain));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(NameOf(window), "FrmMain");

  struct Row {
    const ui::TControl* control;
    QAccessible::Role role;
    const char* name;
  };
  for (const Row& row : {Row{FrmMain->edtNum, QAccessible::EditableText, "Number"},
                         Row{FrmMain->memMsg, QAccessible::EditableText, "Log"},
                         Row{FrmMain->btnCount, QAccessible::Button, "Count"}}) {
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(WidgetOf(*row.control));
    ASSERT_NE(item, nullptr) << row.name;
    EXPECT_EQ(item->role(), row.role) << row.name;
    EXPECT_EQ(NameOf(item), row.name);
    EXPECT_EQ(item->parent()->object(), WindowOf(*FrmMain)) << row.name;
  }
}

// What comes together rides in one utterance: a press, and the lines its run sends at once. A
// line that comes later, such as the sum of a longer run, starts the next one. The log's first
// line, there before the window opened, is no news.
TEST_F(HeardMainWindow,
       AnnouncesEachPressAndItsLinesInAsFewUtterancesAsTheyAllowAndNothingFromBefore) {
  const std::string started = std::string("Count unavailable. ") + kStarted;
  const struct {
    const char16_t* num;
    int lines;
    std::vector<std::string> heard;
  } presses[] = {
      {u"3", 4, {started + " Num:3. Sum:6. Count available"}},
      {u"300", 7, {started + " Num:300", "Sum:45150. Count available"}},
  };
  for (const auto& press : presses) {
    FrmMain->edtNum->SetText(press.num);
    FrmMain->btnCount->Click();
    ASSERT_TRUE(PumpUntil([&] {
      return RunEnded(press.lines) && heard->notifications.size() >= press.heard.size();
    }));
    EXPECT_THAT(heard->notifications, testing::ElementsAreArray(press.heard)) << press.lines;
    heard->notifications.clear();
  }
  EXPECT_FALSE(heard->anyVisible) << "an announcement took up room in the window";
  // The visible window is exactly its layout: nothing but the three controls shows.
  int shown = 0;
  for (QWidget* child : WindowOf(*FrmMain)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isVisible() && !child->size().isEmpty()) ++shown;
  }
  EXPECT_EQ(shown, 3);
}

TEST_F(HeardMainWindow, SaysNothingWhileAnotherWindowIsInFront) {
  QWidget front;
  front.show();
  front.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
  FrmMain->btnCount->Click();
  ASSERT_TRUE(PumpUntil([&] { return RunEnded(4); }));
  EXPECT_THAT(heard->notifications, testing::IsEmpty());

  // Back in front, it speaks again.
  WindowOf(*FrmMain)->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(WindowOf(*FrmMain)));
  FrmMain->btnCount->Click();
  ASSERT_TRUE(PumpUntil([&] { return RunEnded(7); }));
  ASSERT_TRUE(PumpUntil([&] { return heard->notifications.size() >= 2; }));
  EXPECT_THAT(heard->notifications,
              ElementsAre(std::string("Count unavailable. ") + kStarted + " Num:100",
                          "Sum:5050. Count available"));
}

}  // namespace
