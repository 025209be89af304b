// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "rtl/CallQueue.h"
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
//
// Deleting one stops its body before any destructor runs (see operator delete below), so a body
// never outlives the members of the derived class it uses.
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
    // The operator new below takes no alignment.
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    auto thread = std::make_unique<T>(TCreateKey{}, std::forward<Args>(args)...);
    thread->ReleaseBody();
    return thread;
  }

  // Deleting a thread, of whatever class, first stops its body while the whole object still
  // exists: Terminate(), WakeBody(), WaitFor(); only then do the destructors run, most derived
  // first. So no destructor has to stop the body, and none can run while it still runs. A body
  // that deletes itself (FreeOnTerminate) has ended already.
  void operator delete(TThread* thread, std::destroying_delete_t);
  // The global allocation, declared here so that the delete above has its pair; the plain
  // delete frees an object whose constructor threw (there is no whole object to stop then).
  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;

  // By now the body has ended, unless the object failed to build: then its body, still held at
  // the start gate, never enters Execute().
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Sets Terminated(); the body decides when to look at it.
  void Terminate();
  bool Terminated() const;

  // When true, the object deletes itself as its body ends: its owner must have let go of it
  // (unique_ptr::release) and must not wait for it. False unless set.
  bool FreeOnTerminate() const;
  void SetFreeOnTerminate(bool value);

  bool Finished() const;

  // Names the system thread for debuggers and system tools (Linux shows its first 15 bytes);
  // nothing else reads it. Call it while the object lives, from its constructor on.
  void NameThread(const UnicodeString& name);

  // Blocks until the body has returned. On the UI thread it keeps running the UI-thread call
  // queue meanwhile, so a body that is itself waiting in Synchronize() can finish (and, on
  // Windows, delivers what other threads send to the thread's windows). Calls queued before the
  // body ended have run when it returns.
  //
  // A queued call that throws there neither ends the wait nor leaves WaitFor() (nor, through it,
  // the deletion): what it threw goes back to the head of the queue, and the window loop's next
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

  // Called once the thread is being deleted and Terminated() is set, on the deleting thread:
  // wake whatever Execute() sleeps on, so that it looks at Terminated(). A body that only looks
  // at Terminated() between short pauses needs nothing here.
  virtual void WakeBody() {}

 private:
  // What the body and its owner share: the start gate, the end, what escaped Execute()
  // (Thread.cpp).
  struct TState;
  // The system thread, each operating system's own (posix/Thread.cpp, win32/Thread.cpp).
  struct Impl;
  // Defined beside Impl, so that ~TThread, which cannot see Impl, can still free it.
  struct TImplDelete {
    void operator()(Impl* impl) const noexcept;
  };

  // What the system thread runs.
  static void Body(TThread& self);
  void ReleaseBody();
  void ServeCallQueueUntilFinished();

  // The operating-system half's.
  static std::unique_ptr<Impl, TImplDelete> StartSystemThread(TThread& self);
  void JoinSystemThread();
  void DetachSystemThread();

  std::unique_ptr<TState> FState;
  std::unique_ptr<Impl, TImplDelete> FImpl;  // last: the body starts once FState exists
};

}  // namespace rtl
