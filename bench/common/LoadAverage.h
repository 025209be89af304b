// SPDX-License-Identifier: MIT
#pragma once

// The machine's one-minute load average, printed beside timings taken on a shared machine.

#include <cstdio>

namespace bench {

inline double LoadAverage() {
  double load = -1;
  if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf", &load) != 1) load = -1;
    std::fclose(file);
  }
  return load;
}

}  // namespace bench
