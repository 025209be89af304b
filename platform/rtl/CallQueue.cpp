// SPDX-License-Identifier: MIT
#include "rtl/CallQueue.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "rtl/Thread.h"

namespace rtl {
namespace {

// A caller of Synchronize waits on this, on its own stack, until the UI thread has run its call.
struct TSyncWait {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  std::exception_ptr error;
};

#ifndef NDEBUG
// Debug builds: how many calls each owner has in the queue (see TCallOwnerScope).
class TOwnerCounts {
 public:
  static TOwnerCounts& Instance() {
    static TOwnerCounts* const counts = new TOwnerCounts;  // never destroyed, as the queue
    return *counts;
  }
  void Add(const void* owner) {
    std::lock_guard lock(FMutex);
    ++FCounts[owner];
  }
  void Remove(const void* owner) {
    std::lock_guard lock(FMutex);
    if (--FCounts[owner] == 0) FCounts.erase(owner);
  }
  std::size_t Of(const void* owner) {
    std::lock_guard lock(FMutex);
    const auto found = FCounts.find(owner);
    return found == FCounts.end() ? 0 : found->second;
  }

 private:
  std::mutex FMutex;
  std::unordered_map<const void*, std::size_t> FCounts;
};

thread_local const void* tCallOwner = nullptr;

// Counted for its owner from when it is made until it has run and gone.
class TCallOwner {
 public:
  TCallOwner() : FOwner(tCallOwner) {
    if (FOwner) TOwnerCounts::Instance().Add(FOwner);
  }
  ~TCallOwner() {
    if (FOwner) TOwnerCounts::Instance().Remove(FOwner);
  }
  TCallOwner(const TCallOwner&) = delete;
  TCallOwner& operator=(const TCallOwner&) = delete;

 private:
  const void* const FOwner;
};
#else
struct TCallOwner {};
#endif

// One entry of the queue, the one allocation the queue itself makes per append (a closure too
// large for std::function's own buffer brings one more): the closure sits in it, and it links
// itself into the queue.
struct TCall {
  TCall(TThreadProcedure procedure, TSyncWait* waiter) : proc(std::move(procedure)), sync(waiter) {}

  TThreadProcedure proc;
  TSyncWait* sync;  // null for a queued call, which nobody waits for
  TCall* next = nullptr;
  [[no_unique_address]] TCallOwner owner;
};

// Counts a ServeUntil call for as long as it runs, however it leaves.
class TServingCount {
 public:
  explicit TServingCount(std::atomic<int>& servers) : FServers(servers) { FServers.fetch_add(1); }
  ~TServingCount() { FServers.fetch_sub(1); }
  TServingCount(const TServingCount&) = delete;
  TServingCount& operator=(const TServingCount&) = delete;

 private:
  std::atomic<int>& FServers;
};

// Appending threads push onto a lock-free list with a compare-and-swap; the UI thread takes the
// whole list at once and keeps the calls in order in a list of its own. The order of the
// successful swaps is the order of the queue, across every appending thread.
class TCallQueue {
 public:
  static TCallQueue& Instance() {
    // Never destroyed: a worker may still append while static destructors run at exit.
    static TCallQueue* const queue = new TCallQueue;
    return *queue;
  }

  void SetWakeHook(TWakeMainThread hook) {
    FWakeHook.store(hook);
    if (!hook) {
      // A hook call that began before the store may still be running: wait until none is.
      for (int running = FHookCalls.load(); running != 0; running = FHookCalls.load())
        FHookCalls.wait(running);
      return;
    }
    if (HasCalls()) CallWakeHook();
  }

  void Append(std::unique_ptr<TCall> owned) {
    TCall* call = owned.release();
    call->next = FIncoming.load(std::memory_order_relaxed);
    while (!FIncoming.compare_exchange_weak(call->next, call)) {
    }
    // Only a UI thread that serves the queue outside its loop (WaitFor) sleeps on this; when
    // none does, the serving count was raised after the exchange above and the server will find
    // the call when it looks.
    if (FServers.load() > 0) detail::WakeUiThread();
    CallWakeHook();
  }

  // UI thread only.
  bool RunPending() {
    TakeIncoming();
    // Only what was there at the start, so a busy worker cannot keep the loop from its events.
    // A call that serves the queue itself (a nested WaitFor) may take some of them first.
    const std::size_t pending = FReadyCount;
    std::size_t ran = 0;
    for (; ran < pending; ++ran) {
      std::unique_ptr<TCall> call = PopReady();
      if (!call) break;
      if (call->sync) {
        RunSynchronized(*call);
      } else {
        RunQueued(*call);
      }
    }
    return ran > 0;
  }

  // UI thread only.
  void ServeUntil(const std::function<bool()>& done) {
    const TServingCount serving(FServers);
    for (;;) {
      // Looked at before running, so what was queued before `done` held still runs.
      const bool finished = done();
      const bool ran = RunPending();
      if (finished) return;
      // A signal given since the last wait ends this one at once: nothing is missed between
      // looking and sleeping. The toolkit's wait is ended by the wake hook, whose post is
      // waiting for it if it came first.
      if (!ran) Sleep();
    }
  }

  void WakeWaiters() {
    detail::WakeUiThread();
    CallWakeHook();
  }

  // UI thread only, as the waits that use them.
  void SetToolkitWait(TToolkitWait serve) { FToolkitWait = serve; }
  void EnterToolkitScope() { ++FToolkitScopes; }
  void LeaveToolkitScope() { --FToolkitScopes; }

  // UI thread only: ahead of every call queued so far. The loop is woken to come for it.
  void PushFront(std::unique_ptr<TCall> owned) {
    TCall* call = owned.release();
    call->next = FReadyHead;
    FReadyHead = call;
    if (!FReadyTail) FReadyTail = call;
    ++FReadyCount;
    CallWakeHook();
  }

 private:
  void Sleep() {
    if (FToolkitWait && FToolkitScopes > 0) {
      FToolkitWait();
    } else {
      detail::SleepUntilWoken();
    }
  }

  bool HasCalls() const {
    return FIncoming.load() != nullptr || (IsMainThread() && FReadyHead != nullptr);
  }

  void CallWakeHook() {
    // Counted, not locked: hooks on several threads run side by side, and removing the hook
    // waits only for those already running.
    FHookCalls.fetch_add(1);
    if (TWakeMainThread hook = FWakeHook.load()) hook();
    if (FHookCalls.fetch_sub(1) == 1) FHookCalls.notify_all();
  }

  // The incoming list is newest first: reversed, it goes behind what is already ready.
  void TakeIncoming() {
    TCall* newest = FIncoming.exchange(nullptr);
    if (!newest) return;
    TCall* oldest = nullptr;
    std::size_t count = 0;
    for (TCall* call = newest; call;) {
      TCall* older = call->next;
      call->next = oldest;
      oldest = call;
      call = older;
      ++count;
    }
    if (FReadyTail) {
      FReadyTail->next = oldest;
    } else {
      FReadyHead = oldest;
    }
    FReadyTail = newest;
    FReadyCount += count;
  }

  std::unique_ptr<TCall> PopReady() {
    if (!FReadyHead) return nullptr;
    std::unique_ptr<TCall> call(FReadyHead);
    FReadyHead = call->next;
    if (!FReadyHead) FReadyTail = nullptr;
    --FReadyCount;
    return call;
  }

  void RunQueued(TCall& call) {
    try {
      call.proc();
    } catch (...) {
      // The calls behind this one must still run: ask the loop to come back for them.
      if (HasCalls()) CallWakeHook();
      throw;
    }
  }

  static void RunSynchronized(TCall& call) {
    std::exception_ptr error;
    try {
      call.proc();
      // Gone before the caller goes on: what the closure holds is freed while the caller waits.
      call.proc = nullptr;
    } catch (...) {
      call.proc = nullptr;
      error = std::current_exception();
    }
    TSyncWait& sync = *call.sync;
    std::lock_guard lock(sync.mutex);
    // Moved, not copied: the caller becomes the exception's only owner, so it is freed on the
    // caller's side, after the caller has looked at it.
    sync.error = std::move(error);
    sync.done = true;
    // Notified under the lock: once the waiter sees `done` it destroys `sync`.
    sync.done_cv.notify_one();
  }

  std::atomic<TCall*> FIncoming{nullptr};
  std::atomic<TWakeMainThread> FWakeHook{nullptr};
  std::atomic<int> FHookCalls{0};  // hook calls running now
  std::atomic<int> FServers{0};    // ServeUntil calls running now (nested ones count too)
  // The UI thread's own, in order.
  TCall* FReadyHead = nullptr;
  TCall* FReadyTail = nullptr;
  std::size_t FReadyCount = 0;
  TToolkitWait FToolkitWait = nullptr;
  int FToolkitScopes = 0;
};

}  // namespace

void SetWakeMainThread(TWakeMainThread hook) {
  TCallQueue::Instance().SetWakeHook(hook);
}

void SetToolkitWait(TToolkitWait serve) {
  TCallQueue::Instance().SetToolkitWait(serve);
}

TToolkitWaitScope::TToolkitWaitScope() {
  TCallQueue::Instance().EnterToolkitScope();
}

TToolkitWaitScope::~TToolkitWaitScope() {
  TCallQueue::Instance().LeaveToolkitScope();
}

bool CheckSynchronize() {
  // The calls are the UI thread's to run; anywhere else there is nothing to do.
  if (!IsMainThread()) return false;
  return TCallQueue::Instance().RunPending();
}

namespace detail {

void ServeCallQueueUntil(const std::function<bool()>& done) {
  TCallQueue::Instance().ServeUntil(done);
}

void WakeQueueWaiters() {
  TCallQueue::Instance().WakeWaiters();
}

#ifndef NDEBUG
TCallOwnerScope::TCallOwnerScope(const void* owner) : FOuter(std::exchange(tCallOwner, owner)) {}

TCallOwnerScope::~TCallOwnerScope() {
  tCallOwner = FOuter;
}

void AssertNoCallsFor(const void* owner) {
  const std::size_t left = TOwnerCounts::Instance().Of(owner);
  if (left == 0) return;
  std::fprintf(stderr,
               "%zu call(s) queued for the object at %p are still in the UI-thread call queue "
               "after it was destroyed\n",
               left, owner);
  std::abort();
}
#endif

void QueueCallFirst(TThreadProcedure proc) {
  TCallQueue::Instance().PushFront(std::make_unique<TCall>(std::move(proc), nullptr));
}

}  // namespace detail

// The queue's two doors. On the UI thread there is nobody to hand the call to: it runs at once.
void TThread::Queue(std::nullptr_t, TThreadProcedure proc) {
  if (IsMainThread()) {
    proc();
    return;
  }
  TCallQueue::Instance().Append(std::make_unique<TCall>(std::move(proc), nullptr));
}

void TThread::Synchronize(std::nullptr_t, TThreadProcedure proc) {
  if (IsMainThread()) {
    proc();
    return;
  }
  TSyncWait sync;
  TCallQueue::Instance().Append(std::make_unique<TCall>(std::move(proc), &sync));
  std::unique_lock lock(sync.mutex);
  sync.done_cv.wait(lock, [&] { return sync.done; });
  if (sync.error) std::rethrow_exception(sync.error);
}

}  // namespace rtl
