// SPDX-License-Identifier: MIT
#pragma once

// How long before a short pause's deadline a thread stops sleeping and spins on the clock.
//
// The system wakes a sleeping thread some microseconds after the time it asked for, and by how
// much depends on the machine. A pause that sleeps to its deadline less a tail, then spins to
// the deadline, ends on time as long as the wake-up is no later than the tail; every
// microsecond of tail the wake-up does not use is spent spinning. So the tail follows the
// wake-ups this thread has just had: it grows while they overshoot the deadline by more than
// the budget and shrinks while they do not, and settles at the least spin that keeps the mean
// overshoot within the budget. One per thread; the operating-system halves measure, this
// decides.

#include <algorithm>
#include <cstdint>

namespace rtl::detail {

class TSpinTail {
 public:
  // The mean overshoot a pause may keep. A 1 ms pause may run 1 % long; most of that is left to
  // the wake-ups no spin can save, a thread the scheduler keeps off the processor for longer.
  static constexpr std::int64_t kBudgetNs = 2'000;
  // An overshoot counts at most this much, about the spread of the timer's own lateness: a
  // thread the scheduler held off for longer says nothing about the timer, and chasing it
  // would lengthen the spin of every pause after it.
  static constexpr std::int64_t kCountedOvershootNs = 20'000;
  // The tail never grows past this. While the wake-ups stay later than the tail, a long tail
  // costs nothing: there is nothing left to spin.
  static constexpr std::int64_t kMaxNs = 100'000;
  static constexpr std::int64_t kStartNs = 20'000;

  std::int64_t Ns() const { return FTailNs; }

  // `latenessNs`: how long after the end of its sleep the thread ran again.
  void Observe(std::int64_t latenessNs) {
    const std::int64_t overshoot =
        std::clamp<std::int64_t>(latenessNs - FTailNs, 0, kCountedOvershootNs);
    // An eighth of the error per pause: a few dozen pauses to follow a change of machine, and
    // little jitter from one wake-up to the next.
    FTailNs = std::clamp<std::int64_t>(FTailNs + (overshoot - kBudgetNs) / 8, 0, kMaxNs);
  }

 private:
  std::int64_t FTailNs = kStartNs;
};

}  // namespace rtl::detail
