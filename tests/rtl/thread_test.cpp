// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "../support/Watchdog.h"
#include "rtl/Event.h"
#include "rtl/Thread.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

using rtl::TThread;
using testsupport::Watchdog;

namespace {

// Records what its body saw of the object the constructor built.
class ProbeThread : public TThread {
 public:
  explicit ProbeThread(TCreateKey key) : TThread(key) {
    // Give an early body every chance to run before the constructor is done.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Written after the pause: a body started by the base constructor would read the initial 0
    // instead.
    FLastWrite = 42;
  }
  int SeenByExecute() const { return FSeen; }

 protected:
  void Execute() override { FSeen = FLastWrite; }

 private:
  int FLastWrite = 0;
  // The starting values tell failures apart: -1 means the body never ran, 0 that it ran before the
  // constructor's last write.
  int FSeen = -1;
};

TEST(TThread, ExecuteSeesTheDerivedConstructorsLastWrite) {
  auto thread = TThread::CreateStarted<ProbeThread>();
  Watchdog guard("WaitFor");
  thread->WaitFor();
  EXPECT_TRUE(thread->Finished());
  EXPECT_EQ(thread->SeenByExecute(), 42);
}

class IdleUntilTerminated : public TThread {
 public:
  explicit IdleUntilTerminated(TCreateKey key) : TThread(key) {}
  std::atomic<bool> started{false};

 protected:
  void Execute() override {
    // Set from inside the body, so a test that has seen it knows that Terminate meets a running
    // thread.
    started = true;
    while (!Terminated()) Sleep(1);
  }
};

TEST(TThread, TerminateEndsAnIdleBodyAndDestroyingWaitsForIt) {
  auto thread = TThread::CreateStarted<IdleUntilTerminated>();
  Watchdog guard("terminate an idle thread");
  while (!thread->started) std::this_thread::yield();
  EXPECT_FALSE(thread->Finished());
  thread->Terminate();
  // Terminate only makes the request; the thread counts as finished once the body has noticed it
  // and returned, which is why Finished is checked after WaitFor.
  EXPECT_TRUE(thread->Terminated());
  thread->WaitFor();
  EXPECT_TRUE(thread->Finished());
  EXPECT_EQ(thread->FatalException(), nullptr);
}

TEST(TThread, DestroyingARunningThreadStopsItFirst) {
  Watchdog guard("destroy a running thread");
  auto thread = TThread::CreateStarted<IdleUntilTerminated>();
  while (!thread->started) std::this_thread::yield();
  thread.reset();  // the base destructor terminates and waits; the sanitizers watch the rest
}

// Execute() sleeps on a member until woken, and the class has no destructor to stop it: deleting
// it must stop the body before that member, or the one after it, goes.
class SleepsOnItsOwnMember : public TThread {
 public:
  SleepsOnItsOwnMember(TCreateKey key, bool& bodyEndedFirst)
      : TThread(key), FLast(*this, bodyEndedFirst) {}
  std::atomic<bool> sleeping{false};

 protected:
  void Execute() override {
    // From here the loop can spend up to 60 s in one wait, so a request to terminate would go
    // unnoticed for that long without a wake-up.
    sleeping = true;
    while (!Terminated()) FWake.WaitFor(60'000);
  }
  // The event stays set until it is reset, so a wake that lands between the loop's test and its
  // wait is not lost.
  void WakeBody() override { FWake.SetEvent(); }

 private:
  // Destroyed first of the members: says whether the body had ended by then.
  struct TEndProbe {
    TEndProbe(const TThread& thread, bool& endedFirst) : FThread(thread), FEndedFirst(endedFirst) {}
    // Members go before the base class, so the thread can still be asked here whether it has
    // finished.
    ~TEndProbe() { FEndedFirst = FThread.Finished(); }
    // A copy would write the flag a second time when it was destroyed.
    TEndProbe(const TEndProbe&) = delete;
    TEndProbe& operator=(const TEndProbe&) = delete;
    const TThread& FThread;
    bool& FEndedFirst;
  };

  // Members are destroyed in reverse order, so the probe declared after this event reports while
  // the event still exists.
  rtl::TEvent FWake{rtl::TEventState::NotSignaled};
  TEndProbe FLast;
};

TEST(TThread, DeletingADerivedThreadStopsItsBodyBeforeAnyOfItsMembersGo) {
  bool bodyEndedFirst = false;
  Watchdog guard("delete a thread asleep on its own member");
  auto thread = TThread::CreateStarted<SleepsOnItsOwnMember>(bodyEndedFirst);
  while (!thread->sleeping) std::this_thread::yield();
  // A base destructor runs only after the derived members are gone, so the body has to be stopped
  // earlier in the deletion than that.
  thread.reset();
  EXPECT_TRUE(bodyEndedFirst);
}

class Throwing : public TThread {
 public:
  explicit Throwing(TCreateKey key) : TThread(key) {}

 protected:
  void Execute() override { throw std::runtime_error("from the body"); }
};

TEST(TThread, AnExceptionEndsTheThreadQuietlyAndIsKept) {
  auto thread = TThread::CreateStarted<Throwing>();
  Watchdog guard("WaitFor after a throw");
  thread->WaitFor();
  // Fatal on purpose: a null pointer must not reach rethrow_exception.
  ASSERT_NE(thread->FatalException(), nullptr);
  try {
    std::rethrow_exception(thread->FatalException());
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "from the body");
  }
  thread->WaitFor();  // a second wait returns too
}

class FailingConstructor : public TThread {
 public:
  // Thrown when the base is already complete, so unwinding destroys the base part and has to end
  // its thread without ever calling Execute.
  explicit FailingConstructor(TCreateKey key) : TThread(key) { throw std::logic_error("ctor"); }

 protected:
  void Execute() override { ADD_FAILURE() << "Execute ran for an object that was never built"; }
};

TEST(TThread, ABodyWhoseObjectFailedToBuildNeverRuns) {
  Watchdog guard("unwinding a failed construction");
  EXPECT_THROW(TThread::CreateStarted<FailingConstructor>(), std::logic_error);
}

class SelfFreeing : public TThread {
 public:
  SelfFreeing(TCreateKey key, std::atomic<bool>& destroyed) : TThread(key), FDestroyed(destroyed) {
    // Set during construction, before the body can start, so even a body that ends at once finds
    // it set.
    SetFreeOnTerminate(true);
  }
  // Writes to a flag that belongs to the test, since the object cannot be asked anything once it
  // has deleted itself.
  ~SelfFreeing() override { FDestroyed = true; }

 protected:
  void Execute() override {}

 private:
  std::atomic<bool>& FDestroyed;
};

TEST(TThread, FreeOnTerminateDeletesTheObjectWhenTheBodyEnds) {
  std::atomic<bool> destroyed{false};
  // Without the release the smart pointer would delete the object a second time.
  TThread::CreateStarted<SelfFreeing>(destroyed).release();  // the thread owns itself now
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls for at most 30 s instead of calling WaitFor, which would use an object that may already
  // be gone.
  while (!destroyed && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(destroyed);
}

// The calling thread's name as the system keeps it; nullopt where the system keeps none.
std::optional<std::string> SystemNameOfThisThread() {
#ifdef _WIN32
  using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  // Looked up at run time because older Windows versions do not export it; a null result gives
  // nullopt.
  const auto getDescription = reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  PWSTR description = nullptr;
  if (!getDescription || FAILED(getDescription(GetCurrentThread(), &description))) {
    return std::nullopt;
  }
  // wchar_t is 16 bits wide on Windows, so the units can be copied one for one.
  const std::u16string name(description, description + wcslen(description));
  // The system allocated the text and the caller must free it, which is possible now that it has
  // been copied.
  LocalFree(description);
  return rtl::ToUtf8(name);
#else
  // Linux keeps at most 15 bytes of a name and a terminating NUL.
  char name[16] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return std::nullopt;
  return std::string(name);
#endif
}

class NamedByItsConstructor : public TThread {
 public:
  NamedByItsConstructor(TCreateKey key, const rtl::UnicodeString& name) : TThread(key) {
    // Runs on the creating thread, yet it is the new thread that must carry the name; Execute
    // checks that by reading its own.
    NameThread(name);
  }
  std::optional<std::string> SeenByExecute() const { return FSeen; }

 protected:
  void Execute() override { FSeen = SystemNameOfThisThread(); }

 private:
  std::optional<std::string> FSeen;
};

TEST(TThread, NameThreadNamesTheSystemThreadAsADebuggerShowsIt) {
#ifdef _WIN32
  constexpr bool kCutTo15Bytes = false;
#else
  constexpr bool kCutTo15Bytes = true;
#endif
  // The cut counts UTF-8 bytes but keeps characters whole. In the last row "ab" takes 2 bytes and
  // each of the others 3: four of them make 14, and a fifth would make 17.
  const struct {
    std::u16string name;
    std::string shown;  // on Linux
  } cases[] = {
      {u"TWorkThread", "TWorkThread"},
      {u"a-name-longer-than-fifteen", "a-name-longer-t"},
      {u"ab\u7EBF\u7A0B\u7EBF\u7A0B\u7EBF", "ab\u7EBF\u7A0B\u7EBF\u7A0B"},  // no half character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    auto thread = TThread::CreateStarted<NamedByItsConstructor>(c.name);
    Watchdog guard("WaitFor");
    thread->WaitFor();
    const auto seen = thread->SeenByExecute();
    if (!seen) GTEST_SKIP() << "this system keeps no thread names";
    EXPECT_EQ(*seen, kCutTo15Bytes ? c.shown : rtl::ToUtf8(c.name));
  }
}

TEST(TThreadSleep, NeverPausesLessThanAsked) {
  using Clock = std::chrono::steady_clock;
  for (unsigned ms : {0u, 1u, 1u, 1u, 3u}) {
    const auto start = Clock::now();
    TThread::Sleep(ms);
    // Only the lower bound is checked, as a busy machine may stretch a pause by any amount.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(ms));
  }
}

// The pause ends in a spin to its deadline once the sleep before it is over, however early or
// late the system woke the thread: the shortest of many is still the whole millisecond.
TEST(TThreadSleep, NoneOfManyOneMillisecondPausesIsShort) {
  using Clock = std::chrono::steady_clock;
  auto shortest = Clock::duration::max();
  for (int i = 0; i < 300; ++i) {
    const auto start = Clock::now();
    TThread::Sleep(1);
    // Keeps the minimum, since an average over 300 pauses would hide a single short one.
    shortest = std::min(shortest, Clock::now() - start);
  }
  EXPECT_GE(shortest, std::chrono::milliseconds(1))
      << std::chrono::duration<double, std::micro>(shortest).count() << " us";
}

}  // namespace
