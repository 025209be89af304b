// SPDX-License-Identifier: MIT
#include "ThreadWakes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

// If the thread ends before its files are opened, the reads fail quietly and the result keeps an
// empty name and zero counts.
TThreadSwitches ReadOne(const std::filesystem::path& task) {
  TThreadSwitches result;
  std::ifstream comm(task / "comm");
  std::getline(comm, result.name);
  std::ifstream status(task / "status");
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    // Extraction stops at whitespace, so the key keeps its colon; comparing it whole keeps the
    // nonvoluntary line from matching here.
    if (key == "voluntary_ctxt_switches:") {
      fields >> result.voluntary;
    } else if (key == "nonvoluntary_ctxt_switches:") {
      fields >> result.involuntary;
    }
  }
  return result;
}

}  // namespace

std::vector<pid_t> ThreadIds() {
  std::vector<pid_t> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ids.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
  return ids;
}

std::map<pid_t, TThreadSwitches> ReadThreadSwitches() {
  std::map<pid_t, TThreadSwitches> threads;
  for (pid_t id : ThreadIds())
    threads[id] = ReadOne(std::filesystem::path("/proc/self/task") / std::to_string(id));
  return threads;
}

// Takes a fresh reading, so the thread must already run and have set its name. The kernel cuts a
// comm to 15 characters, so a longer `name` matches nothing.
pid_t NewThreadNamed(const std::vector<pid_t>& before, const std::string& name) {
  pid_t found = 0;
  for (const auto& [id, thread] : ReadThreadSwitches()) {
    if (thread.name != name || std::find(before.begin(), before.end(), id) != before.end())
      continue;
    // A second match makes the choice ambiguous, so neither id is returned.
    if (found != 0) return 0;
    found = id;
  }
  return found;
}

}  // namespace bench
