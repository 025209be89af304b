#pragma once

#include <memory>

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

 private:
  struct Handle;
  std::unique_ptr<Handle> FHandle;
};

// Pauses the calling thread for at least `milliseconds`, and as little longer as the OS allows.
void SleepAtLeast(unsigned milliseconds);

bool IsInitialThread();

}  // namespace rtl::os
