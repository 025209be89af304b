// SPDX-License-Identifier: MIT
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

// Starts the running executable again with its standard output on a pipe, and drains that pipe
// until end of file or a deadline. The argument and environment strings are built first and stay
// in place while pointer arrays over them go to posix_spawn. The deadline counts from just before
// the spawn, so the child's start-up uses up part of the bound.
extern char** environ;

namespace bench {
namespace {

// Drops the variables named in changes, then appends those with a value, so a replaced name isn't
// listed twice: A=1, B=1, C=1 with A set to 2 and B to nullopt gives C=1, A=2.
std::vector<std::string> ChangedEnvironment(const TEnvironmentChanges& changes) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry; ++entry) {
    const std::string variable(*entry);
    const std::string name = variable.substr(0, variable.find('='));
    if (!changes.contains(name)) result.push_back(variable);
  }
  for (const auto& [name, value] : changes) {
    if (value) result.push_back(name + "=" + *value);
  }
  return result;
}

// The pointers borrow the strings' buffers, so the vector must outlive them unchanged; the null
// entry ends the list for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& each : strings) pointers.push_back(each.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads until end of file or the deadline; false if the deadline came first.
bool ReadAll(int fd, std::string& into, TClock::time_point deadline) {
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
    if (left.count() <= 0) return false;
    pollfd watch{fd, POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left.count()));
    // An interrupted wait goes round again with the time left worked out afresh, so signals don't
    // stretch the bound.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    into.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

TChildRun RunSelf(const std::vector<std::string>& arguments, const TEnvironmentChanges& changes,
                  std::chrono::seconds bound) {
  // By its own path rather than /proc/self/exe, so that the child's threads carry its name.
  std::vector<std::string> argv{std::filesystem::read_symlink("/proc/self/exe").string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp = ChangedEnvironment(changes);
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envpPointers = Pointers(envp);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);

  TChildRun run;
  pid_t pid = 0;
  run.started = TClock::now();
  const int error = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argvPointers.data(),
                                envpPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds this write end open, read can't report end of file.
  close(out[1]);
  if (error != 0) {
    close(out[0]);
    throw std::system_error(error, std::generic_category(), "posix_spawn");
  }

  const bool whole = ReadAll(out[0], run.output, run.started + bound);
  close(out[0]);
  // Without the kill, waitpid could block past the bound on a child still running.
  if (!whole) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.finished = whole && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace bench
