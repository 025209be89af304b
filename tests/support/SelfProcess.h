// SPDX-License-Identifier: MIT
#pragma once

// Runs this test program again as a child process with one argument, and waits for it. A test
// binary whose main() answers that argument can so act as "another copy of the program".

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "Emulation.h"
extern char** environ;
#endif

namespace testsupport {

// The child's exit code, or -1 if it could not be started.
inline int RunSelf(const std::string& argument) {
#ifdef _WIN32
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring command =
      L"\"" + std::wstring(path) + L"\" " + std::wstring(argument.begin(), argument.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, 60'000);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
#else
  // The emulator answers for /proc/self/exe with this program, which only it can start.
  const std::string self =
      Emulated() ? std::filesystem::read_symlink("/proc/self/exe").string() : "/proc/self/exe";
  std::vector<std::string> command = CommandLine(self, {argument});
  std::vector<char*> argv;
  for (auto& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

}  // namespace testsupport
