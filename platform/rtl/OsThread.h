#pragma once

#include <memory>
#include <string_view>

// The operating-system half of TThread. Each OS has its own implementation file
// (posix/OsThread.cpp, win32/OsThread.cpp); nothing above the run-time layer sees it.

namespace rtl::os {

class NativeThread {
 public:
  using Entry = void (*)(void* arg);

  // Starts a system thread running entry(arg).
  NativeThread(Entry entry, void* arg);
  ~NativeThread();  // the thread must have been joined or detached
  NativeThread(const NativeThread&) = delete;
  NativeThread& operator=(const NativeThread&) = delete;

  void Join();
  void Detach();

  // The name debuggers and system tools show for the thread; on Linux its first 15 bytes. Best
  // effort: a system that cannot take it keeps the thread unnamed.
  void SetName(std::u16string_view name);

 private:
  struct Handle;
  std::unique_ptr<Handle> FHandle;
};

// What the UI thread sleeps on while it serves the call queue outside its message loop (in
// WaitFor). Signal(), from any thread, ends the current Wait() or the next one. On Windows the
// wait also delivers the messages other threads send to the thread's windows meanwhile, so a
// sender is not held up for as long as the wait lasts.
class UiWake {
 public:
  UiWake();
  ~UiWake();
  UiWake(const UiWake&) = delete;
  UiWake& operator=(const UiWake&) = delete;

  void Signal();
  void Wait();

 private:
  struct Handle;
  std::unique_ptr<Handle> FHandle;
};

// Pauses the calling thread for at least `milliseconds`, and as little longer as the OS allows:
// it sleeps through most of the pause and spins on the clock for the last few microseconds.
void SleepAtLeast(unsigned milliseconds);

bool IsInitialThread();

}  // namespace rtl::os
