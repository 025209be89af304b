// SPDX-License-Identifier: MIT
#pragma once

// The stopwatch the window benchmarks read, and order statistics of what they measured.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace bench {

// CLOCK_MONOTONIC on Linux, so a time taken in one process can be compared with another's.
using TClock = std::chrono::steady_clock;

inline double Microseconds(TClock::duration elapsed) {
  return std::chrono::duration<double, std::micro>(elapsed).count();
}

inline double Milliseconds(TClock::duration elapsed) {
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

struct TSummary {
  double min = 0;
  double median = 0;
  double p99 = 0;
  double max = 0;
};

// Nearest rank, never an interpolation: every figure printed is one that was measured.
inline double Percentile(const std::vector<double>& sorted, double fraction) {
  const auto rank =
      static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

inline TSummary Summarize(std::vector<double> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  return {samples.front(), Percentile(samples, 0.5), Percentile(samples, 0.99), samples.back()};
}

// The median of paired ratios pooled over many rounds, with its 90 % interval from a percentile
// bootstrap: the rounds are drawn again with replacement, each draw's median taken, and the 5th
// and 95th of those medians kept. A fixed seed, so one run's figures can be quoted again.
struct TPooledRatio {
  std::size_t rounds = 0;
  double median = 0;
  double low = 0;
  double high = 0;
};

inline TPooledRatio PooledRatio(const std::vector<double>& pairedRatios) {
  if (pairedRatios.empty()) return {};
  constexpr int kDraws = 2000;
  std::mt19937 random(20);
  std::uniform_int_distribution<std::size_t> pick(0, pairedRatios.size() - 1);
  std::vector<double> draw(pairedRatios.size());
  std::vector<double> medians;
  medians.reserve(kDraws);
  for (int d = 0; d < kDraws; ++d) {
    for (double& ratio : draw) ratio = pairedRatios[pick(random)];
    medians.push_back(Summarize(draw).median);
  }
  std::sort(medians.begin(), medians.end());
  return {pairedRatios.size(), Summarize(pairedRatios).median, Percentile(medians, 0.05),
          Percentile(medians, 0.95)};
}

inline const char* Verdict(bool met) {
  return met ? "met" : "NOT MET";
}

// printf into a string.
[[gnu::format(printf, 1, 2)]] inline std::string Printed(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// "1.033 x [90 % 1.016-1.043] over 220 rounds"
inline std::string Format(const TPooledRatio& r) {
  return Printed("%.3f x [90 %% %.3f-%.3f] over %lu rounds", r.median, r.low, r.high,
                 static_cast<unsigned long>(r.rounds));
}

}  // namespace bench
