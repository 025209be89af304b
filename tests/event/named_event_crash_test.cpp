// SPDX-License-Identifier: MIT
// Processes killed at random points while they open, set, reset, wait on and close the event:
// the survivors are never stuck, and the name is never left unusable.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../support/PrivateSession.h"
#include "../support/Watchdog.h"
#include "EventFiles.h"
#include "HelperProcess.h"
#include "rtl/Event.h"

using eventtest::HelperProcess;
using rtl::TEvent;
using rtl::TEventState;
using rtl::TWaitResult;
using namespace std::chrono_literals;

namespace {

TEST(NamedEventCrashes, RandomKillsNeverStrandAWaiterNorSpoilTheNextCreation) {
  testsupport::PrivateSession session;
  testsupport::Watchdog watchdog("random kill rounds", std::chrono::seconds(120));
  const unsigned seed = std::random_device{}();
  RecordProperty("seed", std::to_string(seed));
  std::minstd_rand random(seed);
  const auto stopAt = std::chrono::steady_clock::now() + 3s;
  int rounds = 0;
  // At least a few rounds however slow the build; a few seconds' worth where it is fast.
  for (; rounds < 10 || (rounds < 300 && std::chrono::steady_clock::now() < stopAt); ++rounds) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(rounds));
    // Churners open, set, reset, wait and close among themselves, creating the object and
    // removing it at every last close. The survivor comes in among them at a random moment and
    // waits, while the churners are killed one by one at random moments around it.
    std::vector<std::unique_ptr<HelperProcess>> doomed;
    const int victims = 1 + static_cast<int>(random() % 5);  // 2..6 processes in all
    for (int i = 0; i < victims; ++i) {
      doomed.push_back(std::make_unique<HelperProcess>(
          std::vector<std::string>{"churn", "Storm", std::to_string(random())}));
    }
    HelperProcess survivor;
    const int survivorTurn = static_cast<int>(random() % static_cast<unsigned>(victims + 1));
    for (int turn = 0; turn <= victims; ++turn) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 1500));
      if (turn == survivorTurn) {
        survivor.Send("open Storm 0");
        survivor.Send("wait 30000");
      } else {
        doomed[static_cast<std::size_t>(turn < survivorTurn ? turn : turn - 1)]->Kill();
      }
    }
    const auto opened = survivor.Reply();
    ASSERT_TRUE(opened == "created" || opened == "existed") << opened.value_or("<none>");

    bool existed = false;
    auto event = TEvent::CreateNamed(u"Storm", TEventState::NotSignaled, &existed);
    ASSERT_TRUE(event);
    EXPECT_TRUE(existed);  // the survivor still holds it
    // Signalled now means the survivor's wait must end without help: a waiter left asleep
    // under a set word is exactly the fault this looks for.
    if (event->WaitFor(0) != TWaitResult::Signaled) event->SetEvent();
    ASSERT_EQ(survivor.Reply(), "signaled");
    event.reset();
    ASSERT_EQ(survivor.Ask("close"), "ok");
    ASSERT_TRUE(survivor.Finish());

    auto fresh = TEvent::CreateNamed(u"Storm", TEventState::NotSignaled, &existed);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(existed);
    EXPECT_EQ(fresh->WaitFor(0), TWaitResult::Timeout);
    fresh.reset();
    ASSERT_TRUE(eventtest::Entries(session.Dir()).empty());
  }
  RecordProperty("rounds", rounds);
}

}  // namespace
