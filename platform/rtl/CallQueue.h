// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

namespace rtl {

// A closure for the UI thread. The rule every caller keeps: a queued closure never outlives what
// it refers to. A form's closures refer to the form, so the form's OnDestroy handler leaves none
// in the queue (it stops and waits for the threads that queue them, and the wait serves the
// queue). Debug builds check it: a call queued from inside a method callback (TMethod) belongs
// to the method's object, and a form asks, once its OnDestroy has run, that none is left.
using TThreadProcedure = std::function<void()>;

// How a window loop asks to be woken when a call is appended to the UI-thread call queue. The
// hook is called by every append, on the appending thread, after the call is in the queue, and
// as every thread ends, for a wait that serves the toolkit; it must only post a wake-up (never
// run the queue itself). Pass nullptr to remove it; after that returns, the old hook is not
// running and will not be called again.
using TWakeMainThread = void (*)();
void SetWakeMainThread(TWakeMainThread hook);

// How a window layer keeps its toolkit answering other processes (an accessibility client, say)
// while the UI thread waits outside its loop in TThread::WaitFor. `serve` delivers the toolkit's
// events but the user's input, blocking until one comes; the wake hook ends it, which every
// append and every thread's end calls. Used only while a TToolkitWaitScope lives: elsewhere the
// wait serves the call queue alone. UI thread only; nullptr removes it.
using TToolkitWait = void (*)();
void SetToolkitWait(TToolkitWait serve);

// While one lives on the UI thread, its waits also serve the toolkit (SetToolkitWait). The window
// layer makes one only where the toolkit's windows can take their events: around a closing
// form's OnDestroy, once the form is hidden and while it is whole.
class TToolkitWaitScope {
 public:
  TToolkitWaitScope();
  ~TToolkitWaitScope();
  TToolkitWaitScope(const TToolkitWaitScope&) = delete;
  TToolkitWaitScope& operator=(const TToolkitWaitScope&) = delete;
};

// Runs, in order, the calls that were queued when it started; returns whether it ran any.
// Called on the UI thread by its message loop; anywhere else it runs nothing and returns false,
// since the calls are the UI thread's to run. An exception thrown by a queued call leaves
// here; the calls after it stay queued and the loop is woken again for them.
bool CheckSynchronize();

namespace detail {

#ifndef NDEBUG
// While one lives on a thread, the calls that thread queues belong to `owner` (nullptr: to
// nobody); the one made before it is back in force when it goes. TMethod makes one per call.
class TCallOwnerScope {
 public:
  explicit TCallOwnerScope(const void* owner);
  ~TCallOwnerScope();
  TCallOwnerScope(const TCallOwnerScope&) = delete;
  TCallOwnerScope& operator=(const TCallOwnerScope&) = delete;

 private:
  const void* FOuter;
};

// Ends the process, saying why, if the queue still holds a call that belongs to `owner`.
void AssertNoCallsFor(const void* owner);
#else
class TCallOwnerScope {
 public:
  explicit TCallOwnerScope(const void*) {}
};
inline void AssertNoCallsFor(const void*) {}
#endif

// What TThread needs of the queue.
//
// Serves the call queue on the UI thread until `done()` is true, blocking (never polling) while
// there is nothing to run. `done` must become true only together with a call to
// WakeQueueWaiters(), or the wait can miss it. Calls queued before `done` became true are run
// before this returns.
void ServeCallQueueUntil(const std::function<bool()>& done);
void WakeQueueWaiters();
// UI thread only: puts `proc` at the head of the queue and wakes the loop for it.
void QueueCallFirst(TThreadProcedure proc);

// Each operating system's own (posix/CallQueue.cpp, win32/CallQueue.cpp): what the UI thread
// sleeps on while it serves the queue outside its window loop. WakeUiThread(), from any thread,
// ends the current SleepUntilWoken() or the next one. On Windows the sleep also delivers the
// messages other threads send to the thread's windows meanwhile, so a sender is not held up for
// as long as the sleep lasts.
void WakeUiThread();
void SleepUntilWoken();

}  // namespace detail

}  // namespace rtl
