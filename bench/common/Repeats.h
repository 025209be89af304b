// SPDX-License-Identifier: MIT
#pragma once

// A figure measured once per repeat, the repeats taking turns with their peers': the spread over
// the repeats is what a single run on a busy machine cannot show.

#include <cstdio>
#include <string>
#include <vector>

#include "Stats.h"

namespace bench {

struct TSpread {
  double min = 0;
  double median = 0;
  double max = 0;
};

inline TSpread SpreadOf(const std::vector<double>& perRepeat) {
  const TSummary s = Summarize(perRepeat);
  return {s.min, s.median, s.max};
}

// "1.02 (0.98-1.07)": median, then min-max over the repeats.
inline std::string Format(const TSpread& s, const char* format = "%.3f") {
  char one[32];
  std::string text;
  std::snprintf(one, sizeof one, format, s.median);
  text += one;
  text += " (";
  std::snprintf(one, sizeof one, format, s.min);
  text += one;
  text += "-";
  std::snprintf(one, sizeof one, format, s.max);
  text += one;
  text += ")";
  return text;
}

}  // namespace bench
