// SPDX-License-Identifier: MIT
#include "rtl/Thread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace rtl {

struct TThread::TState {
  // Held until construction is over; Running once the body has gone into Execute(); Cancelled
  // when destruction began first (or construction failed), and the body then leaves at once.
  enum class TStartGate { Held, Released, Running, Cancelled };

  std::mutex gateMutex;
  std::condition_variable gateChanged;
  TStartGate gate = TStartGate::Held;

  std::atomic<bool> terminated{false};
  std::atomic<bool> freeOnTerminate{false};
  std::atomic<bool> finished{false};
  bool deletingItself = false;  // set by a self-freeing body just before it deletes the object
  std::mutex endMutex;
  std::condition_variable ended;
  std::exception_ptr fatalException;  // written by the body before `finished` is set
};

TThread::TThread(TCreateKey)
    : FState(std::make_unique<TState>()), FImpl(StartSystemThread(*this)) {}

void TThread::operator delete(TThread* thread, std::destroying_delete_t) {
  // The body was released when CreateStarted() returned: it runs, sees Terminated() and ends.
  if (!thread->FState->deletingItself) {
    thread->Terminate();
    thread->WakeBody();
    thread->WaitFor();
  }
  // The block began at the most derived object, which is gone once the destructors have run.
  void* const block = dynamic_cast<void*>(thread);
  thread->~TThread();
  ::operator delete(block);
}

void* TThread::operator new(std::size_t size) {
  return ::operator new(size);
}

void TThread::operator delete(void* block) noexcept {
  ::operator delete(block);
}

TThread::~TThread() {
  if (FState->deletingItself) return;  // the body itself is deleting us, from its own thread
  {
    // Ended already (operator delete waited for it), unless the derived constructor threw: then
    // the body was never released, and it leaves without calling Execute(), so joining suffices.
    std::lock_guard lock(FState->gateMutex);
    if (FState->gate != TState::TStartGate::Running) FState->gate = TState::TStartGate::Cancelled;
  }
  FState->gateChanged.notify_all();
  JoinSystemThread();
}

void TThread::ReleaseBody() {
  std::lock_guard lock(FState->gateMutex);
  FState->gate = TState::TStartGate::Released;
  // Notified under the lock: a body that frees itself may be gone as soon as it is let through.
  FState->gateChanged.notify_all();
}

void TThread::Body(TThread& self) {
  TState& state = *self.FState;
  bool run = false;
  {
    std::unique_lock lock(state.gateMutex);
    state.gateChanged.wait(lock, [&state] { return state.gate != TState::TStartGate::Held; });
    run = state.gate == TState::TStartGate::Released;
    if (run) state.gate = TState::TStartGate::Running;
  }
  if (run) {
    try {
      self.Execute();
    } catch (...) {
      state.fatalException = std::current_exception();
    }
  }

  if (run && self.FreeOnTerminate()) {
    state.finished.store(true);
    state.deletingItself = true;
    self.DetachSystemThread();
    delete &self;
    return;
  }
  {
    std::lock_guard lock(state.endMutex);
    state.finished.store(true);
  }
  state.ended.notify_all();
  // A UI thread in WaitFor() sleeps on the call queue, not on `ended`.
  detail::WakeQueueWaiters();
}

void TThread::Terminate() {
  FState->terminated.store(true);
}
bool TThread::Terminated() const {
  return FState->terminated.load();
}

bool TThread::FreeOnTerminate() const {
  return FState->freeOnTerminate.load();
}
void TThread::SetFreeOnTerminate(bool value) {
  FState->freeOnTerminate.store(value);
}

bool TThread::Finished() const {
  return FState->finished.load();
}

void TThread::WaitFor() {
  if (IsMainThread()) {
    ServeCallQueueUntilFinished();
    return;
  }
  std::unique_lock lock(FState->endMutex);
  FState->ended.wait(lock, [this] { return Finished(); });
}

void TThread::ServeCallQueueUntilFinished() {
  // A call that throws must not end the wait: the body may be blocked in Synchronize behind it.
  std::vector<std::exception_ptr> failures;
  for (;;) {
    try {
      detail::ServeCallQueueUntil([this] { return Finished(); });
      break;
    } catch (...) {
      failures.push_back(std::current_exception());
    }
  }
  // Back to the head of the queue, first failure first, for the window loop to throw.
  for (auto failure = failures.rbegin(); failure != failures.rend(); ++failure) {
    detail::QueueCallFirst([error = *failure] { std::rethrow_exception(error); });
  }
}

std::exception_ptr TThread::FatalException() const {
  return Finished() ? FState->fatalException : nullptr;
}

}  // namespace rtl
