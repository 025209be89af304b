// SPDX-License-Identifier: MIT
#pragma once

// The stopwatch the window benchmarks read, and order statistics of what they measured.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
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

}  // namespace bench
