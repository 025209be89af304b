// SPDX-License-Identifier: MIT
// The real program, driven from outside through its window. These copies use the program's own
// event name, so they take turns with every other test that does.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "driver.h"

namespace {

using driver::kFirstLine;
using driver::kStarted;
using driver::Lines;
using driver::ProgramWindow;
using testing::ElementsAre;
using namespace std::chrono_literals;

std::unique_ptr<ProgramWindow> StartProgram() {
  std::string error;
  auto program = ProgramWindow::Start(error);
  EXPECT_TRUE(program) << error;
  return program;
}

bool HasLine(const Lines& lines, const std::wstring& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

auto Contains(const std::wstring& line) {
  return [line](const Lines& lines) { return HasLine(lines, line); };
}

TEST(BlackBox, OnePressLogsTheRunAndKeepsCountDisabledUntilItsLastLine) {
  auto program = StartProgram();
  ASSERT_TRUE(program);
  EXPECT_THAT(program->LogLines(), ElementsAre(kFirstLine));

  program->PressCount();
  // The press is handled before BM_CLICK returns, so Count is already off.
  EXPECT_FALSE(program->CountEnabled());
  // Count comes back only after the sum is in the log: whenever it reads enabled, the log read
  // after it has the sum.
  Lines lines;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    const bool enabled = program->CountEnabled();
    lines = program->LogLines();
    if (enabled) {
      EXPECT_TRUE(HasLine(lines, L"Sum:5050")) << "Count came back before the sum";
      break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "Count never came back";
    Sleep(1);
  }
  EXPECT_THAT(lines, ElementsAre(kFirstLine, kStarted, L"Num:100", L"Sum:5050"));

  // Idle: closing ends the process at once, and cleanly.
  const auto closed = std::chrono::steady_clock::now();
  program->Close();
  ASSERT_TRUE(program->WaitForExit(10s));
  EXPECT_EQ(program->ExitCode(), 0u);
  std::printf("idle close to exit: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - closed)
                                         .count()));
}

TEST(BlackBox, APressWhileCountIsDisabledIsNoPress) {
  auto program = StartProgram();
  ASSERT_TRUE(program);
  program->PressCount();
  program->PressCount();
  // Read after the second press: without the sum then, Count was still disabled at that press.
  const bool secondPressWasDuringTheRun = !HasLine(program->LogLines(), L"Sum:5050");
  ASSERT_TRUE(driver::WaitUntil([&] { return program->CountEnabled(); }));

  // A run the second press had started would come before this one.
  program->SetNumber(L"7");
  program->PressCount();
  ASSERT_TRUE(program->WaitForLog(Contains(L"Sum:28")));
  if (!secondPressWasDuringTheRun) GTEST_SKIP() << "the first run was over before the second press";
  EXPECT_THAT(program->LogLines(), ElementsAre(kFirstLine, kStarted, L"Num:100", L"Sum:5050",
                                               kStarted, L"Num:7", L"Sum:28"));
  program->Close();
  EXPECT_TRUE(program->WaitForExit(10s));
}

TEST(BlackBox, CountReadsTheNumberBoxAsTyped) {
  struct Row {
    const wchar_t* typed;
    const wchar_t* num;
    const wchar_t* sum;
  };
  const Row rows[] = {{L"abc", L"Num:0", L"Sum:0"},
                      {L" 12", L"Num:12", L"Sum:78"},
                      {L"$1F", L"Num:31", L"Sum:496"},
                      {L"-5", L"Num:-5", L"Sum:0"}};
  auto program = StartProgram();
  ASSERT_TRUE(program);
  std::size_t before = program->LogLines().size();
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "typed row " << (&row - rows));
    program->SetNumber(row.typed);
    program->PressCount();
    Lines lines;
    ASSERT_TRUE(program->WaitForLog([&](const Lines& now) {
      lines = now;
      return now.size() >= before + 3 && program->CountEnabled();
    }));
    ASSERT_EQ(lines.size(), before + 3);
    EXPECT_THAT(Lines(lines.end() - 3, lines.end()), ElementsAre(kStarted, row.num, row.sum));
    before = lines.size();
  }
  program->Close();
  EXPECT_TRUE(program->WaitForExit(10s));
}

TEST(BlackBox, APressInOneCopyRunsTheOtherCopysWorkerToo) {
  auto pressed = StartProgram();
  auto other = StartProgram();
  ASSERT_TRUE(pressed && other);

  pressed->PressCount();
  EXPECT_TRUE(pressed->WaitForLog(Contains(L"Sum:5050")));
  // The other copy's worker runs with its own Num, never set there.
  ASSERT_TRUE(other->WaitForLog(Contains(L"Sum:0")));
  EXPECT_THAT(other->LogLines(), ElementsAre(kFirstLine, kStarted, L"Num:0", L"Sum:0"));
  EXPECT_TRUE(other->CountEnabled());

  pressed->Close();
  other->Close();
  EXPECT_TRUE(pressed->WaitForExit(10s));
  EXPECT_TRUE(other->WaitForExit(10s));
}

TEST(BlackBox, TextTypedIntoTheLogStaysLinesOfItsOwn) {
  auto program = StartProgram();
  ASSERT_TRUE(program);
  // The log is first in the tab order, so it has the focus when the window opens, with the caret
  // after its last line.
  ASSERT_EQ(program->Focused(), ProgramWindow::Part::Log);
  program->Type(L"hello\rworld");
  ASSERT_TRUE(program->WaitForLog(
      [](const Lines& lines) {
        return lines == Lines{kFirstLine, L"hello", L"world"};
      },
      10s))
      << "the log reads: " << testing::PrintToString(program->LogLines());
  program->SetNumber(L"3");
  program->PressCount();
  ASSERT_TRUE(program->WaitForLog(Contains(L"Sum:6")));
  EXPECT_THAT(program->LogLines(),
              ElementsAre(kFirstLine, L"hello", L"world", kStarted, L"Num:3", L"Sum:6"));
  program->Close();
  EXPECT_TRUE(program->WaitForExit(10s));
}

// Entered by Tab, the log has nothing selected: what is typed adds to it rather than replacing it.
TEST(BlackBox, TypingAfterTabIntoTheLogAddsToIt) {
  using Part = ProgramWindow::Part;
  auto program = StartProgram();
  ASSERT_TRUE(program);
  program->SetNumber(L"3");
  program->PressCount();
  ASSERT_TRUE(program->WaitForLog(Contains(L"Sum:6")));
  ASSERT_TRUE(driver::WaitUntil([&] { return program->Focused() == Part::Count; }, 10s))
      << "after the run the focus is on " << driver::ToString(program->Focused());
  program->Type(L"\t\t");  // by the number box, round to the log
  ASSERT_TRUE(driver::WaitUntil([&] { return program->Focused() == Part::Log; }, 10s))
      << "Tab led to " << driver::ToString(program->Focused());
  program->Type(L"x");
  EXPECT_TRUE(program->WaitForLog(
      [](const Lines& lines) {
        return lines == Lines{kFirstLine, kStarted, L"Num:3", L"Sum:6", L"x"};
      },
      10s))
      << "the log reads: " << testing::PrintToString(program->LogLines());
  program->Close();
  EXPECT_TRUE(program->WaitForExit(10s));
}

TEST(BlackBox, AfterEveryPressTheKeyboardIsBackOnCountWithTheNumberUntouched) {
  using Part = ProgramWindow::Part;
  struct Row {
    const char* firstPress;
    bool byMouse;  // else Tab to Count and Space
    const wchar_t* secondPress;
  };
  for (const Row& row : {Row{"a mouse press, then Space", true, L" "},
                         Row{"Tab and Space, then Enter", false, L"\r"}}) {
    SCOPED_TRACE(row.firstPress);
    auto program = StartProgram();
    ASSERT_TRUE(program);
    // Long enough a run to look at the keyboard while it goes.
    program->SetNumber(L"400");
    if (row.byMouse) {
      program->PressCount();
    } else {
      program->Type(L"\t");
      ASSERT_TRUE(driver::WaitUntil([&] { return program->Focused() == Part::Count; }, 10s))
          << "Tab led to " << driver::ToString(program->Focused());
      program->Type(L" ");
      ASSERT_TRUE(driver::WaitUntil([&] { return !program->CountEnabled(); }, 10s));
    }
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      // While Count is disabled the window itself holds the focus: a digit changes nothing.
      EXPECT_EQ(program->Focused(), Part::Window) << driver::ToString(program->Focused());
      program->Type(L"7");
      ASSERT_TRUE(program->WaitForLog([&](const Lines& lines) {
        return std::count(lines.begin(), lines.end(), L"Sum:80200") == run;
      }));
      EXPECT_TRUE(driver::WaitUntil([&] { return program->Focused() == Part::Count; }, 10s))
          << "after the run the focus is on " << driver::ToString(program->Focused());
      ASSERT_TRUE(program->CountEnabled());
      EXPECT_EQ(program->Number(), L"400");
      if (run == 1) {
        program->Type(row.secondPress);
        ASSERT_TRUE(driver::WaitUntil([&] { return !program->CountEnabled(); }, 10s))
            << "the second press did not run";
      }
    }
    EXPECT_THAT(program->LogLines(), ElementsAre(kFirstLine, kStarted, L"Num:400", L"Sum:80200",
                                                 kStarted, L"Num:400", L"Sum:80200"));
    program->Close();
    EXPECT_TRUE(program->WaitForExit(10s));
  }
}

TEST(BlackBox, AScreenReaderHearsThatCountIsUnavailableAndEveryLineAsItComes) {
  auto program = StartProgram();
  ASSERT_TRUE(program);
  const driver::Announcements heard(*program);
  program->SetNumber(L"300");
  // Tab to Count and Space, as a keyboard user does.
  program->Type(L"\t ");
  ASSERT_TRUE(driver::WaitUntil([&] { return !program->CountEnabled(); }, 10s));
  EXPECT_TRUE(driver::CountUnavailable(*program));
  ASSERT_TRUE(program->WaitForLog(Contains(L"Sum:45150")));
  EXPECT_TRUE(driver::WaitUntil([&] { return heard.Heard().size() >= 4; }, 10s));
  // Nothing from before the window was shown (its first line), nothing twice.
  EXPECT_THAT(heard.Heard(), ElementsAre(L"Count unavailable", kStarted, L"Num:300", L"Sum:45150"));
  // Saying it took the focus nowhere: it goes back to Count.
  EXPECT_TRUE(
      driver::WaitUntil([&] { return program->Focused() == ProgramWindow::Part::Count; }, 10s));
  EXPECT_FALSE(driver::CountUnavailable(*program));
  program->Close();
  EXPECT_TRUE(program->WaitForExit(10s));
}

TEST(BlackBox, AScreenReaderHearsOnlyTheCopyInFront) {
  auto behind = StartProgram();
  auto front = StartProgram();
  ASSERT_TRUE(behind && front);
  const driver::Announcements heardBehind(*behind);
  const driver::Announcements heardFront(*front);
  front->Type(L"\t ");
  ASSERT_TRUE(front->WaitForLog(Contains(L"Sum:5050")));
  // The copy behind still runs, with its own Num, and keeps its lines to its log.
  ASSERT_TRUE(behind->WaitForLog(Contains(L"Sum:0")));
  EXPECT_TRUE(driver::WaitUntil([&] { return heardFront.Heard().size() >= 4; }, 10s));
  EXPECT_THAT(heardFront.Heard(),
              ElementsAre(L"Count unavailable", kStarted, L"Num:100", L"Sum:5050"));
  EXPECT_THAT(heardBehind.Heard(), testing::IsEmpty());
  front->Close();
  behind->Close();
  EXPECT_TRUE(front->WaitForExit(10s));
  EXPECT_TRUE(behind->WaitForExit(10s));
}

// The screen's DPI as the user sets it, for the programs started while it lives; the setting
// before it comes back after.
class ScreenDpi {
 public:
  explicit ScreenDpi(DWORD dpi) {
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &FKey, nullptr);
    DWORD size = sizeof FBefore;
    FHadOne = RegQueryValueExW(FKey, L"LogPixels", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(&FBefore), &size) == ERROR_SUCCESS;
    Set(dpi);
  }
  ~ScreenDpi() {
    if (FHadOne)
      Set(FBefore);
    else
      RegDeleteValueW(FKey, L"LogPixels");
    RegCloseKey(FKey);
  }

 private:
  void Set(DWORD dpi) {
    RegSetValueExW(FKey, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                   sizeof dpi);
  }
  HKEY FKey = nullptr;
  DWORD FBefore = 96;
  bool FHadOne = false;
};

TEST(BlackBox, TheWindowItsControlsAndItsFontScaleWithTheScreenDpi) {
  using Part = ProgramWindow::Part;
  struct Control {
    Part part;
    RECT at96;
  };
  const Control controls[] = {{Part::Number, {24, 24, 145, 45}},
                              {Part::Count, {200, 40, 275, 65}},
                              {Part::Log, {8, 128, 342, 321}}};
  int lineHeightAt96 = 0;
  for (const int dpi : {96, 144, 192}) {
    SCOPED_TRACE(testing::Message() << dpi << " dpi");
    ScreenDpi setting(static_cast<DWORD>(dpi));
    auto program = StartProgram();
    ASSERT_TRUE(program);
    const auto scaled = [dpi](LONG pixels) { return MulDiv(pixels, dpi, 96); };
    const SIZE client = program->ClientSize();
    EXPECT_EQ(client.cx, scaled(350));
    EXPECT_EQ(client.cy, scaled(325));
    for (const Control& control : controls) {
      SCOPED_TRACE(driver::ToString(control.part));
      const RECT bounds = program->Bounds(control.part);
      EXPECT_EQ(bounds.left, scaled(control.at96.left));
      EXPECT_EQ(bounds.top, scaled(control.at96.top));
      EXPECT_EQ(bounds.right - bounds.left, scaled(control.at96.right - control.at96.left));
      EXPECT_EQ(bounds.bottom - bounds.top, scaled(control.at96.bottom - control.at96.top));
    }
    // The font, by the height of the log's lines.
    program->SetNumber(L"3");
    program->PressCount();
    ASSERT_TRUE(program->WaitForLog(Contains(L"Sum:6")));
    const int lineHeight = program->LogLineTop(3) / 3;
    if (dpi == 96) lineHeightAt96 = lineHeight;
    // Up to one layout pixel: a font has whole pixel heights.
    EXPECT_NEAR(lineHeight, lineHeightAt96 * dpi / 96.0, dpi / 96.0);
    std::printf("%d dpi: client %ldx%ld, log line %d px\n", dpi, client.cx, client.cy, lineHeight);
    program->Close();
    EXPECT_TRUE(program->WaitForExit(10s));
  }
}

TEST(BlackBox, ClosingDuringARunEndsTheProcessOnlyAfterTheRun) {
  auto program = StartProgram();
  ASSERT_TRUE(program);
  program->SetNumber(L"3000");
  // A run to 3000 pauses at least 3000 ms, and starts during the press.
  const auto pressed = driver::SystemTime();
  program->PressCount();
  ASSERT_TRUE(program->WaitForLog(Contains(L"Num:3000")));

  program->Close();
  // The window goes at once, the process stays for the rest of the run.
  EXPECT_TRUE(driver::WaitUntil([&] { return !program->Visible(); }));
  EXPECT_TRUE(program->Running());
  ASSERT_TRUE(program->WaitForExit(30s));
  EXPECT_GE(program->ExitTime() - pressed, 3000ms) << "the process ended before its run";
  EXPECT_EQ(program->ExitCode(), 0u);
}

}  // namespace
