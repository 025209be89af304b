// SPDX-License-Identifier: MIT
#pragma once

// The line each benchmark prints per goal, which scripts/run-benchmarks gathers from every
// program's output into the one table that ends `make bench`:
//   SUMMARY|<measure>|<goal>|<peers>|<ours>|<met or not met>

#include <cstdio>
#include <string>

namespace bench {

inline void PrintSummary(const std::string& measure, const std::string& goal,
                         const std::string& peers, const std::string& ours, bool met) {
  std::printf("SUMMARY|%s|%s|%s|%s|%s\n", measure.c_str(), goal.c_str(), peers.c_str(),
              ours.c_str(), met ? "met" : "not met");
  std::fflush(stdout);
}

}  // namespace bench
