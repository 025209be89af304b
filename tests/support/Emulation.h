// SPDX-License-Identifier: MIT
#pragma once

// A test program built for another machine runs under a user-mode emulator, which the build names
// in QUORLIN_TEST_EMULATOR (its words separated by spaces). Two things differ there: nothing has
// registered the foreign binaries with the kernel, so a program the tests start goes through the
// emulator too; and the emulator makes the system calls on the program's behalf, so /proc shows
// the build machine's call numbers (QUORLIN_HOST_SYS_<call>).

#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

inline std::vector<std::string> EmulatorCommand() {
  std::vector<std::string> words;
#ifdef QUORLIN_TEST_EMULATOR
  std::istringstream command(QUORLIN_TEST_EMULATOR);
  for (std::string word; command >> word;) words.push_back(word);
#endif
  return words;
}

inline bool Emulated() {
  return !EmulatorCommand().empty();
}

// The words that start `program` with `args` on this machine.
inline std::vector<std::string> CommandLine(const std::string& program,
                                            const std::vector<std::string>& args = {}) {
  std::vector<std::string> words = EmulatorCommand();
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// A death test that needs a fresh copy of the program: natively the program is started again;
// under emulation, where starting it again needs the emulator, the child is forked instead.
inline const char* FreshCopyDeathTestStyle() {
  return Emulated() ? "fast" : "threadsafe";
}

}  // namespace testsupport
