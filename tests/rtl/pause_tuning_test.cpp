// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "rtl/PauseTuning.h"

using rtl::detail::TSpinTail;

namespace {

constexpr std::int64_t kUs = 1'000;

struct TailRow {
  const char* label;
  std::function<std::int64_t(int)> lateness;  // of the i-th wake-up, in ns
  std::int64_t maxSettledTail;                // once settled, the tail stays at or under this
  std::int64_t maxMeanOvershoot;              // past the deadline, on average once settled
};

void PrintTo(const TailRow& row, std::ostream* out) {
  *out << row.label;
}

class SpinTailSettles : public testing::TestWithParam<TailRow> {};

// Pauses are simulated: a wake-up `lateness` after the sleep's end overshoots the deadline by
// what the tail did not cover and spins for what it did.
TEST_P(SpinTailSettles, NearTheLeastSpinThatKeepsPausesOnTime) {
  const TailRow& row = GetParam();
  TSpinTail tail;
  constexpr int kSettle = 3000;
  constexpr int kMeasured = 3000;
  std::int64_t overshoot = 0;
  std::int64_t largestTail = 0;
  for (int i = 0; i < kSettle + kMeasured; ++i) {
    const std::int64_t late = row.lateness(i);
    if (i >= kSettle) {
      overshoot += std::max<std::int64_t>(late - tail.Ns(), 0);
      largestTail = std::max(largestTail, tail.Ns());
    }
    tail.Observe(late);
    ASSERT_GE(tail.Ns(), 0);
    ASSERT_LE(tail.Ns(), TSpinTail::kMaxNs);
  }
  EXPECT_LE(largestTail, row.maxSettledTail);
  EXPECT_LE(overshoot / kMeasured, row.maxMeanOvershoot);
}

INSTANTIATE_TEST_SUITE_P(
    Wakeups, SpinTailSettles,
    testing::Values(
        // A timer that wakes on time needs no spin.
        TailRow{"Punctual", [](int) { return std::int64_t{0}; }, 0, 0},
        // Late by 20 to 36 us: the tail stays inside that spread, the overshoot near the budget.
        TailRow{"Jittery", [](int i) { return (20 + i * 7 % 17) * kUs; }, 36 * kUs,
                2 * TSpinTail::kBudgetNs},
        // One wake-up in a hundred held off 3 ms: those are not chased with a longer spin.
        TailRow{"RareStalls", [](int i) { return i % 100 == 99 ? 3'000 * kUs : 25 * kUs; },
                32 * kUs, 32 * kUs},
        // A loaded spell, every wake-up 5 ms late, then a quiet machine again: the tail comes
        // back down within the settling pauses.
        TailRow{"AfterLoad", [](int i) { return i < 2000 ? 5'000 * kUs : 10 * kUs; }, 10 * kUs,
                TSpinTail::kBudgetNs}),
    [](const testing::TestParamInfo<TailRow>& row) { return std::string(row.param.label); });

}  // namespace

namespace {

using rtl::detail::TSleepChoice;
using TWay = TSleepChoice::TWay;

struct ChoiceRow {
  const char* label;
  std::function<std::int64_t(TWay, int)> lateness;  // of the i-th pause's wake-up, in ns
  int settledBy;                                    // pauses before the choice must hold
  TWay better;
};

void PrintTo(const ChoiceRow& row, std::ostream* out) {
  *out << row.label;
}

class SleepChoiceSettles : public testing::TestWithParam<ChoiceRow> {};

// Once settled, every pause sleeps the better way but the rare retries of the other.
TEST_P(SleepChoiceSettles, OnTheWayThatWakesLessLate) {
  const ChoiceRow& row = GetParam();
  TSleepChoice choice;
  constexpr int kPauses = 3000;
  int onTheOtherWay = 0;
  for (int i = 0; i < kPauses; ++i) {
    const TWay way = choice.Next();
    if (i >= row.settledBy && way != row.better) ++onTheOtherWay;
    choice.Observe(way, row.lateness(way, i));
  }
  EXPECT_EQ(choice.Chosen(), row.better);
  EXPECT_LE(onTheOtherWay, (kPauses - row.settledBy) / TSleepChoice::kRetryEvery + 1);
}

constexpr std::int64_t kStall = 4'000 * kUs;

INSTANTIATE_TEST_SUITE_P(
    Wakeups, SleepChoiceSettles,
    testing::Values(
        ChoiceRow{"TimerBetter",
                  [](TWay way, int) { return way == TWay::Timer ? 10 * kUs : 250 * kUs; }, 6,
                  TWay::Timer},
        ChoiceRow{"DelayBetter",
                  [](TWay way, int) { return way == TWay::Delay ? 10 * kUs : 250 * kUs; }, 6,
                  TWay::Delay},
        // A coarse timer period: every delay lasts 15 ms.
        ChoiceRow{"CoarseDelay",
                  [](TWay way, int) { return way == TWay::Timer ? 30 * kUs : 15'000 * kUs; }, 6,
                  TWay::Timer},
        // The first delay wakes early by luck and the first timer pause is held off: the
        // trials alone already outvote the stall.
        ChoiceRow{"OneTrialHeldOff",
                  [](TWay way, int i) {
                    if (i == 0) return kStall;
                    return way == TWay::Timer ? 20 * kUs : 200 * kUs;
                  },
                  6, TWay::Timer},
        // Every timer trial is held off: the delay is chosen, and undone once the timer is
        // tried again on a quiet machine.
        ChoiceRow{"TrialsUnderLoad",
                  [](TWay way, int i) {
                    if (way == TWay::Timer) return i < 6 ? kStall : 20 * kUs;
                    return 200 * kUs;
                  },
                  6 + 3 * TSleepChoice::kRetryEvery, TWay::Timer},
        // A loaded spell that makes the timer look worse for a while, then quiet again: the
        // choice made in the spell does not outlive it by more than a few retries.
        ChoiceRow{"AfterLoad",
                  [](TWay way, int i) {
                    if (i < 1000) return way == TWay::Timer ? kStall : 2'000 * kUs;
                    return way == TWay::Timer ? 20 * kUs : 200 * kUs;
                  },
                  1000 + 3 * TSleepChoice::kRetryEvery, TWay::Timer},
        // The system changes under a running thread: the delay becomes the better way.
        ChoiceRow{"DelayImproves",
                  [](TWay way, int i) {
                    if (way == TWay::Timer) return 60 * kUs;
                    return i < 1000 ? 300 * kUs : 5 * kUs;
                  },
                  1000 + 3 * TSleepChoice::kRetryEvery, TWay::Delay}),
    [](const testing::TestParamInfo<ChoiceRow>& row) { return std::string(row.param.label); });

// Two stalls in a row of the way chosen make the choice change its mind; the way left is tried
// again within a few pauses, not only at the next regular retry, so the stall costs a few
// pauses on the worse way rather than a few dozen.
TEST(SleepChoice, ComesBackSoonAfterAStallOfTheWayChosen) {
  TSleepChoice choice;
  constexpr int kStallAt = 500;
  int onTheWorseWayAfterStall = 0;
  for (int i = 0; i < kStallAt + 100; ++i) {
    const TWay way = choice.Next();
    if (i >= kStallAt && way == TWay::Timer) ++onTheWorseWayAfterStall;
    const bool stalled = i == kStallAt || i == kStallAt + 1;
    choice.Observe(way, way == TWay::Delay ? (stalled ? kStall : 10 * kUs) : 250 * kUs);
  }
  EXPECT_EQ(choice.Chosen(), TWay::Delay);
  EXPECT_LE(onTheWorseWayAfterStall, 12);
}

// Two ways about as good, each jittering by more than they differ: the choice does not take
// turns with the noise.
TEST(SleepChoice, StaysPutBetweenWaysWithinTheMargin) {
  TSleepChoice choice;
  int switches = 0;
  TWay last = choice.Chosen();
  for (int i = 0; i < 3000; ++i) {
    const TWay way = choice.Next();
    const std::int64_t jitter = (i * 7 % 13) * kUs;
    choice.Observe(way, (way == TWay::Timer ? 40 : 35) * kUs + jitter);
    if (choice.Chosen() != last) ++switches;
    last = choice.Chosen();
  }
  EXPECT_LE(switches, 1);
}

}  // namespace
