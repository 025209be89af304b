// SPDX-License-Identifier: MIT
// The example program (examples/), run once from outside. Its window has the program's shape, so
// the program's driver works it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "driver.h"

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

TEST(Example, CountComesBackBehindTheSumAndClosingWaitsForTheRun) {
  const std::string exe = HANDOFF_EXE;
  _wputenv_s(L"QUORLIN_EXE", std::wstring(exe.begin(), exe.end()).c_str());
  std::string error;
  auto program = driver::ProgramWindow::Start(error);
  ASSERT_TRUE(program) << error;
  EXPECT_THAT(program->LogLines(), testing::IsEmpty());

  program->PressCount();
  // The press is handled before BM_CLICK returns.
  EXPECT_FALSE(program->CountEnabled());
  // Whenever Count reads enabled, the log read after it has the sum.
  ASSERT_TRUE(driver::WaitUntil([&] { return program->CountEnabled(); }));
  EXPECT_THAT(program->LogLines(), ElementsAre(L"Num:100", L"Sum:5050"));

  // A run to 1000 pauses at least 1000 ms, and starts during the press.
  program->SetNumber(L"1000");
  const auto pressed = driver::SystemTime();
  program->PressCount();
  ASSERT_TRUE(program->WaitForLog([](const driver::Lines& lines) { return lines.size() == 3; }));
  program->Close();
  ASSERT_TRUE(program->WaitForExit(30s));
  EXPECT_GE(program->ExitTime() - pressed, 1000ms) << "the example ended before its run";
  EXPECT_EQ(program->ExitCode(), 0u);
}

}  // namespace
