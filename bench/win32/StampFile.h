// SPDX-License-Identifier: MIT
#pragma once

// How a child of the start-up benchmark hands its parent the moments it reached: as clock
// readings, one line in a file the parent names on the child's command line and reads once the
// child has ended. The clock is the system's performance counter, the same in every process.

#include <cstdio>
#include <vector>

#include "Stats.h"

namespace bench {

inline long long Stamp(TClock::time_point t) {
  return static_cast<long long>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

inline void WriteStamps(const char* path, const std::vector<TClock::time_point>& moments) {
  std::FILE* file = std::fopen(path, "w");
  if (!file) return;
  for (TClock::time_point t : moments) std::fprintf(file, "%lld ", Stamp(t));
  std::fprintf(file, "\n");
  std::fclose(file);
}

// Empty if the file is missing or holds fewer than `count` readings.
inline std::vector<long long> ReadStamps(const char* path, std::size_t count) {
  std::vector<long long> stamps;
  std::FILE* file = std::fopen(path, "r");
  if (!file) return stamps;
  long long value = 0;
  while (stamps.size() < count && std::fscanf(file, "%lld", &value) == 1) stamps.push_back(value);
  std::fclose(file);
  if (stamps.size() < count) stamps.clear();
  return stamps;
}

}  // namespace bench
