// SPDX-License-Identifier: MIT
#include "PrivateXvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <vector>

extern char** environ;

namespace bench {
namespace {

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The server writes the display number and a newline, possibly in more than one write; the pipe
// stays open until the newline is in, or the server takes its closing as a reason to quit.
std::string ReadDisplayNumber(int fd) {
  std::string number;
  char c = 0;
  for (;;) {
    pollfd watch{fd, POLLIN, 0};
    const int ready = poll(&watch, 1, 10'000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    const ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return {};
    if (c == '\n') return number;
    number += c;
  }
}

}  // namespace

TPrivateXvfb::TPrivateXvfb() {
  int display[2];
  if (pipe(display) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  fcntl(display[0], F_SETFD, FD_CLOEXEC);  // only the write end goes to the server

  std::vector<std::string> argv{"Xvfb",      "-displayfd", std::to_string(display[1]),
                                "-screen",   "0",          "1024x768x24",
                                "-nolisten", "tcp",        "-noreset"};
  std::vector<char*> pointers;
  for (std::string& each : argv) pointers.push_back(each.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int error = posix_spawnp(&FPid, "Xvfb", &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(display[1]);
  if (error != 0) {
    close(display[0]);
    throw std::system_error(error, std::generic_category(), "starting Xvfb");
  }
  const std::string number = ReadDisplayNumber(display[0]);
  close(display[0]);
  if (number.empty()) {
    Stop(FPid);
    throw std::runtime_error("Xvfb did not name its display");
  }
  FDisplay = ":" + number;
}

TPrivateXvfb::~TPrivateXvfb() {
  Stop(FPid);
}

}  // namespace bench
