// SPDX-License-Identifier: MIT
#pragma once

// What the hand-off benchmarks do with their blocks of calls. Each block runs every path, the
// paths interleaved (how, is each benchmark's own), and yields each path's samples; a block's
// median per path is its figure. The table gives every sample of a path beside the spread of its
// block medians, and a ratio is taken block by block, so that a slow stretch of the machine
// weighs on both of its sides alike.

#include <array>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "Repeats.h"
#include "Stats.h"

namespace bench {

template <std::size_t N>
class THandOffBlocks {
 public:
  using TSamples = std::array<std::vector<double>, N>;

  // Runs block(r) for each repeat r, in order: the samples of every path of one block.
  template <class Block>
  THandOffBlocks(int repeats, Block block) {
    for (int r = 0; r < repeats; ++r) Add(block(r));
  }

  // Path `over`'s block median over path `under`'s, block by block: median (min-max).
  TSpread Ratio(std::size_t over, std::size_t under) const {
    std::vector<double> ratios;
    for (std::size_t b = 0; b < FMedians[over].size(); ++b) {
      ratios.push_back(FMedians[over][b] / FMedians[under][b]);
    }
    return SpreadOf(ratios);
  }

  // A row per path: its calls, the median, p99, min and max of every sample, and the spread of
  // its block medians under `mediansHeading`.
  void PrintTable(const std::array<const char*, N>& names, int nameWidth,
                  const char* mediansHeading) const {
    std::printf("  %-*s %7s %9s %9s %9s %9s   %s\n", nameWidth, "path", "calls", "median", "p99",
                "min", "max", mediansHeading);
    for (std::size_t p = 0; p < N; ++p) {
      const TSummary t = Summarize(FAll[p]);
      std::printf("  %-*s %7zu %9.2f %9.2f %9.2f %9.2f   %s\n", nameWidth, names[p], FAll[p].size(),
                  t.median, t.p99, t.min, t.max, Format(SpreadOf(FMedians[p]), "%.2f").c_str());
    }
  }

 private:
  void Add(const TSamples& block) {
    for (std::size_t p = 0; p < N; ++p) {
      FMedians[p].push_back(Summarize(block[p]).median);
      FAll[p].insert(FAll[p].end(), block[p].begin(), block[p].end());
    }
  }

  TSamples FAll;      // every sample
  TSamples FMedians;  // one per block
};

}  // namespace bench
