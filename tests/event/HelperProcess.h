// SPDX-License-Identifier: MIT
#pragma once

// Starts tests/event's helper program as a child process and talks to it over two pipes, one
// command line out, one answer line back, every read bounded. The destructor kills and reaps
// a child still running.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../support/Emulation.h"
#include "SyscallProbe.h"

extern char** environ;

namespace eventtest {

using namespace std::chrono_literals;

class HelperProcess {
 public:
  explicit HelperProcess(std::vector<std::string> args = {}) {
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    if (pipe2(fromChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<std::string> command = testsupport::CommandLine(QUORLIN_EVENT_HELPER, args);
    std::vector<char*> argv;
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int error = posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    FToChild = toChild[1];
    FFromChild = fromChild[0];
    if (error != 0) {
      FPid = -1;
      throw std::runtime_error("posix_spawn of the helper failed");
    }
  }

  ~HelperProcess() {
    if (FPid > 0) Kill();
    if (FToChild >= 0) close(FToChild);
    if (FFromChild >= 0) close(FFromChild);
  }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  pid_t Pid() const { return FPid; }

  void Send(const std::string& command) {
    const std::string line = command + "\n";
    if (write(FToChild, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      throw std::runtime_error("helper stopped listening");
    }
  }

  // The next answer line, or nullopt if none came within `bound`.
  std::optional<std::string> Reply(std::chrono::milliseconds bound = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
      if (const auto end = FBuffer.find('\n'); end != std::string::npos) {
        std::string line = FBuffer.substr(0, end);
        FBuffer.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() < 0) return std::nullopt;
      pollfd ready{FFromChild, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
      char chunk[256];
      const ssize_t got = read(FFromChild, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      FBuffer.append(chunk, static_cast<std::size_t>(got));
    }
  }

  std::string Ask(const std::string& command, std::chrono::milliseconds bound = 10s) {
    Send(command);
    return Reply(bound).value_or("<no answer>");
  }

  // True once the helper's main thread sleeps inside a wait.
  bool WaitUntilBlockedInWait() { return WaitUntilSleepingInWait(ThreadSyscallFile(FPid, FPid)); }

  void Kill() {
    kill(FPid, SIGKILL);
    Reap();
  }

  // Ends the command loop and waits for a normal exit; true if it exited with status 0.
  bool Finish() {
    close(FToChild);
    FToChild = -1;
    return Reap() == 0;
  }

 private:
  // Waits for the child to end; one that has not within 10 s is killed.
  int Reap() {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (waitpid(FPid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(FPid, SIGKILL);
        waitpid(FPid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(1ms);
    }
    FPid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t FPid = -1;
  int FToChild = -1;
  int FFromChild = -1;
  std::string FBuffer;
};

}  // namespace eventtest
