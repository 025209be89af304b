// SPDX-License-Identifier: MIT
// A separate process for the named-event tests: it holds one handle and answers one line per
// command on stdout. Commands:
//   open NAME INITIAL         -> created | existed | null
//   wait MS|inf               -> signaled | timeout | error
//   set | reset | close       -> ok
//   fork-probe                -> child-invalid | child-live  (what a forked child sees)
//   fds DIR                   -> how many open descriptors point under DIR
//   try-open PATH             -> ok | errno=N
//   entries DIR               -> the names in DIR, sorted, one space between
//   sparse PATH SIZE          -> ok | errno=N   (a file of SIZE bytes holding no blocks)
// Started as "event_helper churn NAME SEED" it opens, sets, resets, waits and closes at random
// until it is killed; as "event_helper pulse NAME" it holds the event and sets and at once
// resets it, over and over, until it is killed. "--user UID" first drops to that user;
// "--runtime-dir DIR" sets the runtime directory; "--full-runtime-dir DIR" first mounts a small
// tmpfs there in a mount namespace of its own, fills it to the last byte, makes it the runtime
// directory and says "full" (or "unavailable: WHY", and exits).

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "rtl/Event.h"
#include "rtl/UnicodeString.h"

using rtl::TEvent;
using rtl::TEventState;
using rtl::TWaitResult;

namespace {

std::u16string Utf16(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

const char* Describe(TWaitResult result) {
  switch (result) {
    case TWaitResult::Signaled:
      return "signaled";
    case TWaitResult::Timeout:
      return "timeout";
    case TWaitResult::Error:
      break;
  }
  return "error";
}

// Runs in a forked child: the inherited handle must act as invalid, also beside a signalled
// event of the child's own, and a set through it must reach nobody.
std::string ForkProbe(TEvent& event) {
  const pid_t child = fork();
  if (child == 0) {
    TEvent own(TEventState::Signaled);
    const bool invalid = event.WaitFor(0) == TWaitResult::Error &&
                         TEvent::WaitForAny(own, event, 0) == TWaitResult::Error;
    event.SetEvent();
    _exit(invalid ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return "fork-failed";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "child-invalid" : "child-live";
}

int CountDescriptorsUnder(const std::string& dir) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const auto target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.rfind(dir, 0) == 0) ++count;
  }
  return count;
}

std::string Answer(const std::string& line, std::unique_ptr<TEvent>& event) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (command == "open") {
    std::string name;
    int initial = 0;
    in >> name >> initial;
    bool existed = false;
    event = TEvent::CreateNamed(
        Utf16(name), initial ? TEventState::Signaled : TEventState::NotSignaled, &existed);
    if (!event) return "null";
    return existed ? "existed" : "created";
  }
  if (command == "close") {
    event.reset();
    return "ok";
  }
  if (command == "fds") {
    std::string dir;
    in >> dir;
    return std::to_string(CountDescriptorsUnder(dir));
  }
  if (command == "try-open") {
    std::string path;
    in >> path;
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "errno=" + std::to_string(errno);
    close(fd);
    return "ok";
  }
  if (command == "entries") {
    std::string dir;
    in >> dir;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string answer;
    for (const auto& name : names) answer += (answer.empty() ? "" : " ") + name;
    return answer;
  }
  if (command == "sparse") {
    std::string path;
    off_t size = 0;
    in >> path >> size;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool made = fd >= 0 && ftruncate(fd, size) == 0;
    const int error = errno;
    if (fd >= 0) close(fd);
    return made ? "ok" : "errno=" + std::to_string(error);
  }
  if (!event) return "no-event";
  if (command == "wait") {
    std::string ms;
    in >> ms;
    const std::uint32_t timeout =
        ms == "inf" ? rtl::INFINITE : static_cast<std::uint32_t>(std::stoul(ms));
    return Describe(event->WaitFor(timeout));
  }
  if (command == "set") {
    event->SetEvent();
    return "ok";
  }
  if (command == "reset") {
    event->ResetEvent();
    return "ok";
  }
  if (command == "fork-probe") return ForkProbe(*event);
  return "unknown";
}

[[noreturn]] void Churn(const std::string& name, unsigned seed) {
  std::minstd_rand random(seed);
  std::unique_ptr<TEvent> event;
  for (;;) {
    const unsigned step = random() % 8;
    if (!event || step == 0) {
      event.reset();
      event = TEvent::CreateNamed(
          Utf16(name), random() % 2 == 0 ? TEventState::Signaled : TEventState::NotSignaled);
    } else if (step < 4) {
      event->SetEvent();
    } else if (step < 7) {
      event->ResetEvent();
    } else {
      event->WaitFor(random() % 2);
    }
  }
}

[[noreturn]] void Pulse(const std::string& name) {
  auto event = TEvent::CreateNamed(Utf16(name), TEventState::NotSignaled);
  if (!event) std::exit(2);
  for (;;) {
    event->SetEvent();
    event->ResetEvent();
  }
}

bool WriteFile(const char* path, const std::string& text) {
  std::ofstream file(path);
  return static_cast<bool>(file << text << std::flush);
}

// Root may make a mount namespace at once; anyone else first needs a user namespace, in which
// they are root. Either way nothing mounted here is seen outside this process.
std::string EnterPrivateMountNamespace() {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (uid != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("no user namespace: ") + std::strerror(errno);
    }
    if (!WriteFile("/proc/self/setgroups", "deny") ||
        !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "cannot map our user into the namespace";
    }
  } else if (unshare(CLONE_NEWNS) != 0) {
    return std::string("no mount namespace: ") + std::strerror(errno);
  }
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("cannot make the mounts private: ") + std::strerror(errno);
  }
  return {};
}

// Writes into DIR/filler until no byte more fits.
std::string FullRuntimeDirectory(const char* dir) {
  if (std::string why = EnterPrivateMountNamespace(); !why.empty()) return why;
  if (mount("tmpfs", dir, "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0) {
    return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  }
  const std::string filler = std::string(dir) + "/filler";
  const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return "cannot make the filler";
  const std::vector<char> block(4096, 'x');
  for (std::size_t size = block.size(); size > 0;) {
    if (write(fd, block.data(), size) < 0) {
      if (errno != ENOSPC) break;
      size /= 2;  // the last block may take only part
    }
  }
  close(fd);
  setenv("XDG_RUNTIME_DIR", dir, 1);
  return {};
}

bool DropTo(const char* uid) {
  const auto id = static_cast<uid_t>(std::strtoul(uid, nullptr, 10));
  return setgroups(0, nullptr) == 0 && setgid(id) == 0 && setuid(id) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  for (; arg + 1 < argc; arg += 2) {
    if (std::strcmp(argv[arg], "--user") == 0) {
      if (!DropTo(argv[arg + 1])) return 2;
    } else if (std::strcmp(argv[arg], "--runtime-dir") == 0) {
      setenv("XDG_RUNTIME_DIR", argv[arg + 1], 1);
    } else if (std::strcmp(argv[arg], "--full-runtime-dir") == 0) {
      const std::string why = FullRuntimeDirectory(argv[arg + 1]);
      std::cout << (why.empty() ? "full" : "unavailable: " + why) << std::endl;
      if (!why.empty()) return 0;
    } else {
      break;
    }
  }
  if (arg + 2 < argc && std::strcmp(argv[arg], "churn") == 0) {
    Churn(argv[arg + 1], static_cast<unsigned>(std::strtoul(argv[arg + 2], nullptr, 10)));
  }
  if (arg + 1 < argc && std::strcmp(argv[arg], "pulse") == 0) Pulse(argv[arg + 1]);
  std::unique_ptr<TEvent> event;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::cout << Answer(line, event) << std::endl;
  }
  return 0;
}
