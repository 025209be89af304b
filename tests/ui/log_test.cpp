// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../support/Emulation.h"
#include "../support/Watchdog.h"
#include "FormTest.h"
#include "QtPump.h"
#include "ui/qt/Qt.h"

using testing::ElementsAre;
using testsupport::kStarted;
using testsupport::LogWindow;
using testsupport::PumpUntil;
using testsupport::Watchdog;
using testsupport::WidgetOf;

namespace {

// The cap counts what the memo shows, and its first line "memMsg" is shown like any other.
TEST_F(LogWindow, HoldsUpTo5001LinesAndTheNextOneEmptiesIt) {
  ASSERT_EQ(Count(), 1);
  for (int shown = 1; shown < 5000; ++shown) form->OnThreadDispMsg(u"line");
  ASSERT_EQ(Count(), 5000);

  form->OnThreadDispMsg(u"the 5001st");
  EXPECT_EQ(Count(), 5001);
  const auto full = Lines();
  EXPECT_EQ(full.front(), "memMsg");
  EXPECT_EQ(full.back(), "the 5001st");

  form->OnThreadDispMsg(u"alone");
  EXPECT_THAT(Lines(), ElementsAre("alone"));
  EXPECT_EQ(Count(), 1);
}

TEST_F(LogWindow, AWrappedLineCountsOncePerDisplayedLine) {
  rtl::UnicodeString longLine;
  for (int word = 0; word < 60; ++word) longLine += u"wrap ";
  auto* edit = static_cast<QPlainTextEdit*>(WidgetOf(*form->memMsg));
  const int advance = QFontMetrics(edit->font()).horizontalAdvance(ui::qt::ToQString(longLine));
  const int width = edit->viewport()->width();
  ASSERT_GT(width, 0);
  const int atLeast = (advance + width - 1) / width;
  ASSERT_GE(atLeast, 2) << "the line is too short to wrap";

  form->OnThreadDispMsg(longLine);
  const int wrapped = Count() - 1;
  EXPECT_GE(wrapped, atLeast);

  // So the log is emptied after far fewer than 5000 added lines.
  for (int line = 0; line < 5000 && Count() <= 5000; ++line) form->OnThreadDispMsg(longLine);
  const int added = static_cast<int>(Lines().size()) - 1;
  EXPECT_EQ(Count(), 1 + added * wrapped);
  EXPECT_LT(added, 5000 / 2);
  form->OnThreadDispMsg(u"alone");
  EXPECT_THAT(Lines(), ElementsAre("alone"));
}

TEST_F(LogWindow, AnEmptyMessageAddsAnEmptyLine) {
  form->OnThreadDispMsg(u"");
  EXPECT_THAT(Lines(), ElementsAre("memMsg", ""));
  EXPECT_EQ(Count(), 2);
  form->OnThreadDispMsg(u"after");
  EXPECT_THAT(Lines(), ElementsAre("memMsg", "", "after"));
  EXPECT_EQ(Count(), 3);
}

// The log is editable: whatever the user typed at its end, with or without a closing break,
// stays a line of its own, and counts as one.
TEST_F(LogWindow, AMessageAfterTypedTextStartsALineOfItsOwn) {
  QWidget* memo = WidgetOf(*form->memMsg);
  memo->setFocus();
  for (const bool closedByEnter : {false, true}) {
    SCOPED_TRACE(closedByEnter ? "typed with Enter" : "typed");
    QTest::keyClicks(memo, QStringLiteral("hello"));
    if (closedByEnter) QTest::keyClick(memo, Qt::Key_Return);
    form->OnThreadDispMsg(u"线程启动...");
    form->OnThreadDispMsg(u"Num:3");
  }
  EXPECT_THAT(Lines(),
              ElementsAre("memMsg", "hello", kStarted, "Num:3", "hello", kStarted, "Num:3"));
  EXPECT_EQ(Count(), 7);
}

QPlainTextEdit& EditOf(const ui::TMemo& memo) {
  return *static_cast<QPlainTextEdit*>(WidgetOf(memo));
}

// Ctrl+Z undoes the user's own typing, never the program's lines, however often it is pressed.
// A line arriving ends what can be undone, as in an edit control.
TEST_F(LogWindow, UndoTakesBackWhatTheUserTypedButNeverTheProgramsLines) {
  QWidget* memo = WidgetOf(*form->memMsg);
  memo->setFocus();
  QTest::keyClicks(memo, QStringLiteral("mine"));
  form->OnThreadDispMsg(u"Num:3");
  QTest::keyClicks(memo, QStringLiteral("typed"));
  for (int press = 0; press < 4; ++press) QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_THAT(Lines(), ElementsAre("memMsg", "mine", "Num:3"));
  EXPECT_EQ(Count(), 3);
}

// A line arriving is still the last line, but the user's caret and selection stay where they
// were, in either direction, unless the caret was at the end: then it follows the end.
TEST_F(LogWindow, ALineArrivingLeavesTheUsersCaretAndSelectionWhereTheyWere) {
  struct Place {
    const char* label;
    int anchor;
    int position;
  };
  const int end = static_cast<int>(std::string_view("memMsg\n").size());
  for (const Place& place :
       {Place{"caret inside a line", 2, 2}, Place{"selection", 0, 3},
        Place{"selection made backwards", 3, 0}, Place{"selection up to the end", 2, end}}) {
    SCOPED_TRACE(place.label);
    form->memMsg->Lines().SetStrings({u"memMsg"});
    QPlainTextEdit& edit = EditOf(*form->memMsg);
    QTextCursor cursor(edit.document());
    cursor.setPosition(place.anchor);
    cursor.setPosition(place.position, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    form->OnThreadDispMsg(u"Num:1");
    EXPECT_THAT(Lines(), ElementsAre("memMsg", "Num:1"));
    EXPECT_EQ(edit.textCursor().anchor(), place.anchor);
    EXPECT_EQ(edit.textCursor().position(), place.position);
  }
  QPlainTextEdit& edit = EditOf(*form->memMsg);
  edit.moveCursor(QTextCursor::End);
  form->OnThreadDispMsg(u"Sum:1");
  EXPECT_FALSE(edit.textCursor().hasSelection());
  EXPECT_TRUE(edit.textCursor().atEnd()) << "a caret at the end follows it";
}

// Typed with real keys during a run: text begun at the top goes on at the top.
TEST_F(LogWindow, TypingAtTheTopGoesOnThereWhileLinesArrive) {
  QWidget* memo = WidgetOf(*form->memMsg);
  memo->setFocus();
  QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClicks(memo, QStringLiteral("A"));
  form->OnThreadDispMsg(u"线程启动...");
  QTest::keyClicks(memo, QStringLiteral("B"));
  form->OnThreadDispMsg(u"Num:3");
  QTest::keyClicks(memo, QStringLiteral("C"));
  EXPECT_THAT(Lines(), ElementsAre("ABCmemMsg", kStarted, "Num:3"));
}

// A reader scrolled back stays where they read; one at the end keeps seeing the newest line.
TEST_F(LogWindow, TheViewStaysWhereTheUserScrolledUnlessTheCaretIsAtTheEnd) {
  for (int line = 0; line < 300; ++line) form->OnThreadDispMsg(u"line");
  QPlainTextEdit& edit = EditOf(*form->memMsg);
  QScrollBar& bar = *edit.verticalScrollBar();
  ASSERT_GT(bar.maximum(), 0);
  QTest::keyClick(&edit, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_PageDown);
  const int reading = bar.value();
  ASSERT_GT(reading, 0);
  ASSERT_LT(reading, bar.maximum());
  for (int line = 0; line < 50; ++line) form->OnThreadDispMsg(u"more");
  EXPECT_EQ(bar.value(), reading);

  QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
  for (int line = 0; line < 50; ++line) form->OnThreadDispMsg(u"newest");
  EXPECT_EQ(bar.value(), bar.maximum());
  EXPECT_TRUE(edit.textCursor().atEnd());
}

// What the log shows once a line has arrived is what it draws afresh: a line repaints only what
// it changed, and nothing it moved or scrolled is left stale on screen.
TEST_F(LogWindow, WhatTheLogShowsAfterALineIsWhatItDrawsAfresh) {
  struct Case {
    const char* label;
    std::function<void(QPlainTextEdit&)> before;
    rtl::UnicodeString line;
  };
  const auto fill = [this] {
    for (int line = 0; line < 40; ++line) form->OnThreadDispMsg(u"line");
  };
  rtl::UnicodeString wrapping;
  for (int word = 0; word < 40; ++word) wrapping += u"wrap ";
  const Case cases[] = {
      {"the view follows the end", [&](QPlainTextEdit&) { fill(); }, u"Num:100"},
      {"a reader scrolled back",
       [&](QPlainTextEdit& edit) {
         fill();
         edit.moveCursor(QTextCursor::Start);
         edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum() / 2);
       },
       u"Num:100"},
      {"typed at the end",
       [](QPlainTextEdit& edit) { QTest::keyClicks(&edit, QStringLiteral("typed")); }, u"Num:100"},
      {"a selection up to the end",
       [&](QPlainTextEdit& edit) {
         fill();
         edit.moveCursor(QTextCursor::End);
         edit.moveCursor(QTextCursor::PreviousBlock, QTextCursor::KeepAnchor);
       },
       u"Num:100"},
      {"a wrapped line", [&](QPlainTextEdit&) { fill(); }, wrapping},
      {"a line with breaks of its own", [&](QPlainTextEdit&) { fill(); }, u"one\ntwo\nthree"},
  };
  // A caret that blinks could differ between the two pictures.
  const int flashTime = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(0);
  QPlainTextEdit& edit = EditOf(*form->memMsg);
  edit.setFocus();
  QWidget& window = *WindowOf(*form);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    form->memMsg->Lines().SetStrings({u"memMsg"});
    c.before(edit);
    QCoreApplication::processEvents();
    form->OnThreadDispMsg(c.line);
    QCoreApplication::processEvents();
    const QWidget& view = *edit.viewport();
    const QRect where(view.mapTo(&window, QPoint(0, 0)), view.size());
    const QImage shown = window.screen()
                             ->grabWindow(window.winId())
                             .toImage()
                             .copy(where)
                             .convertToFormat(QImage::Format_RGB32);
    const QImage afresh = edit.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == afresh);
  }
  QApplication::setCursorFlashTime(flashTime);
}

TEST_F(LogWindow, ALineFromTheUiThreadShowsBeforeTheCallReturns) {
  form->OnThreadDispMsg(u"at once");
  EXPECT_THAT(Lines(), ElementsAre("memMsg", "at once"));
}

TEST_F(LogWindow, LinesFromAnotherThreadShowLaterInTheOrderQueued) {
  constexpr int kLines = 200;
  std::thread sender([this] {
    for (int i = 0; i < kLines; ++i)
      form->OnThreadDispMsg(rtl::FromUtf8("line " + std::to_string(i)));
  });
  {
    Watchdog guard("the sending thread");
    sender.join();
  }
  // Nothing is shown until the UI thread serves its queue.
  EXPECT_THAT(Lines(), ElementsAre("memMsg"));

  ASSERT_TRUE(PumpUntil([&] { return Lines().size() >= kLines + 1; }));
  std::vector<std::string> expected{"memMsg"};
  for (int i = 0; i < kLines; ++i) expected.push_back("line " + std::to_string(i));
  EXPECT_EQ(Lines(), expected);
}

// The log itself is the UI thread's: a debug build stops where another thread reaches it, rather
// than letting it corrupt the toolkit's state now and then.
TEST_F(LogWindow, ADebugBuildStopsAnotherThreadThatTouchesTheControlItself) {
#ifdef NDEBUG
  GTEST_SKIP() << "only debug builds check the thread";
#else
  GTEST_FLAG_SET(death_test_style, testsupport::FreshCopyDeathTestStyle());
  EXPECT_DEATH(std::thread([this] { form->memMsg->Lines().Add(u"off the UI thread"); }).join(),
               "for the UI thread only");
#endif
}

// Load() makes the window: a form reached before it stops a debug build there, naming why.
TEST(UnloadedForm, ADebugBuildStopsWhereItsWindowIsReachedBeforeItIsMade) {
#ifdef NDEBUG
  GTEST_SKIP() << "only debug builds check it";
#else
  GTEST_FLAG_SET(death_test_style, testsupport::FreshCopyDeathTestStyle());
  testsupport::TLogForm unloaded;
  EXPECT_DEATH(unloaded.Show(), "reached before it is made");
#endif
}

}  // namespace
