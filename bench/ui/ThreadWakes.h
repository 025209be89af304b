// SPDX-License-Identifier: MIT
#pragma once

// How often the threads of this process went to sleep, from the kernel's context-switch counts.
// A thread that blocks gives up the processor voluntarily once per sleep, so the difference of
// two readings is how many times it slept and was woken in between.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

struct TThreadSwitches {
  std::string name;  // the thread's comm
  long voluntary = 0;
  long involuntary = 0;
};

// Every thread of this process, by thread id.
std::map<pid_t, TThreadSwitches> ReadThreadSwitches();

// The thread ids of this process now.
std::vector<pid_t> ThreadIds();

// The one thread named `name` that is not among `before`; 0 if there is none, or several.
pid_t NewThreadNamed(const std::vector<pid_t>& before, const std::string& name);

}  // namespace bench
