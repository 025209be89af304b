// SPDX-License-Identifier: MIT
#pragma once

// Runs this benchmark program again as a child with its own arguments and environment, and
// collects what the child printed. Start-up is measured from outside, so the parent keeps the
// moment just before it asked for the process.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Stats.h"

namespace bench {

// Variables to set (a value) or to remove (nullopt) in the child's copy of our environment.
using TEnvironmentChanges = std::map<std::string, std::optional<std::string>>;

struct TChildRun {
  bool finished = false;  // exited with status 0 within the bound
  std::string output;     // its standard output
  TClock::time_point started;
};

TChildRun RunSelf(const std::vector<std::string>& arguments, const TEnvironmentChanges& changes,
                  std::chrono::seconds bound = std::chrono::seconds(60));

}  // namespace bench
