// SPDX-License-Identifier: MIT
// The named event within one process: the object's rules, handles, names.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/PrivateSession.h"
#include "EventFiles.h"
#include "SyscallProbe.h"
#include "rtl/Event.h"

using rtl::TEvent;
using rtl::TEventState;
using rtl::TWaitResult;

namespace {

// Checks the named event inside one process, where separate handles to one name must act as one
// object. Open makes a handle and reports whether the object was already there, and the tests then
// read the state with WaitFor(0), which does not sleep. Listing the session's directory shows when
// an event's file has come or gone. The threaded tests add what single calls cannot show: opens
// racing with the last close, a set undone at once, and the memory order a release gives.
struct Opened {
  std::unique_ptr<TEvent> event;
  bool existed = false;
};

Opened Open(const std::u16string& name, TEventState initial = TEventState::NotSignaled) {
  Opened opened;
  opened.existed = true;  // must be overwritten
  opened.event = TEvent::CreateNamed(name, initial, &opened.existed);
  return opened;
}

class NamedEvent : public testing::Test {
 protected:
  testsupport::PrivateSession FSession;
};

TEST_F(NamedEvent, StaysSignalledUntilResetAndCountsSetsAsOne) {
  auto [event, existed] = Open(u"Rules");
  ASSERT_TRUE(event);
  EXPECT_FALSE(existed);
  EXPECT_EQ(event->WaitFor(0), TWaitResult::Timeout);
  event->SetEvent();
  // After two sets a single reset must be enough; an event that counted them would still be
  // signalled at the wait after the reset.
  event->SetEvent();
  // Several waits in a row, because an event that a wait resets would pass the first and time out
  // on the second.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(event->WaitFor(0), TWaitResult::Signaled);
  event->ResetEvent();
  EXPECT_EQ(event->WaitFor(0), TWaitResult::Timeout);
  event->ResetEvent();
  EXPECT_EQ(event->WaitFor(0), TWaitResult::Timeout);
  event->SetEvent();
  EXPECT_EQ(event->WaitFor(0), TWaitResult::Signaled);
}

TEST_F(NamedEvent, TimedWaitTimesOutAndNotEarly) {
  auto [event, existed] = Open(u"Timed");
  ASSERT_TRUE(event);
  for (const std::uint32_t ms : {1u, 120u}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(event->WaitFor(ms), TWaitResult::Timeout);
    // The clock is read before the call, so the measured time can only be longer than the wait
    // itself. The 1 ms case catches a time-out rounded down to nothing.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms));
  }
}

TEST_F(NamedEvent, ACreatorsInitialStateHoldsAndALaterOpenersIsIgnored) {
  auto first = Open(u"Shared", TEventState::NotSignaled);
  ASSERT_TRUE(first.event);
  auto second = Open(u"Shared", TEventState::Signaled);
  ASSERT_TRUE(second.event);
  EXPECT_TRUE(second.existed);
  EXPECT_EQ(second.event->WaitFor(0), TWaitResult::Timeout);  // not signalled by the opener
  second.event->SetEvent();
  // Neither wait takes the signal away.
  EXPECT_EQ(second.event->WaitFor(0), TWaitResult::Signaled);
  EXPECT_EQ(second.event->WaitFor(0), TWaitResult::Signaled);
  EXPECT_EQ(first.event->WaitFor(0), TWaitResult::Signaled);

  auto lit = Open(u"Lit", TEventState::Signaled);
  ASSERT_TRUE(lit.event);
  EXPECT_FALSE(lit.existed);
  EXPECT_EQ(lit.event->WaitFor(0), TWaitResult::Signaled);
}

TEST_F(NamedEvent, LivesWhileAnyHandleDoesAndStartsAfreshAfterTheLastClose) {
  auto first = Open(u"Life");
  auto second = Open(u"Life");
  ASSERT_TRUE(first.event && second.event);
  first.event->SetEvent();
  // Closing one handle of two in the same process must not look like the last close.
  first.event.reset();
  EXPECT_EQ(second.event->WaitFor(0), TWaitResult::Signaled);
  auto third = Open(u"Life");
  ASSERT_TRUE(third.event);
  EXPECT_TRUE(third.existed);
  EXPECT_EQ(third.event->WaitFor(0), TWaitResult::Signaled);
  // The second and third handles are both still open here, so the file may go only after both of
  // these closes.
  second.event.reset();
  third.event.reset();
  EXPECT_TRUE(eventtest::Entries(FSession.Dir()).empty());  // the last close removed the file

  // The set made under this name earlier must not come back: the object is a new one with its own
  // initial state.
  auto fresh = Open(u"Life");
  ASSERT_TRUE(fresh.event);
  EXPECT_FALSE(fresh.existed);
  EXPECT_EQ(fresh.event->WaitFor(0), TWaitResult::Timeout);
}

// Each round every thread opens, one sets, all look, all close: the last close of a round
// removes the file while the first opens of the next one are under way. A handle that ends up
// on a removed file, apart from the others, misses the set.
TEST_F(NamedEvent, HandlesOpenedWhileALastCloseRemovesTheFileStillShareOneObject) {
  constexpr int kThreads = 3;
  constexpr int kRounds = 400;
  std::barrier sync(kThreads);
  std::atomic<int> unopened{0};
  std::atomic<int> missed{0};
  auto run = [&](int self) {
    for (int round = 0; round < kRounds; ++round) {
      auto event = TEvent::CreateNamed(u"Race", TEventState::NotSignaled);
      // Failures are counted rather than asserted, because a thread that returned early would
      // leave the barrier one short and block the others for good.
      if (!event) ++unopened;
      // The three barriers keep the steps apart: all handles are open before the set, the set is
      // done before anyone looks, and all have looked before the reset. No barrier follows the
      // reset, so the closes at the end of the loop body overlap with the opens of the next round.
      sync.arrive_and_wait();
      // The setter's role moves round the threads: with three of them, round 4 gives 4 % 3 = 1, so
      // thread 1 sets.
      const bool setter = round % kThreads == self;
      if (event && setter) event->SetEvent();
      sync.arrive_and_wait();
      if (event && event->WaitFor(0) != TWaitResult::Signaled) ++missed;
      sync.arrive_and_wait();
      // The next round may open this same object while a handle is still held, and a leftover
      // signal would then hide a missed set. The reset cannot wipe out the next set, since this
      // thread has yet to arrive at that round's first barrier.
      if (event && setter) event->ResetEvent();
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back(run, i);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(unopened, 0);
  EXPECT_EQ(missed, 0);
  EXPECT_TRUE(eventtest::Entries(FSession.Dir()).empty());
}

TEST_F(NamedEvent, ASetFollowedAtOnceByAResetReleasesEveryBlockedThread) {
  constexpr int kWaiters = 6;
  auto setter = Open(u"Pulse");
  ASSERT_TRUE(setter.event);
  std::atomic<int> released{0};
  // Sized once and never grown, as atomics cannot be moved and the threads keep references to the
  // elements. Each starts at 0, which stands for a thread that has not yet reported its id.
  std::vector<std::atomic<pid_t>> tids(kWaiters);
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    // Each thread has its own handle, so its own mapping of the word.
    auto handle = Open(u"Pulse").event;
    ASSERT_TRUE(handle);
    waiters.emplace_back(
        [&released, &tid = tids[static_cast<std::size_t>(i)], event = std::move(handle)] {
          tid = gettid();
          if (event->WaitFor(10'000) == TWaitResult::Signaled) ++released;
        });
  }
  for (auto& tid : tids) {
    while (tid == 0) std::this_thread::yield();
    // The pulse may come only when each waiter is asleep. One that began to wait after the reset
    // would find the event unsignalled and sit out its ten seconds.
    ASSERT_TRUE(eventtest::WaitUntilSleepingInWait(eventtest::ThreadSyscallFile(getpid(), tid)));
  }
  setter.event->SetEvent();
  setter.event->ResetEvent();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(released, kWaiters);
  EXPECT_EQ(setter.event->WaitFor(0), TWaitResult::Timeout);
}

TEST_F(NamedEvent, ASetPublishesTheSettersEarlierWritesToTheReleasedWaiter) {
  auto waiterSide = Open(u"Publish");
  auto setterSide = Open(u"Publish");
  ASSERT_TRUE(waiterSide.event && setterSide.event);
  int payload = 0;  // plain, on purpose: the event is the only synchronisation
  std::thread setter([&] {
    payload = 42;
    setterSide.event->SetEvent();
  });
  ASSERT_EQ(waiterSide.event->WaitFor(30'000), TWaitResult::Signaled);
  EXPECT_EQ(payload, 42);
  // Joined only after payload has been read, because the join would itself order the write before
  // the read and hide an event that does not.
  setter.join();
}

TEST_F(NamedEvent, EveryNameIsItsOwnObjectInsideTheDirectory) {
  const std::vector<std::u16string> names = {
      u"Quorlin",       u"quorlin", u"a/b", u"a%002Fb", u"..",           u".",
      u"../outside",    u"/",       u"%",   u"x y",     u"\u540d\u524d", u"\U0001F600",
      u"Local\\Quorlin"};
  std::vector<std::unique_ptr<TEvent>> events;
  for (const auto& name : names) {
    auto [event, existed] = Open(name);
    ASSERT_TRUE(event) << testing::PrintToString(name);
    EXPECT_FALSE(existed) << "shares a file with an earlier name: " << testing::PrintToString(name);
    // Every event is kept open to the end. If one were closed before the next name is opened, two
    // names that lead to the same file would go unnoticed.
    events.push_back(std::move(event));
  }
  EXPECT_EQ(eventtest::Entries(FSession.Dir()).size(), names.size());
  EXPECT_FALSE(std::filesystem::exists(FSession.Dir().parent_path() / "outside"));
  // Only the first event is set, so any other that reads signalled shares its state. That includes
  // the names differing from it just in case or by a prefix.
  events[0]->SetEvent();
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_EQ(events[i]->WaitFor(0), TWaitResult::Timeout) << testing::PrintToString(names[i]);
  }
}

TEST_F(NamedEvent, AnEmptyNameGivesAnUnnamedEventAndAnOverlongNameCannotBeHad) {
  auto first = Open(u"");
  auto second = Open(u"");
  ASSERT_TRUE(first.event && second.event);
  EXPECT_FALSE(second.existed);
  first.event->SetEvent();
  EXPECT_EQ(second.event->WaitFor(0), TWaitResult::Timeout);
  EXPECT_TRUE(eventtest::Entries(FSession.Dir()).empty());

  // A name of 200 characters still works and one of 300 gives no event, so the limit lies
  // somewhere between.
  EXPECT_TRUE(Open(std::u16string(200, u'n')).event);
  auto overlong = Open(std::u16string(300, u'n'));
  EXPECT_FALSE(overlong.event);
  // Open starts the flag at true, so false here means that CreateNamed writes it even when it
  // returns no event.
  EXPECT_FALSE(overlong.existed);
}

}  // namespace
