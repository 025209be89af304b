// SPDX-License-Identifier: MIT
// The named event between processes: each helper is a separate process with its own handle.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/PrivateSession.h"
#include "EventFiles.h"
#include "HelperProcess.h"
#include "rtl/Event.h"

using eventtest::HelperProcess;
using rtl::TEvent;
using rtl::TEventState;
using rtl::TWaitResult;

namespace {

// Drives named events from several processes at once. Each HelperProcess takes text commands such
// as open, wait, set and close, and answers with a word that the test compares. Ask sends a
// command and returns its answer, while Send and a later Reply split the two, so that a test can
// act while helpers are blocked. StartWaitingAndBlock has to come before that act, as it checks
// that the helpers are asleep. The session's directory is listed to see whether an event's file is
// left.
class NamedEventProcesses : public testing::Test {
 protected:
  // `count` helpers, each holding a handle to `name`.
  std::vector<std::unique_ptr<HelperProcess>> Holders(int count, const std::string& name) {
    std::vector<std::unique_ptr<HelperProcess>> helpers;
    for (int i = 0; i < count; ++i) {
      helpers.push_back(std::make_unique<HelperProcess>());
      const std::string opened = helpers.back()->Ask("open " + name + " 0");
      EXPECT_TRUE(opened == "created" || opened == "existed") << opened;
    }
    return helpers;
  }

  static void StartWaitingAndBlock(const std::vector<std::unique_ptr<HelperProcess>>& helpers,
                                   const std::string& ms = "30000") {
    // All waits go out before the first check, so the helpers fall asleep side by side.
    // ASSERT_TRUE needs a function returning void; Holders returns a value and has to use
    // EXPECT_TRUE.
    for (auto& helper : helpers) helper->Send("wait " + ms);
    for (auto& helper : helpers) ASSERT_TRUE(helper->WaitUntilBlockedInWait());
  }

  testsupport::PrivateSession FSession;
};

TEST_F(NamedEventProcesses, OneSetReleasesEveryBlockedProcessAndLaterWaitersAtOnce) {
  auto waiters = Holders(8, "Wake");
  StartWaitingAndBlock(waiters);
  HelperProcess setter;
  ASSERT_EQ(setter.Ask("open Wake 0"), "existed");
  ASSERT_EQ(setter.Ask("set"), "ok");
  for (auto& waiter : waiters) EXPECT_EQ(waiter->Reply(), "signaled");
  HelperProcess later;
  ASSERT_EQ(later.Ask("open Wake 0"), "existed");
  // A wait of 0 cannot be woken from sleep, so this answer shows that the state stayed set after
  // the eight were released.
  EXPECT_EQ(later.Ask("wait 0"), "signaled");
}

TEST_F(NamedEventProcesses, AnOpenerSeesASetMadeBeforeItCame) {
  HelperProcess creator;
  ASSERT_EQ(creator.Ask("open Early 0"), "created");
  ASSERT_EQ(creator.Ask("set"), "ok");
  bool existed = false;
  auto event = TEvent::CreateNamed(u"Early", TEventState::NotSignaled, &existed);
  ASSERT_TRUE(event);
  EXPECT_TRUE(existed);
  EXPECT_EQ(event->WaitFor(0), TWaitResult::Signaled);
}

TEST_F(NamedEventProcesses, ASetFollowedAtOnceByAResetReleasesEveryBlockedProcessEveryTime) {
  auto waiters = Holders(4, "Pulse");
  auto event = TEvent::CreateNamed(u"Pulse", TEventState::NotSignaled);
  ASSERT_TRUE(event);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    StartWaitingAndBlock(waiters);
    // A woken helper may run only after the reset, when the state reads unsignalled again, and
    // must still answer "signaled". Each reply is read before the next round sends the same helper
    // a new wait.
    event->SetEvent();
    event->ResetEvent();
    for (auto& waiter : waiters) ASSERT_EQ(waiter->Reply(), "signaled");
  }
  EXPECT_EQ(event->WaitFor(0), TWaitResult::Timeout);
}

TEST_F(NamedEventProcesses, AWaiterKilledWhileWaitingChangesNothingForTheOthers) {
  auto waiters = Holders(3, "Victim");
  StartWaitingAndBlock(waiters);
  waiters[1]->Kill();
  HelperProcess setter;
  ASSERT_EQ(setter.Ask("open Victim 0"), "existed");
  ASSERT_EQ(setter.Ask("set"), "ok");
  EXPECT_EQ(waiters[0]->Reply(), "signaled");
  EXPECT_EQ(waiters[2]->Reply(), "signaled");
  // The killed helper never closes its handle. The directory must still be empty once the other
  // three have closed theirs.
  for (auto* helper : {waiters[0].get(), waiters[2].get(), &setter}) {
    EXPECT_EQ(helper->Ask("close"), "ok");
  }
  EXPECT_TRUE(eventtest::Entries(FSession.Dir()).empty());
}

TEST_F(NamedEventProcesses, ALastHolderKilledWhileSignalledLeavesNothingForTheNextCreator) {
  HelperProcess holder;
  // The 1 creates the event signalled, so leftovers would show below both as existed and as a
  // signalled wait.
  ASSERT_EQ(holder.Ask("open Stale 1"), "created");
  holder.Kill();
  bool existed = true;
  auto event = TEvent::CreateNamed(u"Stale", TEventState::NotSignaled, &existed);
  ASSERT_TRUE(event);
  EXPECT_FALSE(existed);
  EXPECT_EQ(event->WaitFor(0), TWaitResult::Timeout);
}

TEST_F(NamedEventProcesses, AHandleIsNotInheritedLiveByAForkedChildNorAcrossExec) {
  auto event = TEvent::CreateNamed(u"Inherit", TEventState::NotSignaled);
  ASSERT_TRUE(event);
  HelperProcess helper;  // started while this process holds a handle
  EXPECT_EQ(helper.Ask("fds " + FSession.Dir().string()), "0");
  ASSERT_EQ(helper.Ask("open Inherit 0"), "existed");
  EXPECT_EQ(helper.Ask("fork-probe"), "child-invalid");
  // The child's set went nowhere, and its exit closed nothing of the parent's.
  EXPECT_EQ(event->WaitFor(0), TWaitResult::Timeout);
  EXPECT_EQ(helper.Ask("wait 0"), "timeout");
  EXPECT_EQ(helper.Ask("set"), "ok");
  EXPECT_EQ(event->WaitFor(0), TWaitResult::Signaled);
  EXPECT_EQ(helper.Ask("close"), "ok");
  // The helper's close was not the last one: this process still holds a handle, so the set stays
  // visible.
  EXPECT_EQ(event->WaitFor(0), TWaitResult::Signaled);
}

}  // namespace
