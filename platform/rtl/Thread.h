// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "rtl/CallQueue.h"
#include "rtl/SystemThread.h"
#include "rtl/UnicodeString.h"

namespace rtl {

// True on the process's initial thread, which is the UI thread.
bool IsMainThread();

// A system thread that runs Execute() of a derived class.
//
// The system thread exists from construction on, but Execute() begins only once the whole
// object, the most derived class included, is built: C++ constructs bases first, so a thread
// started by this constructor could otherwise run before the derived members it uses exist.
// CreateStarted() builds the object and then releases the body, and is the only way to make one.
class TThread {
 protected:
  // Only TThread can make a key, so only CreateStarted() can construct a thread.
  class TCreateKey {
    friend class TThread;
    TCreateKey() = default;
  };

 public:
  template <class T, class... Args>
  static std::unique_ptr<T> CreateStarted(Args&&... args) {
    static_assert(std::is_base_of_v<TThread, T>);
    auto thread = std::make_unique<T>(TCreateKey{}, std::forward<Args>(args)...);
    thread->ReleaseBody();
    return thread;
  }

  // Asks the thread to stop, then waits for it. By the time this runs the derived part of the
  // object is gone, so a derived class stops its body in its own destructor (Terminate, wake
  // what Execute() waits on, WaitFor) whenever Execute() may be running or about to: nothing
  // here can keep a body from entering Execute() while that destructor runs. What this one
  // adds: a body still held at the start gate (its object failed to build, or destruction began
  // first) never enters Execute(), and a body that only looks at Terminated() is stopped.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Sets Terminated(); the body decides when to look at it.
  void Terminate() { FTerminated.store(true); }
  bool Terminated() const { return FTerminated.load(); }

  // When true, the object deletes itself as its body ends: its owner must have let go of it
  // (unique_ptr::release) and must not wait for it. False unless set.
  bool FreeOnTerminate() const { return FFreeOnTerminate.load(); }
  void SetFreeOnTerminate(bool value) { FFreeOnTerminate.store(value); }

  bool Finished() const { return FFinished.load(); }

  // Names the system thread for debuggers and system tools (Linux shows its first 15 bytes);
  // nothing else reads it. Call it while the object lives, from its constructor on.
  void NameThread(const UnicodeString& name) { FThread.SetName(name); }

  // Blocks until the body has returned. On the UI thread it keeps running the UI-thread call
  // queue meanwhile, so a body that is itself waiting in Synchronize() can finish (and, on
  // Windows, delivers what other threads send to the thread's windows). Calls queued before the
  // body ended have run when it returns.
  //
  // A queued call that throws there neither ends the wait nor leaves WaitFor() (nor, through it,
  // the destructor): what it threw goes back to the head of the queue, and the window loop's next
  // CheckSynchronize() throws it, as if the loop had run that call itself. The calls behind it
  // have run by then.
  void WaitFor();

  // What escaped Execute(), if anything; the thread ended quietly because of it. Read it after
  // WaitFor().
  std::exception_ptr FatalException() const;

  // Pauses the calling thread for at least `milliseconds`, and as little longer as the system
  // allows: it sleeps through most of the pause and spins on the clock for the last few
  // microseconds.
  static void Sleep(unsigned milliseconds);

  // Run `proc` on the UI thread. Queue() appends it to the UI-thread call queue and returns at
  // once; Synchronize() appends it and waits until the UI thread has run it, re-throwing what it
  // threw. Both go through the same first-in, first-out queue. On the UI thread itself both run
  // `proc` at once. The owner-less form (nullptr) is the only one this program needs; `proc` must
  // not outlive what it refers to (see CallQueue.h, and how debug builds check it).
  static void Queue(std::nullptr_t, TThreadProcedure proc);
  static void Synchronize(std::nullptr_t, TThreadProcedure proc);

 protected:
  explicit TThread(TCreateKey);
  virtual void Execute() = 0;

 private:
  // Held until construction is over; Running once the body has gone into Execute(); Cancelled
  // when destruction began first (or construction failed), and the body then leaves at once.
  enum class TStartGate { Held, Released, Running, Cancelled };

  static void Body(void* raw);
  void ReleaseBody();
  void ServeCallQueueUntilFinished();

  std::mutex FGateMutex;
  std::condition_variable FGateChanged;
  TStartGate FGate = TStartGate::Held;

  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFreeOnTerminate{false};
  std::atomic<bool> FFinished{false};
  bool FDeletingItself = false;  // set by a self-freeing body just before it deletes the object
  std::mutex FEndMutex;
  std::condition_variable FEnded;
  std::exception_ptr FFatalException;  // written by the body before FFinished is set

  detail::SystemThread FThread;  // last, so the body starts only once every member above exists
};

}  // namespace rtl
