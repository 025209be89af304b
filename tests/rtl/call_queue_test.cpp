// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../support/Emulation.h"
#include "../support/UiPump.h"
#include "../support/Watchdog.h"
#include "rtl/Method.h"
#include "rtl/Thread.h"

using rtl::TThread;
using testsupport::UiPump;
using testsupport::Watchdog;

namespace {

// Calls made through the queue, in the order the UI thread ran them. Only the UI thread
// touches it.
struct Journal {
  std::vector<std::string> entries;
  void Add(std::string entry) {
    // A non-fatal check, so an entry that ran on the wrong thread is still added and the order
    // comparison at the end of the test still means something.
    EXPECT_TRUE(rtl::IsMainThread()) << entry << " ran off the UI thread";
    entries.push_back(std::move(entry));
  }
};

// The two kinds of call must not pass each other: if a Synchronize were served ahead of the queue,
// "synchronized 3" would come before "queued 1".
TEST(CallQueue, QueueAndSynchronizeShareOneFifo) {
  UiPump pump;
  Journal journal;
  std::atomic<bool> workerDone{false};
  std::thread worker([&] {
    TThread::Queue(nullptr, [&] { journal.Add("queued 1"); });
    TThread::Queue(nullptr, [&] { journal.Add("queued 2"); });
    TThread::Synchronize(nullptr, [&] { journal.Add("synchronized 3"); });
    TThread::Queue(nullptr, [&] { journal.Add("queued 4"); });
    TThread::Synchronize(nullptr, [&] { journal.Add("synchronized 5"); });
    // The last Synchronize returns only after its call has run, and the calls ahead of it ran
    // first, so all five entries are in place when this is set.
    workerDone = true;
  });
  // The pump has to run before the join: the worker blocks in Synchronize until this thread serves
  // it, so joining first would deadlock.
  EXPECT_TRUE(pump.RunUntil([&] { return workerDone.load(); }));
  worker.join();
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"queued 1", "queued 2", "synchronized 3",
                                                       "queued 4", "synchronized 5"}));
}

// No worker and no pump: the test body is itself on the UI thread, so each call has to be in the
// journal by the time Queue or Synchronize returns.
TEST(CallQueue, OnTheUiThreadBothRunAtOnce) {
  Journal journal;
  TThread::Queue(nullptr, [&] { journal.Add("queued"); });
  EXPECT_EQ(journal.entries.size(), 1u);
  TThread::Synchronize(nullptr, [&] { journal.Add("synchronized"); });
  EXPECT_EQ(journal.entries.size(), 2u);
  EXPECT_FALSE(rtl::CheckSynchronize()) << "nothing should have been left in the queue";
}

TEST(CallQueue, QueueReturnsBeforeTheCallRuns) {
  UiPump pump;
  std::atomic<bool> ran{false};
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    TThread::Queue(nullptr, [&] { ran = true; });
    returned = true;
  });
  worker.join();  // no UI thread is serving: the worker got back anyway
  EXPECT_TRUE(returned);
  // The append is over by now, but only this thread may run the call and it has not served the
  // queue yet.
  EXPECT_FALSE(ran);
  EXPECT_TRUE(pump.RunUntil([&] { return ran.load(); }));
}

TEST(CallQueue, SynchronizeRethrowsInTheCaller) {
  UiPump pump;
  // Needs no lock: the worker writes it and this thread reads it only after the join.
  std::string caught;
  std::atomic<bool> workerDone{false};
  std::thread worker([&] {
    try {
      TThread::Synchronize(nullptr, [] { throw std::runtime_error("from the UI thread"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    // Set whether or not anything was caught, so a lost exception shows up as an empty `caught` in
    // the comparison below.
    workerDone = true;
  });
  // The call throws while this thread is serving it, yet the exception must go back to the worker
  // and not come out of the pump here.
  EXPECT_TRUE(pump.RunUntil([&] { return workerDone.load(); }));
  worker.join();
  EXPECT_EQ(caught, "from the UI thread");
}

TEST(CallQueue, AThrowingQueuedCallLeavesTheRestQueuedAndWakesAgain) {
  UiPump pump;
  Journal journal;
  std::thread worker([&] {
    TThread::Queue(nullptr, [] { throw std::runtime_error("queued"); });
    TThread::Queue(nullptr, [&] { journal.Add("after the throw"); });
  });
  worker.join();
  // Read after the join, when the worker's two appends have already been counted, so a higher
  // number later can only come from the CheckSynchronize that throws.
  const int wakesBefore = UiPump::Wakes();
  // This pass ends at the first call's exception, with the second call still queued and the
  // journal empty.
  EXPECT_THROW(rtl::CheckSynchronize(), std::runtime_error);
  EXPECT_TRUE(journal.entries.empty());
  // The wake-ups for both appends may already be used up; without a new one the loop would have no
  // reason to come back for the call left behind.
  EXPECT_GT(UiPump::Wakes(), wakesBefore);
  EXPECT_TRUE(rtl::CheckSynchronize());
  EXPECT_EQ(journal.entries, std::vector<std::string>{"after the throw"});
}

TEST(CallQueue, CheckSynchronizeOffTheUiThreadRunsNothing) {
  UiPump pump;
  std::atomic<bool> ran{false};
  // Starts as true so that the false expected below can only have come from CheckSynchronize.
  bool ranAny = true;
  std::thread other([&] {
    TThread::Queue(nullptr, [&] { ran = true; });
    // There is a call waiting at this point, so the false result means the wrong thread was turned
    // away, not that the queue was empty.
    ranAny = rtl::CheckSynchronize();
  });
  other.join();
  EXPECT_FALSE(ranAny);
  EXPECT_FALSE(ran) << "a call for the UI thread ran on another";
  // Being refused on the other thread must not lose the call: it still runs here.
  EXPECT_TRUE(pump.RunUntil([&] { return ran.load(); }));
}

// A hook still running when it is removed: the removal returns only after the hook has.
struct HookInFlight {
  std::mutex mutex;
  // Shared by waiters on different flags, hence notify_all and a predicate on every wait.
  std::condition_variable changed;
  bool entered = false;
  bool removing = false;
  bool removed = false;
  bool removedWhileRunning = false;

  // The hook takes no arguments, so it finds its state through this function-local static.
  static HookInFlight& Get() {
    static HookInFlight state;
    return state;
  }
  // Reports that it is inside, waits up to 10 s for the removal to begin, then gives it 100 ms to
  // return too early. Both waits release the mutex, which is what lets the other threads set their
  // flags.
  static void Hook() {
    HookInFlight& s = Get();
    std::unique_lock lock(s.mutex);
    s.entered = true;
    s.changed.notify_all();
    s.changed.wait_for(lock, std::chrono::seconds(10), [&] { return s.removing; });
    // A removal that does not wait for this hook returns within this window.
    s.removedWhileRunning =
        s.changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return s.removed; });
  }
};

TEST(CallQueue, RemovingTheHookWaitsForAHookStillRunning) {
  HookInFlight& s = HookInFlight::Get();
  rtl::SetWakeMainThread(&HookInFlight::Hook);
  std::thread appender([] { TThread::Queue(nullptr, [] {}); });
  {
    std::unique_lock lock(s.mutex);
    // The removal may start only once the hook is inside; if it came earlier there would be no
    // running hook to wait for.
    ASSERT_TRUE(s.changed.wait_for(lock, std::chrono::seconds(10), [&] { return s.entered; }));
  }
  std::thread remover([&] {
    {
      std::lock_guard lock(s.mutex);
      // Has to be set before the removal is called: that call blocks until the hook returns, and
      // the hook is waiting for this flag.
      s.removing = true;
    }
    s.changed.notify_all();
    // Called with the mutex free. The hook must take it again to leave its wait, so holding it
    // here would leave each waiting for the other.
    rtl::SetWakeMainThread(nullptr);
    {
      std::lock_guard lock(s.mutex);
      // Reached only once the removal has returned. If it returned while the hook was in its 100
      // ms window, the hook sees this flag and records the failure.
      s.removed = true;
    }
    s.changed.notify_all();
  });
  appender.join();
  remover.join();
  EXPECT_FALSE(s.removedWhileRunning);
  // The appender's empty call is still queued; running it here keeps it out of the tests that
  // follow.
  EXPECT_TRUE(rtl::CheckSynchronize());
}

TEST(CallQueue, EveryAppendWakesTheLoop) {
  UiPump pump;
  const int before = UiPump::Wakes();
  std::thread worker([] {
    for (int i = 0; i < 5; ++i) TThread::Queue(nullptr, [] {});
  });
  worker.join();
  // Exactly one wake-up for each append: five calls queued back to back are not merged into fewer.
  EXPECT_EQ(UiPump::Wakes() - before, 5);
  // Empties the queue so that the five calls do not reach a later test.
  rtl::CheckSynchronize();
}

// A worker whose last act is a Synchronize, as the counting worker's is.
class SynchronizingWorker : public TThread {
 public:
  // CreateStarted supplies the key and passes its own arguments after it, so a derived constructor
  // takes the key first and hands it to the base.
  SynchronizingWorker(TCreateKey key, Journal& journal) : TThread(key), FJournal(journal) {}

 protected:
  void Execute() override {
    // Captures the thread object, which therefore has to live until the call has run; WaitFor sees
    // to that in the test below.
    TThread::Queue(nullptr, [this] { FJournal.Add("queued by the worker"); });
    TThread::Synchronize(nullptr, [this] { FJournal.Add("synchronized by the worker"); });
  }

 private:
  Journal& FJournal;
};

TEST(CallQueue, WaitForOnTheUiThreadServesAWorkerBlockedInSynchronize) {
  Journal journal;
  auto worker = TThread::CreateStarted<SynchronizingWorker>(journal);
  Watchdog guard("WaitFor while the worker is in Synchronize");
  worker->WaitFor();  // no pump: only WaitFor itself can serve the worker's calls
  EXPECT_EQ(journal.entries,
            (std::vector<std::string>{"queued by the worker", "synchronized by the worker"}));
}

class QueueThenEnd : public TThread {
 public:
  QueueThenEnd(TCreateKey key, Journal& journal) : TThread(key), FJournal(journal) {}

 protected:
  void Execute() override {
    // The body ends right after the append, so the call can still be waiting when the thread is
    // already over.
    TThread::Queue(nullptr, [this] { FJournal.Add("queued just before the end"); });
  }

 private:
  Journal& FJournal;
};

TEST(CallQueue, WaitForOnTheUiThreadRunsWhatTheThreadQueuedBeforeEnding) {
  Journal journal;
  auto worker = TThread::CreateStarted<QueueThenEnd>(journal);
  Watchdog guard("WaitFor");
  // A wait that returned as soon as the thread was over, without serving the queue after that,
  // could leave this call behind and the journal empty.
  worker->WaitFor();
  EXPECT_EQ(journal.entries, std::vector<std::string>{"queued just before the end"});
}

// Queued calls that throw, around a last Synchronize that only a serving UI thread can end.
// Deleting it waits for the body, as deleting the program's worker does.
class ThrowingCallsThenSynchronize : public TThread {
 public:
  ThrowingCallsThenSynchronize(TCreateKey key, Journal& journal)
      : TThread(key), FJournal(journal) {}

 protected:
  void Execute() override {
    // Each exception comes before a call that must still run, so serving the queue cannot simply
    // stop at the first one.
    TThread::Queue(nullptr, [] { throw std::runtime_error("first"); });
    TThread::Queue(nullptr, [this] { FJournal.Add("queued after it"); });
    TThread::Queue(nullptr, [] { throw std::runtime_error("second"); });
    TThread::Synchronize(nullptr, [this] { FJournal.Add("synchronized"); });
  }

 private:
  Journal& FJournal;
};

TEST(CallQueue, WhatACallThrowsInWaitForReachesTheLoopNotTheDestructor) {
  Journal journal;
  auto worker = TThread::CreateStarted<ThrowingCallsThenSynchronize>(journal);
  {
    Watchdog guard("destroying a thread whose queued calls throw");
    // An exception leaving a destructor would end the process. Both are therefore kept while the
    // other two calls run, and the Synchronize is served so that the body can end.
    worker.reset();  // waits on the UI thread, serving the queue
  }
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"queued after it", "synchronized"}));
  auto thrownByTheLoop = [] {
    try {
      rtl::CheckSynchronize();
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("nothing");
  };
  // The kept exceptions come out one for each pass, in the order they were thrown, and the pass
  // after them finds nothing.
  EXPECT_EQ(thrownByTheLoop(), "first");
  EXPECT_EQ(thrownByTheLoop(), "second");
  EXPECT_FALSE(rtl::CheckSynchronize());
}

TEST(CallQueue, ManyWorkersKeepTheirOwnOrder) {
  UiPump pump;
  constexpr int kWorkers = 4;
  constexpr int kCalls = 500;
  // Sized up front and changed only by calls on the UI thread, so the rows need no lock.
  std::vector<std::vector<int>> seen(kWorkers);
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < kCalls; ++i) {
        // Every fiftieth call blocks: 49, 99 and so on up to 499, ten for each worker. As 499 is
        // the last, a worker counts itself finished only after all of its calls have run.
        if (i % 50 == 49) {
          TThread::Synchronize(nullptr, [&, w, i] { seen[static_cast<size_t>(w)].push_back(i); });
        } else {
          TThread::Queue(nullptr, [&, w, i] { seen[static_cast<size_t>(w)].push_back(i); });
        }
      }
      ++finished;
    });
  }
  EXPECT_TRUE(pump.RunUntil([&] { return finished == kWorkers; }));
  for (auto& t : workers) t.join();
  rtl::CheckSynchronize();
  for (const auto& calls : seen) {
    ASSERT_EQ(calls.size(), static_cast<size_t>(kCalls));
    // Each row must read 0 to 499 in order; how the workers' calls interleave is left open.
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(calls[static_cast<size_t>(i)], i);
  }
}

#ifndef NDEBUG
// Stands for a form: its method, called on a worker, queues a call that refers to it.
struct QueueingOwner {
  void QueueALine() {
    TThread::Queue(nullptr, [this] { ++lines; });
  }
  int lines = 0;
};

void QueueFromAWorker(const rtl::TMethod<>& method) {
  // Joined at once, so on return the call has been queued but not yet run, and the captured
  // reference is still good.
  std::thread([&] { method(); }).join();
}
#endif

TEST(CallQueueDeathTest, InDebugBuildsNoCallMayOutliveItsOwner) {
#ifdef NDEBUG
  GTEST_SKIP() << "checked in debug builds only";
#else
  GTEST_FLAG_SET(death_test_style, testsupport::FreshCopyDeathTestStyle());
  UiPump pump;
  QueueingOwner owner;
  // Calling through the method object is what ties a queued call to its owner; the lambda queued
  // directly further down has no such tie.
  const rtl::TMethod<> method(&owner, &QueueingOwner::QueueALine);

  // Run before the owner goes, as the program's calls are: nothing is left, nothing is said.
  QueueFromAWorker(method);
  EXPECT_TRUE(pump.RunUntil([&] { return owner.lines == 1; }));
  rtl::detail::AssertNoCallsFor(&owner);

  // A call queued outside any method belongs to nobody.
  std::thread([&] { TThread::Queue(nullptr, [&] { ++owner.lines; }); }).join();
  // The call is still queued and does refer to the owner, but it was not queued from one of its
  // methods, so the check passes.
  rtl::detail::AssertNoCallsFor(&owner);
  // That call holds a reference to `owner`, so it has to run before this scope ends.
  EXPECT_TRUE(pump.RunUntil([&] { return owner.lines == 2; }));

  // Still queued when the owner is done with: the process ends, saying so.
  EXPECT_DEATH(
      {
        QueueFromAWorker(method);
        rtl::detail::AssertNoCallsFor(&owner);
      },
      "1 call\\(s\\) queued for the object at .* still in the UI-thread call queue");
#endif
}

}  // namespace
