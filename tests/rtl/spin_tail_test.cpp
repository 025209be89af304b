// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "rtl/SpinTail.h"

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
