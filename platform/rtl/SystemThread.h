// SPDX-License-Identifier: MIT
#pragma once

// The operating-system thread under a TThread. Each OS has its own implementation file
// (posix/Thread.cpp, win32/Thread.cpp); nothing above the run-time layer sees it.

#include <memory>
#include <string_view>

namespace rtl::detail {

class SystemThread {
 public:
  using Entry = void (*)(void* arg);

  // Starts a system thread running entry(arg).
  SystemThread(Entry entry, void* arg);
  ~SystemThread();  // the thread must have been joined or detached
  SystemThread(const SystemThread&) = delete;
  SystemThread& operator=(const SystemThread&) = delete;

  void Join();
  void Detach();

  // The name debuggers and system tools show for the thread; on Linux its first 15 bytes. Best
  // effort: a system that cannot take it keeps the thread unnamed.
  void SetName(std::u16string_view name);

 private:
  struct Handle;
  std::unique_ptr<Handle> FHandle;
};

}  // namespace rtl::detail
