// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "../support/PrivateSession.h"
#include "../support/SelfProcess.h"
#include "../support/Watchdog.h"
#include "Recorder.h"
#include "rtl/Event.h"
#include "uWorkThread.h"

using testsupport::Recorder;
using testsupport::Watchdog;
using Lines = std::vector<std::string>;

namespace {

constexpr const char* kStarted = "线程启动...";

Lines RunLines(std::int32_t num, std::int64_t sum) {
  return {kStarted, "Num:" + std::to_string(num), "over " + std::to_string(sum)};
}

struct Counted {
  std::int32_t num;
  std::int64_t sum;
};

TEST(SumUpTo, AddsEveryAddendAndPausesAfterEachOne) {
  for (const Counted& row :
       {Counted{0, 0}, Counted{-5, 0}, Counted{INT32_MIN, 0}, Counted{1, 1}, Counted{100, 5050},
        Counted{65535, 2147450880}, Counted{65536, 2147516416}, Counted{100000, 5000050000}}) {
    std::atomic<std::int64_t> sum{-1};
    std::int64_t pauses = 0;
    SumUpTo(row.num, sum, [&] { ++pauses; });
    EXPECT_EQ(sum.load(), row.sum) << row.num;
    EXPECT_EQ(pauses, row.num > 0 ? row.num : 0) << row.num;
  }
}

class Worker : public testing::Test {
 protected:
  testsupport::PrivateSession session;  // before the worker: it opens the event there
  Recorder recorder;
  std::unique_ptr<TWorkThread> worker = TWorkThread::Create();

  void SetUp() override { recorder.Attach(*worker); }

  void Destroy() {
    Watchdog guard("destroying the worker");
    worker.reset();
  }
};

TEST_F(Worker, EachRunReportsItsLinesThenItsSum) {
  std::vector<Counted> rows = {{0, 0}, {-5, 0}, {1, 1}, {100, 5050}};
  Lines expected;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    worker->SetNum(rows[i].num);
    worker->StartWork();
    ASSERT_TRUE(recorder.WaitForStatuses(static_cast<int>(i + 1)));
    EXPECT_EQ(worker->Sum(), rows[i].sum);
    const Lines run = RunLines(rows[i].num, rows[i].sum);
    expected.insert(expected.end(), run.begin(), run.end());
  }
  Destroy();
  EXPECT_EQ(recorder.Events(), expected);
  EXPECT_TRUE(recorder.AllOnOneWorkerThread());
}

TEST_F(Worker, WakesDuringARunGiveExactlyOneMoreRunRightAfterIt) {
  // Hold the first run inside its status callback while the window wakes the worker again.
  std::atomic<bool> holding{true};
  std::atomic<bool> inFirstStatus{false};
  recorder.onStatus = [&] {
    if (inFirstStatus.exchange(true)) return;
    while (holding) TWorkThread::Sleep(1);
  };
  worker->SetNum(3);
  worker->StartWork();
  {
    Watchdog guard("first run reaching its status");
    while (!inFirstStatus) TWorkThread::Sleep(1);
  }
  worker->SetNum(4);  // the next run counts with the Num in force when it starts
  worker->StartWork();
  worker->StartWork();
  worker->StartWork();
  holding = false;
  ASSERT_TRUE(recorder.WaitForStatuses(2));
  Destroy();
  Lines expected = RunLines(3, 6);
  const Lines second = RunLines(4, 10);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(recorder.Events(), expected);
}

TEST_F(Worker, DestroyingAnIdleWorkerSendsNothing) {
  Destroy();
  EXPECT_TRUE(recorder.Events().empty());
}

TEST_F(Worker, DestroyingDuringARunDeliversTheRestAndItsStatusFirst) {
  // As the window does: the status callback hands work to the UI thread and waits for it. The
  // destructor runs on the UI thread, so only its wait serving the queue lets the run finish.
  std::atomic<bool> uiRan{false};
  recorder.onStatus = [&] { rtl::TThread::Synchronize(nullptr, [&] { uiRan = true; }); };
  worker->SetNum(200);
  worker->StartWork();
  ASSERT_TRUE(recorder.WaitForEvents(2));
  Destroy();
  EXPECT_EQ(recorder.Events(), RunLines(200, 20100));
  EXPECT_TRUE(uiRan);
}

// Another copy of the program, as far as the shared event can tell: a worker of its own that
// opens the same event by name and resets it whenever it wakes.
TEST_F(Worker, StoppingDuringARunEndsEvenThoughAnotherCopyResetsTheSharedEvent) {
  const auto otherCopy = TWorkThread::Create();
  worker->SetNum(300);
  worker->StartWork();
  ASSERT_TRUE(recorder.WaitForEvents(2));
  // The stop request's wake also releases the other copy, which resets the shared event long
  // before this run comes back to its wait.
  Destroy();
  EXPECT_EQ(recorder.Events(), RunLines(300, 45150));
}

TEST_F(Worker, AWakeDuringARunIsNotLostThoughAnotherCopyResetsTheSharedEvent) {
  const auto otherCopy = TWorkThread::Create();
  worker->SetNum(200);
  worker->StartWork();
  ASSERT_TRUE(recorder.WaitForEvents(2));
  worker->StartWork();  // the other copy's worker is released by this too, and resets the event
  ASSERT_TRUE(recorder.WaitForStatuses(2));
  Destroy();
  Lines expected = RunLines(200, 20100);
  const Lines second = RunLines(200, 20100);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(recorder.Events(), expected);
}

TEST_F(Worker, RunsWithNoCallbacksAssigned) {
  worker->SetOnDispMsg({});
  worker->SetOnWorkStatus({});
  worker->SetNum(5);
  worker->StartWork();
  {
    Watchdog guard("a silent run");
    while (worker->Sum() != 15) TWorkThread::Sleep(1);
  }
  Destroy();
  EXPECT_TRUE(recorder.Events().empty());
}

TEST_F(Worker, AnotherProcessSettingTheEventStartsOneRunWithThisWorkersNum) {
  worker->SetNum(7);
  {
    Watchdog guard("the other process");
    ASSERT_EQ(testsupport::RunSelf("--set-wake-event"), 0);
  }
  ASSERT_TRUE(recorder.WaitForStatuses(1));
  Destroy();
  EXPECT_EQ(recorder.Events(), RunLines(7, 28));
}

TEST_F(Worker, ACallbackThatThrowsEndsTheWorkerAndDestroyingStillReturns) {
  worker->SetOnDispMsg(TOnDispMsg(&recorder, &Recorder::Throw));
  worker->StartWork();
  {
    Watchdog guard("the worker ending");
    while (!worker->Finished()) TWorkThread::Sleep(1);
  }
  EXPECT_NE(worker->FatalException(), nullptr);
  worker->StartWork();  // no one is listening any more, and nothing breaks
  Destroy();
  EXPECT_TRUE(recorder.Events().empty());
}

// A full run to 65536: a minute of real pauses, labelled slow.
TEST(WorkerSlow, ARunTo65536ReportsTheTrueSum) {
  testsupport::PrivateSession session;
  Recorder recorder;
  auto worker = TWorkThread::Create();
  recorder.Attach(*worker);
  worker->SetNum(65536);
  const auto start = std::chrono::steady_clock::now();
  worker->StartWork();
  ASSERT_TRUE(recorder.WaitForStatuses(1, std::chrono::seconds(600)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(65536));
  EXPECT_EQ(recorder.Events(), RunLines(65536, 2147516416));
}

}  // namespace

// "--set-wake-event": act as another copy of the program and set the shared event once.
int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--set-wake-event") == 0) {
    auto event = rtl::TEvent::CreateNamed(u"Quorlin", rtl::TEventState::NotSignaled);
    if (!event) return 2;
    event->SetEvent();
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
