// SPDX-License-Identifier: MIT
// Wake latency from a set in one process to the return of a wait blocked in another: the named
// event against an eventfd, the kernel's own one-word wake-up, measured the same way in the
// same run, rounds of the two interleaved. Before each set the parent reads /proc until the
// child is asleep in the call, so every round measures a real wake-up, not a wait that found
// the event already set. The eventfd is the honest peer: the least the kernel offers to wake a
// thread in another process. The ratio is also taken over repeats of 1000 rounds, shown as
// median (min-max). Prints figures and ratios; never fails on a time.

#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Repeats.h"
#include "Stats.h"
#include "SummaryLine.h"
#include "rtl/Event.h"

namespace {

using bench::TClock;

constexpr int kRounds = 10'000;
constexpr int kRepeats = 10;  // of kRounds / kRepeats rounds each
constexpr int kWarmUp = 200;
constexpr double kGoalRatio = 1.5;
constexpr char16_t kName[] = u"QuorlinWakeBench";

enum : char { kWaitEvent = 'e', kReadEventFd = 'f', kQuit = 'q' };

bool WriteAll(int fd, const void* data, std::size_t size) {
  return write(fd, data, size) == static_cast<ssize_t>(size);
}
bool ReadAll(int fd, void* data, std::size_t size) {
  return read(fd, data, size) == static_cast<ssize_t>(size);
}

// The waiting side: told what to wait on, waits, answers with the moment it woke.
[[noreturn]] void Child(int go, int done, int eventFd) {
  auto event = rtl::TEvent::CreateNamed(kName, rtl::TEventState::NotSignaled);
  if (!event) _exit(2);
  for (;;) {
    char what = kQuit;
    if (!ReadAll(go, &what, 1) || what == kQuit) _exit(0);
    if (what == kWaitEvent) {
      event->WaitFor(rtl::INFINITE);
    } else {
      std::uint64_t count = 0;
      if (!ReadAll(eventFd, &count, sizeof count)) _exit(3);
    }
    const std::int64_t woke = TClock::now().time_since_epoch().count();
    if (!WriteAll(done, &woke, sizeof woke)) _exit(4);
  }
}

// Spins until the child sleeps in system call `call` (with `firstArg`, if given).
void AwaitAsleepIn(pid_t child, long call, long firstArg = -1) {
  const std::string path = "/proc/" + std::to_string(child) + "/syscall";
  for (;;) {
    std::ifstream file(path);
    long number = -1;
    std::string arg;
    if (file >> number >> arg && number == call &&
        (firstArg < 0 || std::stol(arg, nullptr, 16) == firstArg)) {
      return;
    }
  }
}

void Print(const char* what, const bench::TSummary& s) {
  std::printf("%-22s %9.2f %9.2f %9.2f %9.2f\n", what, s.min, s.median, s.p99, s.max);
}

}  // namespace

int main() {
  // A private runtime directory: the benchmark's event neither meets nor disturbs a real one.
  std::string dir = (std::filesystem::temp_directory_path() / "quorlin-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) return 1;
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);

  auto event = rtl::TEvent::CreateNamed(kName, rtl::TEventState::NotSignaled);
  const int eventFd = eventfd(0, EFD_CLOEXEC);
  int go[2];
  int done[2];
  if (!event || eventFd < 0 || pipe(go) != 0 || pipe(done) != 0) {
    std::fprintf(stderr, "event_wake_bench: setup failed\n");
    return 1;
  }
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) Child(go[0], done[1], eventFd);

  std::vector<double> eventSamples;
  std::vector<double> eventFdSamples;
  eventSamples.reserve(kRounds);
  eventFdSamples.reserve(kRounds);
  bool failed = false;
  for (int round = 0; round < kWarmUp + kRounds && !failed; ++round) {
    // Alternate which goes first, so neither always runs on a cache the other has warmed.
    for (int turn = 0; turn < 2 && !failed; ++turn) {
      const bool named = (round + turn) % 2 == 0;
      const char what = named ? kWaitEvent : kReadEventFd;
      if (named) event->ResetEvent();
      failed = !WriteAll(go[1], &what, 1);
      TClock::time_point set;
      if (named) {
        AwaitAsleepIn(child, SYS_futex);
        set = TClock::now();
        event->SetEvent();
      } else {
        AwaitAsleepIn(child, SYS_read, eventFd);
        const std::uint64_t one = 1;
        set = TClock::now();
        failed = failed || !WriteAll(eventFd, &one, sizeof one);
      }
      std::int64_t woke = 0;
      failed = failed || !ReadAll(done[0], &woke, sizeof woke);
      if (round >= kWarmUp) {
        const double us = bench::Microseconds(TClock::time_point(TClock::duration(woke)) - set);
        (named ? eventSamples : eventFdSamples).push_back(us);
      }
    }
  }
  const char quit = kQuit;
  WriteAll(go[1], &quit, 1);
  int status = 0;
  waitpid(child, &status, 0);
  event.reset();
  std::filesystem::remove_all(dir);
  if (failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "event_wake_bench: the waiting process failed\n");
    return 1;
  }

  const bench::TSummary named = bench::Summarize(eventSamples);
  const bench::TSummary baseline = bench::Summarize(eventFdSamples);
  std::printf("Wake latency, set in one process -> blocked wait returns in another, %d rounds\n",
              kRounds);
  std::printf("%-22s %9s %9s %9s %9s   (us)\n", "", "min", "median", "p99", "max");
  Print("named event (futex)", named);
  Print("eventfd (baseline)", baseline);
  const double ratio = named.median / baseline.median;
  std::vector<double> perRepeat;
  const std::size_t chunk = eventSamples.size() / kRepeats;
  for (std::size_t r = 0; r < kRepeats && chunk > 0; ++r) {
    const auto part = [&](const std::vector<double>& all) {
      const auto from = all.begin() + static_cast<std::ptrdiff_t>(r * chunk);
      return bench::Summarize({from, from + static_cast<std::ptrdiff_t>(chunk)}).median;
    };
    perRepeat.push_back(part(eventSamples) / part(eventFdSamples));
  }
  const bench::TSpread spread = bench::SpreadOf(perRepeat);
  const bool met = spread.median <= kGoalRatio;
  std::printf("ratio median %.2f x, p99 %.2f x; per repeat %s (goal: median at most %.1f x): %s\n",
              ratio, named.p99 / baseline.p99, bench::Format(spread).c_str(), kGoalRatio,
              bench::Verdict(met));
  const std::string goal = bench::Printed("<= %.1f x eventfd", kGoalRatio);
  bench::PrintSummary("named event wake across processes", goal, "eventfd",
                      bench::Format(spread) + " x eventfd", met);
  return 0;
}
