// SPDX-License-Identifier: MIT
#pragma once

// What a thread's short pauses learn from their own wake-ups: how long before the deadline to
// stop sleeping and spin, and, where a system offers two ways of sleeping, which to use. One of
// each per thread; the operating-system halves measure, these decide.
//
// The spin tail.
// The system wakes a sleeping thread some microseconds after the time it asked for, and by how
// much depends on the machine. A pause that sleeps to its deadline less a tail, then spins to
// the deadline, ends on time as long as the wake-up is no later than the tail; every
// microsecond of tail the wake-up does not use is spent spinning. So the tail follows the
// wake-ups this thread has just had: it grows while they overshoot the deadline by more than
// the budget and shrinks while they do not, and settles at the least spin that keeps the mean
// overshoot within the budget.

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

// Which of two ways of sleeping wakes the thread less late: a high-resolution timer or a
// relative delay, as the system has them. Which wins depends on the system, and a single pause
// can be held off by the scheduler for far longer than either is ever late, so no pause decides
// alone: each way is judged by the median of its latest few wake-ups, the first few pauses try
// both in turn, and then the way not chosen is tried again now and then, so a choice made while
// the machine was loaded is undone soon after the load ends. A switch takes a clear margin, so
// two ways about as good do not take turns.
class TSleepChoice {
 public:
  enum class TWay { Timer, Delay };

  // Wake-ups judged per way: one held off among them is outvoted.
  static constexpr int kKept = 3;
  // One pause in this many tries the way not chosen: a dearer wake-up, paid so rarely that
  // it costs a pause well under 1 %, and a loaded spell's choice lasts past it a few of these.
  static constexpr int kRetryEvery = 32;
  // About the spread of one way's own lateness from one wake-up to the next.
  static constexpr std::int64_t kMarginNs = 20'000;

  // The first pauses, both ways in turn, until each has its wake-ups to judge.
  static constexpr std::uint64_t kTrialPauses = std::uint64_t{2} * kKept;

  TWay Next() const {
    const std::uint64_t pause = Pauses();
    if (pause < kTrialPauses) return pause % 2 == 0 ? TWay::Timer : TWay::Delay;
    return pause == FRetryAt ? Other(FChosen) : FChosen;
  }

  // `latenessNs`: how long after the end of its sleep the thread ran again, sleeping `way`.
  void Observe(TWay way, std::int64_t latenessNs) {
    if (Pauses() == FRetryAt) {
      FRetryGap = std::min(2 * FRetryGap, std::uint64_t{kRetryEvery});
      FRetryAt += FRetryGap;
    }
    auto& written = FWritten[Index(way)];
    FLateness[Index(way)][written++ % kKept] = latenessNs;
    const std::uint64_t pauses = Pauses();
    if (pauses < kTrialPauses) return;
    if (Median(Other(FChosen)) + kMarginNs < Median(FChosen)) {
      FChosen = Other(FChosen);
      // After the trials, a change of mind is most often a short stall of the way left: it is
      // tried again soon, then less and less often, so a stall costs a few pauses, not a
      // few dozen.
      if (pauses > kTrialPauses) {
        FRetryGap = 2;
        FRetryAt = pauses + FRetryGap;
      }
    }
  }

  TWay Chosen() const { return FChosen; }

 private:
  static int Index(TWay way) { return way == TWay::Timer ? 0 : 1; }
  static TWay Other(TWay way) { return way == TWay::Timer ? TWay::Delay : TWay::Timer; }
  std::uint64_t Pauses() const { return FWritten[0] + FWritten[1]; }

  std::int64_t Median(TWay way) const {
    static_assert(kKept == 3, "the median of three, taken without sorting");
    const std::int64_t* kept = FLateness[Index(way)];
    return std::max(std::min(kept[0], kept[1]), std::min(std::max(kept[0], kept[1]), kept[2]));
  }

  std::int64_t FLateness[2][kKept] = {};
  std::uint64_t FWritten[2] = {};  // wake-ups seen each way; together, the pauses so far
  std::uint64_t FRetryAt = kRetryEvery;
  std::uint64_t FRetryGap = kRetryEvery;
  TWay FChosen = TWay::Timer;
};

}  // namespace rtl::detail
