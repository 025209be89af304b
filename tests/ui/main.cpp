// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "../support/PrivateSession.h"
#include "ui/Application.h"

int main(int argc, char** argv) {
  // Before any worker opens its wake event, so this process neither wakes nor is woken by
  // another test running at the same time.
  testsupport::PrivateSession session;
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // As the program does: the toolkit is closed before main returns.
  ui::Application->Finalize();
  return result;
}
