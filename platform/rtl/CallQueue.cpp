#include "rtl/CallQueue.h"

#include "rtl/CallQueueInternal.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "rtl/OsThread.h"

namespace rtl {
namespace {

// A caller of Synchronize waits on this, on its own stack, until the UI thread has run its call.
struct SyncWait {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  std::exception_ptr error;
};

struct Call {
  TThreadProcedure proc;
  SyncWait* sync = nullptr;  // null for a queued call, which nobody waits for
};

class CallQueue {
 public:
  static CallQueue& Instance() {
    // Never destroyed: a worker may still append while static destructors run at exit.
    static CallQueue* const queue = new CallQueue;
    return *queue;
  }

  void SetWakeHook(TWakeMainThread hook) {
    std::lock_guard hookLock(FHookMutex);
    FWakeHook = hook;
    if (FWakeHook && !Empty()) FWakeHook();
  }

  void Append(Call call) {
    {
      std::lock_guard lock(FMutex);
      FCalls.push_back(std::move(call));
    }
    FUiWake.Signal();
    // Raised after the queue's lock is released: a loop that wakes at once must not find it
    // still held. The hook's own lock keeps SetWakeHook(nullptr) from returning mid-call.
    CallWakeHook();
  }

  bool RunPending() {
    std::size_t pending = 0;
    {
      std::lock_guard lock(FMutex);
      pending = FCalls.size();
    }
    // Only what was there at the start, so a busy worker cannot keep the loop from its events.
    // A call that serves the queue itself (a nested WaitFor) may take some of them first.
    std::size_t ran = 0;
    for (; ran < pending; ++ran) {
      std::optional<Call> call = PopFront();
      if (!call) break;
      if (call->sync) {
        RunSynchronized(*call);
      } else {
        RunQueued(*call);
      }
    }
    return ran > 0;
  }

  void ServeUntil(const std::function<bool()>& done) {
    for (;;) {
      // Looked at before running, so what was queued before `done` held still runs.
      const bool finished = done();
      const bool ran = RunPending();
      if (finished) return;
      // A signal given since the last wait ends this one at once: nothing is missed between
      // looking and sleeping.
      if (!ran) FUiWake.Wait();
    }
  }

  void WakeWaiters() { FUiWake.Signal(); }

  void PushFront(Call call) {
    {
      std::lock_guard lock(FMutex);
      FCalls.push_front(std::move(call));
    }
    FUiWake.Signal();
    CallWakeHook();
  }

 private:
  bool Empty() {
    std::lock_guard lock(FMutex);
    return FCalls.empty();
  }

  void CallWakeHook() {
    std::lock_guard hookLock(FHookMutex);
    if (FWakeHook) FWakeHook();
  }

  std::optional<Call> PopFront() {
    std::lock_guard lock(FMutex);
    if (FCalls.empty()) return std::nullopt;
    Call call = std::move(FCalls.front());
    FCalls.pop_front();
    return call;
  }

  void RunQueued(Call& call) {
    try {
      call.proc();
    } catch (...) {
      // The calls behind this one must still run: ask the loop to come back for them.
      if (!Empty()) CallWakeHook();
      throw;
    }
  }

  static void RunSynchronized(Call& call) {
    std::exception_ptr error;
    try {
      call.proc();
    } catch (...) {
      error = std::current_exception();
    }
    SyncWait& sync = *call.sync;
    std::lock_guard lock(sync.mutex);
    // Moved, not copied: the caller becomes the exception's only owner, so it is freed on the
    // caller's side, after the caller has looked at it.
    sync.error = std::move(error);
    sync.done = true;
    // Notified under the lock: once the waiter sees `done` it destroys `sync`.
    sync.done_cv.notify_one();
  }

  std::mutex FMutex;
  os::UiWake FUiWake;  // only the UI thread waits, in ServeUntil
  std::deque<Call> FCalls;
  std::mutex FHookMutex;
  TWakeMainThread FWakeHook = nullptr;
};

}  // namespace

void SetWakeMainThread(TWakeMainThread hook) {
  CallQueue::Instance().SetWakeHook(hook);
}

bool CheckSynchronize() {
  return CallQueue::Instance().RunPending();
}

bool IsMainThread() {
  return os::IsInitialThread();
}

namespace detail {

void ServeCallQueueUntil(const std::function<bool()>& done) {
  CallQueue::Instance().ServeUntil(done);
}

void WakeQueueWaiters() {
  CallQueue::Instance().WakeWaiters();
}

void QueueCall(TThreadProcedure proc) {
  if (IsMainThread()) {
    proc();
    return;
  }
  CallQueue::Instance().Append(Call{std::move(proc), nullptr});
}

void QueueCallFirst(TThreadProcedure proc) {
  CallQueue::Instance().PushFront(Call{std::move(proc), nullptr});
}

void SynchronizeCall(TThreadProcedure proc) {
  if (IsMainThread()) {
    proc();
    return;
  }
  SyncWait sync;
  CallQueue::Instance().Append(Call{std::move(proc), &sync});
  std::unique_lock lock(sync.mutex);
  sync.done_cv.wait(lock, [&] { return sync.done; });
  if (sync.error) std::rethrow_exception(sync.error);
}

}  // namespace detail
}  // namespace rtl
