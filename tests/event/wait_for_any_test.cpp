// SPDX-License-Identifier: MIT
// The wait for the first of two events, with named events among them and sets from other
// processes, on both ways of sleeping on two words: futex_waitv, and the fallback for kernels
// without it.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <ostream>
#include <string>

#include "../support/Emulation.h"
#include "../support/OwnWakes.h"
#include "../support/PrivateSession.h"
#include "HelperProcess.h"
#include "SyscallProbe.h"
#include "rtl/Event.h"
#include "rtl/posix/EventInternal.h"

using eventtest::HelperProcess;
using rtl::TEvent;
using rtl::TEventState;
using rtl::TWaitResult;
using namespace std::chrono_literals;

namespace {

// Tests WaitForAny on pairs of named and local events, once per way of sleeping. The fixture's
// parameter picks the way: SetUp sets a switch in the library and TearDown clears it. A
// BlockedWaiter runs the wait on another thread and looks for it in the system call that belongs
// to the chosen way. Tests check Asleep, then set an event, here or through a HelperProcess, and
// compare the Outcome that Get returns. The last test stands outside the fixture and counts how
// often a waiting thread sleeps.
struct Outcome {
  TWaitResult result;
  int signalled;
};

bool KernelHasFutexWaitv() {
  // With no words it fails at once: EINVAL if the call exists.
  return syscall(SYS_futex_waitv, nullptr, 0, 0, nullptr, 0) != 0 && errno != ENOSYS;
}

// An emulator may lack the call that the kernel under it has.
const char* NoFutexWaitv() {
  return testsupport::Emulated() ? "this emulator has no futex_waitv"
                                 : "this kernel has no futex_waitv";
}

// WaitForAny(first, second) on a thread of its own, known to be asleep in `sleepCall` once
// constructed. A waiter not released within a bound far below its own time-out has missed its
// wake (one left to time out could still see the set in the state): the events are then set
// to let it go.
class BlockedWaiter {
 public:
  BlockedWaiter(TEvent& first, TEvent& second, long sleepCall) : FFirst(first), FSecond(second) {
    std::promise<pid_t> thread;
    std::future<pid_t> id = thread.get_future();
    // The new thread hands its id out through the promise before it waits, since the file that
    // shows its system call is found by that id. The promise is moved into the lambda and then
    // changed there, hence mutable.
    FOutcome =
        std::async(std::launch::async, [&first, &second, thread = std::move(thread)]() mutable {
          thread.set_value(gettid());
          // 7 is neither an index (0 or 1) nor the -1 of a time-out, so a call that leaves it
          // unwritten is noticed.
          int signalled = 7;
          const TWaitResult result = TEvent::WaitForAny(first, second, 60'000, &signalled);
          return Outcome{result, signalled};
        });
    FAsleep = eventtest::WaitUntilSleepingIn(eventtest::ThreadSyscallFile(getpid(), id.get()),
                                             {sleepCall});
  }

  bool Asleep() const { return FAsleep; }
  // Call this once at most: std::future::get gives its result up and leaves the future empty.
  Outcome Get() {
    if (FOutcome.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "the wait missed its wake";
      FFirst.SetEvent();
      FSecond.SetEvent();
    }
    return FOutcome.get();
  }

 private:
  TEvent& FFirst;
  TEvent& FSecond;
  // A future from std::async waits in its destructor for the thread to end, so the thread cannot
  // outlive this object. The two events must, so declare them before the waiter.
  std::future<Outcome> FOutcome;
  bool FAsleep = false;
};

enum class SleepPath { Kernel, Fallback };
void PrintTo(SleepPath path, std::ostream* out) {
  *out << (path == SleepPath::Kernel ? "futex_waitv" : "fallback");
}

class WaitForAnyNamed : public testing::TestWithParam<SleepPath> {
 protected:
  void SetUp() override {
    if (GetParam() == SleepPath::Kernel && !KernelHasFutexWaitv()) {
      GTEST_SKIP() << NoFutexWaitv();
    }
    rtl::detail::ForceTwoWordSleepFallback(GetParam() == SleepPath::Fallback);
  }
  // The switch is not part of the fixture, so without this a forced fallback would carry over into
  // later tests, among them the idle test, which needs the kernel's call.
  void TearDown() override { rtl::detail::ForceTwoWordSleepFallback(false); }

  long SleepCall() const {
    return GetParam() == SleepPath::Kernel ? eventtest::kFutexWaitvCall : eventtest::kFutexCall;
  }

  testsupport::PrivateSession FSession;
};

TEST_P(WaitForAnyNamed, EitherEventOfAnyKindReleasesABlockedWaitEvenIfResetAtOnce) {
  int round = 0;
  for (const bool firstNamed : {true, false}) {
    for (const bool secondNamed : {true, false}) {
      for (const int acted : {0, 1}) {
        for (const bool pulse : {false, true}) {
          SCOPED_TRACE(std::string(firstNamed ? "named" : "local") + "/" +
                       (secondNamed ? "named" : "local") + ", " + (pulse ? "pulse " : "set ") +
                       std::to_string(acted));
          auto make = [&](bool named) {
            // The counter goes up for each event made, local ones too, so no name comes twice.
            // Sixteen combinations of two events use 32 characters, from 'A' (65) to 96; the
            // braces fix the order, so the first event gets the earlier one.
            const std::u16string name =
                u"Either" + std::u16string(1, static_cast<char16_t>(u'A' + round++));
            return named ? TEvent::CreateNamed(name, TEventState::NotSignaled)
                         : std::make_unique<TEvent>(TEventState::NotSignaled);
          };
          std::unique_ptr<TEvent> events[2] = {make(firstNamed), make(secondNamed)};
          ASSERT_TRUE(events[0] && events[1]);
          BlockedWaiter waiter(*events[0], *events[1], SleepCall());
          ASSERT_TRUE(waiter.Asleep());
          events[acted]->SetEvent();
          // After the pulse both events may read unsignalled before the sleeper runs, yet the wait
          // must still report Signaled and the index of the event that was set.
          if (pulse) events[acted]->ResetEvent();
          const Outcome outcome = waiter.Get();
          EXPECT_EQ(outcome.result, TWaitResult::Signaled);
          EXPECT_EQ(outcome.signalled, acted);
        }
      }
    }
  }
}

TEST_P(WaitForAnyNamed, ANamedEventSetByAnotherProcessReleasesTheWait) {
  for (const int namedAt : {0, 1}) {
    SCOPED_TRACE("named event at " + std::to_string(namedAt));
    auto named = TEvent::CreateNamed(u"FromAfar", TEventState::NotSignaled);
    ASSERT_TRUE(named);
    TEvent local(TEventState::NotSignaled);
    HelperProcess setter;
    ASSERT_EQ(setter.Ask("open FromAfar 0"), "existed");
    // The named event is passed first or second in turn, so the index reported must follow the
    // argument's place and not the kind of event.
    BlockedWaiter waiter(namedAt == 0 ? *named : local, namedAt == 0 ? local : *named, SleepCall());
    ASSERT_TRUE(waiter.Asleep());
    ASSERT_EQ(setter.Ask("set"), "ok");
    const Outcome outcome = waiter.Get();
    EXPECT_EQ(outcome.result, TWaitResult::Signaled);
    EXPECT_EQ(outcome.signalled, namedAt);
  }
}

TEST_P(WaitForAnyNamed, ALocalSetIsNeverLostWhileAnotherProcessPulsesTheNamedEvent) {
  auto named = TEvent::CreateNamed(u"Busy", TEventState::NotSignaled);
  ASSERT_TRUE(named);
  HelperProcess pulser({"pulse", "Busy"});
  // Waits for a first pulse, so that the other process is known to be at work before the local
  // sets are checked against it.
  ASSERT_EQ(named->WaitFor(10'000), TWaitResult::Signaled) << "the pulses never began";
  testsupport::ExpectEveryOwnWakeSeenAmongPulses(*named, 1000);
}

TEST_P(WaitForAnyNamed, ATimedWaitDoesNotReturnEarly) {
  auto named = TEvent::CreateNamed(u"Quiet", TEventState::NotSignaled);
  ASSERT_TRUE(named);
  TEvent local(TEventState::NotSignaled);
  const auto start = std::chrono::steady_clock::now();
  int signalled = 7;
  EXPECT_EQ(TEvent::WaitForAny(local, *named, 250, &signalled), TWaitResult::Timeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
  // A time-out must overwrite the 7 with -1, so that a caller cannot take an old value for an
  // index.
  EXPECT_EQ(signalled, -1);
}

// These names become part of the test names, where gtest wants each one unique, non-empty and
// alphanumeric.
std::string SleepPathName(const testing::TestParamInfo<SleepPath>& path) {
  return path.param == SleepPath::Kernel ? "FutexWaitv" : "Fallback";
}
INSTANTIATE_TEST_SUITE_P(SleepPaths, WaitForAnyNamed,
                         testing::Values(SleepPath::Kernel, SleepPath::Fallback), SleepPathName);

long VoluntarySwitchesOfThisThread() {
  std::ifstream status("/proc/thread-self/status");
  // Reads word by word and tries for a number only after the wanted key. The thread-self path
  // makes the count that of the calling thread, so it must be read on the thread that waits.
  for (std::string key; status >> key;) {
    long count = 0;
    if (key == "voluntary_ctxt_switches:" && status >> count) return count;
  }
  return -1;
}

TEST(WaitForAnyIdle, AWaiterOnANamedAndALocalEventSleepsInOneGo) {
  if (!KernelHasFutexWaitv()) GTEST_SKIP() << NoFutexWaitv();
  testsupport::PrivateSession session;
  auto named = TEvent::CreateNamed(u"Idle", TEventState::NotSignaled);
  ASSERT_TRUE(named);
  TEvent local(TEventState::NotSignaled);
  // WaitForAny runs on this same thread, so the difference counts its own sleeps. One sleep
  // through the 500 ms adds one switch, within the bound of 2, while waking every 50 ms would add
  // about ten.
  const long before = VoluntarySwitchesOfThisThread();
  EXPECT_EQ(TEvent::WaitForAny(*named, local, 500), TWaitResult::Timeout);
  // One sleep for the whole time-out, no wake-ups to look around in between.
  EXPECT_LE(VoluntarySwitchesOfThisThread() - before, 2);
}

}  // namespace
