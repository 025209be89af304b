// SPDX-License-Identifier: MIT
// Wake latency from a set in one process to the return of a wait blocked in another: the named
// event against a raw futex on a word both processes map, and an eventfd, measured the same way
// in the same run, each round taking the three in turn. Before each set the parent reads /proc
// until the child is asleep in the call, so every round measures a real wake-up, not a wait that
// found the event already set. The raw shared futex is the floor: the named event is one futex
// word in a shared file, so all it may add is its own bookkeeping. The goal is judged on the
// median and the p99 of all rounds; the ratio is also taken over repeats of 1000 rounds, shown as
// median (min-max). Prints figures and ratios; never fails on a time.

#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "FutexSignal.h"
#include "Repeats.h"
#include "Stats.h"
#include "SummaryLine.h"
#include "rtl/Event.h"

namespace {

using bench::TClock;

constexpr int kRounds = 10'000;
constexpr int kRepeats = 10;  // of kRounds / kRepeats rounds each
constexpr int kWarmUp = 200;
constexpr double kGoalRatio = 1.2;  // at the median and at the p99, against the raw futex
constexpr char16_t kName[] = u"QuorlinWakeBench";

enum : char { kWaitEvent = 'e', kWaitFutex = 'x', kReadEventFd = 'f', kQuit = 'q' };

bool WriteAll(int fd, const void* data, std::size_t size) {
  return write(fd, data, size) == static_cast<ssize_t>(size);
}
bool ReadAll(int fd, void* data, std::size_t size) {
  return read(fd, data, size) == static_cast<ssize_t>(size);
}

// The waiting side: told what to wait on, waits, answers with the moment it woke.
[[noreturn]] void Child(int go, int done, int eventFd, bench::TFutexSignal& futex) {
  auto event = rtl::TEvent::CreateNamed(kName, rtl::TEventState::NotSignaled);
  if (!event) _exit(2);
  for (;;) {
    char what = kQuit;
    if (!ReadAll(go, &what, 1) || what == kQuit) _exit(0);
    if (what == kWaitEvent) {
      event->WaitFor(rtl::INFINITE);
    } else if (what == kWaitFutex) {
      futex.Await();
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
  std::printf("%-24s %9.2f %9.2f %9.2f %9.2f\n", what, s.min, s.median, s.p99, s.max);
}

enum TKind { kNamed, kFutex, kEventFd, kKinds };
constexpr char kAsk[kKinds] = {kWaitEvent, kWaitFutex, kReadEventFd};

}  // namespace

int main() {
  // A private runtime directory: the benchmark's event neither meets nor disturbs a real one.
  std::string dir = (std::filesystem::temp_directory_path() / "quorlin-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) return 1;
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);

  auto event = rtl::TEvent::CreateNamed(kName, rtl::TEventState::NotSignaled);
  const int eventFd = eventfd(0, EFD_CLOEXEC);
  // The futex word in memory the child shares after the fork.
  void* shared = mmap(nullptr, sizeof(bench::TFutexSignal), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  int go[2];
  int done[2];
  if (!event || eventFd < 0 || shared == MAP_FAILED || pipe(go) != 0 || pipe(done) != 0) {
    std::fprintf(stderr, "event_wake_bench: setup failed\n");
    return 1;
  }
  auto* futex = new (shared) bench::TFutexSignal(bench::TSharing::AcrossProcesses);
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) Child(go[0], done[1], eventFd, *futex);

  std::vector<double> samples[kKinds];
  for (auto& kind : samples) kind.reserve(kRounds);
  bool failed = false;
  for (int round = 0; round < kWarmUp + kRounds && !failed; ++round) {
    // Take turns at going first, so none always runs on a cache another has warmed.
    for (int turn = 0; turn < kKinds && !failed; ++turn) {
      const auto kind = static_cast<TKind>((round + turn) % kKinds);
      if (kind == kNamed) event->ResetEvent();
      failed = !WriteAll(go[1], &kAsk[kind], 1);
      TClock::time_point set;
      if (kind == kEventFd) {
        AwaitAsleepIn(child, SYS_read, eventFd);
        const std::uint64_t one = 1;
        set = TClock::now();
        failed = failed || !WriteAll(eventFd, &one, sizeof one);
      } else {
        AwaitAsleepIn(child, SYS_futex);
        set = TClock::now();
        if (kind == kNamed) {
          event->SetEvent();
        } else {
          futex->Raise();
        }
      }
      std::int64_t woke = 0;
      failed = failed || !ReadAll(done[0], &woke, sizeof woke);
      if (round >= kWarmUp) {
        samples[kind].push_back(
            bench::Microseconds(TClock::time_point(TClock::duration(woke)) - set));
      }
    }
  }
  const char quit = kQuit;
  WriteAll(go[1], &quit, 1);
  int status = 0;
  waitpid(child, &status, 0);
  munmap(shared, sizeof(bench::TFutexSignal));
  event.reset();
  std::filesystem::remove_all(dir);
  if (failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "event_wake_bench: the waiting process failed\n");
    return 1;
  }

  const bench::TSummary named = bench::Summarize(samples[kNamed]);
  const bench::TSummary floor = bench::Summarize(samples[kFutex]);
  std::printf("Wake latency, set in one process -> blocked wait returns in another, %d rounds\n",
              kRounds);
  std::printf("%-24s %9s %9s %9s %9s   (us)\n", "", "min", "median", "p99", "max");
  Print("named event", named);
  Print("raw shared futex (floor)", floor);
  Print("eventfd", bench::Summarize(samples[kEventFd]));
  std::vector<double> perRepeat;
  const std::size_t chunk = samples[kNamed].size() / kRepeats;
  for (std::size_t r = 0; r < kRepeats && chunk > 0; ++r) {
    const auto part = [&](const std::vector<double>& all) {
      const auto from = all.begin() + static_cast<std::ptrdiff_t>(r * chunk);
      return bench::Summarize({from, from + static_cast<std::ptrdiff_t>(chunk)}).median;
    };
    perRepeat.push_back(part(samples[kNamed]) / part(samples[kFutex]));
  }
  const double median = named.median / floor.median;
  const double p99 = named.p99 / floor.p99;
  const bool medianMet = median <= kGoalRatio;
  const bool p99Met = p99 <= kGoalRatio;
  std::printf(
      "named event / raw shared futex, all rounds: median %.3f x (goal <= %.1f: %s), p99 %.3f x"
      " (goal <= %.1f: %s); median per repeat %s; against eventfd: median %.3f x\n",
      median, kGoalRatio, bench::Verdict(medianMet), p99, kGoalRatio, bench::Verdict(p99Met),
      bench::Format(bench::SpreadOf(perRepeat)).c_str(),
      named.median / bench::Summarize(samples[kEventFd]).median);
  const std::string goal = bench::Printed("<= %.1f x raw shared futex", kGoalRatio);
  bench::PrintSummary(
      "named event wake across processes, median", goal, "raw shared futex",
      bench::Printed("%.3f x (%.2f us vs %.2f us)", median, named.median, floor.median), medianMet);
  bench::PrintSummary("named event wake across processes, p99", goal, "raw shared futex",
                      bench::Printed("%.3f x (%.2f us vs %.2f us)", p99, named.p99, floor.p99),
                      p99Met);
  return 0;
}
