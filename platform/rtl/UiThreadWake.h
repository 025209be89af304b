// SPDX-License-Identifier: MIT
#pragma once

// What the UI thread sleeps on while it serves the call queue outside its message loop (in
// TThread::WaitFor). Signal(), from any thread, ends the current Wait() or the next one. On
// Windows the wait also delivers the messages other threads send to the thread's windows
// meanwhile, so a sender is not held up for as long as the wait lasts.

#include <memory>

namespace rtl::detail {

class UiThreadWake {
 public:
  UiThreadWake();
  ~UiThreadWake();
  UiThreadWake(const UiThreadWake&) = delete;
  UiThreadWake& operator=(const UiThreadWake&) = delete;

  void Signal();
  void Wait();

 private:
  struct Handle;
  std::unique_ptr<Handle> FHandle;
};

}  // namespace rtl::detail
