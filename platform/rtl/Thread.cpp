// SPDX-License-Identifier: MIT
#include "rtl/Thread.h"

#include "rtl/CallQueueInternal.h"

#include <vector>

namespace rtl {

TThread::TThread(TCreateKey) : FThread(&TThread::Body, this) {}

TThread::~TThread() {
  if (FDeletingItself) return;  // the body itself is deleting us, from its own thread
  {
    // Not yet in Execute() (or never released, because the derived constructor threw): the
    // derived part is gone, so the body leaves without calling it.
    std::lock_guard lock(FGateMutex);
    if (FGate != TStartGate::Running) FGate = TStartGate::Cancelled;
  }
  FGateChanged.notify_all();
  Terminate();
  WaitFor();
  FThread.Join();
}

void TThread::ReleaseBody() {
  std::lock_guard lock(FGateMutex);
  FGate = TStartGate::Released;
  // Notified under the lock: a body that frees itself may be gone as soon as it is let through.
  FGateChanged.notify_all();
}

void TThread::Body(void* raw) {
  auto* self = static_cast<TThread*>(raw);
  bool run = false;
  {
    std::unique_lock lock(self->FGateMutex);
    self->FGateChanged.wait(lock, [self] { return self->FGate != TStartGate::Held; });
    run = self->FGate == TStartGate::Released;
    if (run) self->FGate = TStartGate::Running;
  }
  if (run) {
    try {
      self->Execute();
    } catch (...) {
      self->FFatalException = std::current_exception();
    }
  }

  if (run && self->FreeOnTerminate()) {
    self->FFinished.store(true);
    self->FDeletingItself = true;
    self->FThread.Detach();
    delete self;
    return;
  }
  {
    std::lock_guard lock(self->FEndMutex);
    self->FFinished.store(true);
  }
  self->FEnded.notify_all();
  // A UI thread in WaitFor() sleeps on the call queue, not on FEnded.
  detail::WakeQueueWaiters();
}

void TThread::WaitFor() {
  if (IsMainThread()) {
    ServeCallQueueUntilFinished();
    return;
  }
  std::unique_lock lock(FEndMutex);
  FEnded.wait(lock, [this] { return Finished(); });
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
  return Finished() ? FFatalException : nullptr;
}

}  // namespace rtl
