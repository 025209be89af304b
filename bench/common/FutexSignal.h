// SPDX-License-Identifier: MIT
#pragma once

// The least one thread can wake another with on Linux: a word it bumps and a FUTEX_WAKE, the
// other blocked in FUTEX_WAIT on it. The floor under every hand-off the benchmarks measure.
// Made with TSharing::AcrossProcesses in memory both processes map, it wakes another process's
// thread: the kernel then finds the word by its page, not by the address space.

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace bench {

enum class TSharing { WithinProcess, AcrossProcesses };

class TFutexSignal {
 public:
  TFutexSignal() = default;
  explicit TFutexSignal(TSharing sharing)
      : FPrivateFlag(sharing == TSharing::WithinProcess ? FUTEX_PRIVATE_FLAG : 0) {}

  // Whatever was written before this is seen by the waiter once Await returns.
  void Raise() {
    FWord.fetch_add(1, std::memory_order_release);
    Futex(FUTEX_WAKE, 1);
  }
  // Blocks until a Raise after the last Await (or one before it, if not yet seen).
  void Await() {
    unsigned now = FWord.load(std::memory_order_acquire);
    while (now == FSeen) {
      Futex(FUTEX_WAIT, FSeen);
      now = FWord.load(std::memory_order_acquire);
    }
    FSeen = now;
  }

 private:
  long Futex(int op, unsigned value) {
    return syscall(SYS_futex, reinterpret_cast<unsigned*>(&FWord), op | FPrivateFlag, value,
                   nullptr, nullptr, 0);
  }
  int FPrivateFlag = FUTEX_PRIVATE_FLAG;
  std::atomic<unsigned> FWord{0};
  unsigned FSeen = 0;  // the waiter's own
};

}  // namespace bench
