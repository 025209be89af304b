// SPDX-License-Identifier: MIT
#include "rtl/Event.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <utility>

#include "rtl/Sanitizer.h"
#include "rtl/posix/EventInternal.h"

#ifdef QUORLIN_TSAN
#include <mutex>
#include <set>
#endif

#ifndef SYS_futex_waitv
#define SYS_futex_waitv 449  // the same number on every architecture
#endif

namespace rtl {
namespace detail {
namespace {

// ---- the word and its system calls -----------------------------------------------------------

struct TEventWord {
  std::uint32_t* word;
  bool processShared;  // false: the futex calls may use the cheaper private kind
  void* sanitizerKey;  // one address per object in the process (see SanitizerKeyOf)
};

// An absolute CLOCK_MONOTONIC time; nullopt: none.
using TFutexDeadline = std::optional<timespec>;

// Without futex_waitv the longest sleep on one word of two before the other is looked at.
constexpr std::uint32_t kFallbackRecheckMs = 100;

std::atomic<bool> gFallbackForced{false};
std::atomic<bool> gKernelLacksWaitv{false};

// A word in memory no other process maps can use the cheaper private futexes.
int FutexOp(const TEventWord& event, int op) {
  return event.processShared ? op : op | FUTEX_PRIVATE_FLAG;
}

int ErrorOf(long result) {
  return result < 0 ? errno : 0;
}

bool Earlier(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// On the monotonic clock, so a wait that is interrupted and resumed keeps its original end.
TFutexDeadline FutexDeadlineAfter(std::uint32_t timeoutMs) {
  if (timeoutMs == INFINITE) return std::nullopt;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1'000'000L;
  if (deadline.tv_nsec >= 1'000'000'000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000L;
  }
  return deadline;
}

// Sleeps while the word still holds `expected`: 0 when woken, EAGAIN when it no longer held it,
// ETIMEDOUT once `deadline` has passed, EINTR. Wake-ups without a change can happen.
int FutexSleep(const TEventWord& event, std::uint32_t expected, const TFutexDeadline& deadline) {
  // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC time, so a resumed sleep keeps its end.
  return ErrorOf(syscall(SYS_futex, event.word, FutexOp(event, FUTEX_WAIT_BITSET), expected,
                         deadline ? &*deadline : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY));
}

int SleepOnBothInKernel(const TEventWord& first, std::uint32_t firstExpected,
                        const TEventWord& second, std::uint32_t secondExpected,
                        const TFutexDeadline& deadline) {
  futex_waitv waiters[2] = {};
  const TEventWord* events[2] = {&first, &second};
  const std::uint32_t expected[2] = {firstExpected, secondExpected};
  for (int i = 0; i < 2; ++i) {
    waiters[i].val = expected[i];
    waiters[i].uaddr = reinterpret_cast<std::uintptr_t>(events[i]->word);
    waiters[i].flags = static_cast<std::uint32_t>(FutexOp(*events[i], FUTEX_32));
  }
  // On success it returns the index of the word woken; the caller looks at both anyway.
  return ErrorOf(
      syscall(SYS_futex_waitv, waiters, 2u, 0u, deadline ? &*deadline : nullptr, CLOCK_MONOTONIC));
}

// A thread can then sleep on one word only, and a set of the other one cannot reach it: it
// sleeps on the shared word if there is one and looks at the other at least every
// kFallbackRecheckMs. Nothing is lost, but a lone set of the other word may take that long to
// be seen, and an idle waiter wakes that often. The shared word is the one slept on because
// its setters may be in other processes, which nothing here could ever relay.
int SleepOnOneAndRecheck(const TEventWord& first, std::uint32_t firstExpected,
                         const TEventWord& second, std::uint32_t secondExpected,
                         const TFutexDeadline& deadline) {
  const bool onSecond = second.processShared && !first.processShared;
  const TEventWord& event = onSecond ? second : first;
  const std::uint32_t expected = onSecond ? secondExpected : firstExpected;
  const TFutexDeadline recheck = FutexDeadlineAfter(kFallbackRecheckMs);
  if (deadline && Earlier(*deadline, *recheck)) return FutexSleep(event, expected, deadline);
  const int error = FutexSleep(event, expected, recheck);
  return error == ETIMEDOUT ? 0 : error;
}

// The same as FutexSleep for two words: returns when either is woken or no longer holds its
// sample.
int FutexSleepOnEither(const TEventWord& first, std::uint32_t firstExpected,
                       const TEventWord& second, std::uint32_t secondExpected,
                       const TFutexDeadline& deadline) {
  if (!gFallbackForced.load(std::memory_order_relaxed) &&
      !gKernelLacksWaitv.load(std::memory_order_relaxed)) {
    const int error = SleepOnBothInKernel(first, firstExpected, second, secondExpected, deadline);
    // A seccomp filter that does not know the call may refuse it with EPERM instead.
    if (error != ENOSYS && error != EPERM) return error;
    gKernelLacksWaitv.store(true, std::memory_order_relaxed);
  }
  return SleepOnOneAndRecheck(first, firstExpected, second, secondExpected, deadline);
}

// Sets the signalled bit and wakes every sleeper on the word, in one system call.
void FutexSetAndWakeAll(const TEventWord& event) {
  // A setter killed at any point has either done both or neither. The kernel's OR is invisible
  // to the memory model: the caller publishes its writes with an atomic release first.
  const unsigned long noSecondWake = 0;  // travels in the time-out slot
  syscall(SYS_futex, event.word, FutexOp(event, FUTEX_WAKE_OP), INT_MAX, noSecondWake, event.word,
          FUTEX_OP(FUTEX_OP_OR, kEventWordSignalled, FUTEX_OP_CMP_EQ, 0));
}

std::atomic_ref<std::uint32_t> StateOf(const TEventWord& event) {
  return std::atomic_ref<std::uint32_t>(*event.word);
}

// Whether the event releases a waiter that last saw `seen`, not signalled (or has just
// sampled it). If not, `seen` becomes the word as it is now, still not signalled: the sample
// to sleep on.
bool Released(const TEventWord& event, std::uint32_t& seen) {
  // Acquire: pairs with the setter's release (SetWord), and every change after it is a
  // read-modify-write (the kernel's OR, a reset), so whatever value shows the set carries it.
  const std::uint32_t now = StateOf(event).load(std::memory_order_acquire);
  // A reset only follows a set, so a change from an unsignalled sample means a set came.
  if ((now & kEventWordSignalled) != 0 || now != seen) return true;
  seen = now;
  return false;
}

// The wait on one or two words: looks at each in order, sleeps until one changes, again.
template <typename Sleep>
TWaitResult WaitWords(const TEventWord* const* events, std::uint32_t* seen, int count,
                      std::uint32_t timeoutMs, int& signalled, Sleep sleep) {
  const TFutexDeadline deadline = timeoutMs == 0 ? std::nullopt : FutexDeadlineAfter(timeoutMs);
  for (int i = 0; i < count; ++i) seen[i] = StateOf(*events[i]).load(std::memory_order_acquire);
  int error = 0;
  for (;;) {
    for (int i = 0; i < count; ++i) {
      if (Released(*events[i], seen[i])) {
        SanitizerAcquire(events[i]->sanitizerKey);
        signalled = i;
        return TWaitResult::Signaled;
      }
    }
    if (timeoutMs == 0 || error == ETIMEDOUT) return TWaitResult::Timeout;
    error = sleep(deadline);
    if (error != 0 && error != EAGAIN && error != EINTR && error != ETIMEDOUT) {
      return TWaitResult::Error;
    }
  }
}

TWaitResult WaitWord(const TEventWord& event, std::uint32_t timeoutMs) {
  const TEventWord* events[] = {&event};
  std::uint32_t seen[1];
  int signalled = 0;
  return WaitWords(events, seen, 1, timeoutMs, signalled, [&](const TFutexDeadline& deadline) {
    return FutexSleep(event, seen[0], deadline);
  });
}

TWaitResult WaitEitherWord(const TEventWord& first, const TEventWord& second,
                           std::uint32_t timeoutMs, int& signalled) {
  const TEventWord* events[] = {&first, &second};
  std::uint32_t seen[2];
  return WaitWords(events, seen, 2, timeoutMs, signalled, [&](const TFutexDeadline& deadline) {
    return FutexSleepOnEither(first, seen[0], second, seen[1], deadline);
  });
}

void SetWord(const TEventWord& event) {
  SanitizerRelease(event.sanitizerKey);
  // Publishes what the setter wrote before, in terms the memory model (and ThreadSanitizer) can
  // see. An event already signalled has no sleeper to wake.
  if (StateOf(event).fetch_or(0, std::memory_order_release) & kEventWordSignalled) return;
  FutexSetAndWakeAll(event);
}

void ResetWord(const TEventWord& event) {
  std::atomic_ref<std::uint32_t> state = StateOf(event);
  std::uint32_t seen = state.load(std::memory_order_relaxed);
  while (seen & kEventWordSignalled) {
    if (state.compare_exchange_weak(seen, (seen & ~kEventWordSignalled) + kEventWordGenerationStep,
                                    std::memory_order_acq_rel, std::memory_order_relaxed)) {
      return;
    }
  }
}

// ---- ThreadSanitizer ------------------------------------------------------------------------

// ThreadSanitizer sees neither the kernel's half of a set nor that two handles in one process
// map the same word at two addresses, so by itself it finds no order between a set and the
// wait it releases. Under it, each object gets one address in the process on which a set
// releases and a released wait acquires. Elsewhere the key is nothing.
#ifdef QUORLIN_TSAN
void* SanitizerKeyOf(dev_t device, ino_t inode) {
  static std::mutex guard;
  static std::set<std::pair<dev_t, ino_t>> objects;  // nodes never move; a few per test run
  std::lock_guard lock(guard);
  return const_cast<std::pair<dev_t, ino_t>*>(&*objects.insert({device, inode}).first);
}
#else
void* SanitizerKeyOf(dev_t, ino_t) {
  return nullptr;
}
#endif

// ---- fork ----------------------------------------------------------------------------------

std::atomic<unsigned> gForkGeneration{0};

void CountFork() {
  gForkGeneration.fetch_add(1, std::memory_order_relaxed);
}

unsigned ForkGeneration() {
  [[maybe_unused]] static const bool hooked = pthread_atfork(nullptr, nullptr, CountFork) == 0;
  return gForkGeneration.load(std::memory_order_relaxed);
}

// ---- the file: locks and checks ------------------------------------------------------------

constexpr auto kFileSize = static_cast<std::size_t>(kEventFileSize);

// Open-file-description locks: owned by this handle's open file, so neither another handle
// in this process nor a close() elsewhere in it can take or drop them.
bool TryLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Between our open and our lock a last close may have removed the file, and an opener made a
// new one under the name: holding the old inode would split the object in two.
bool StillAtPath(int directory, const std::string& fileName, int fd) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 &&
         ::fstatat(directory, fileName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

enum class TContent { Unfinished, Event, OtherKind, Foreign };

// Read through the descriptor, not a mapping: a short file must not cost us a SIGBUS.
TContent ReadContent(int fd, TEventFileHeader& header) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return TContent::Foreign;
  if (info.st_size == 0) return TContent::Unfinished;
  if (info.st_size != kEventFileSize) return TContent::Foreign;
  if (::pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
    return TContent::Foreign;
  }
  if (header.magic == 0) return TContent::Unfinished;
  if (header.magic != kEventFileMagic) return TContent::Foreign;
  // An auto-reset event, or any object but ours, is not a kind this layer has.
  if (header.kind != kEventFileKind || header.flags != kEventFileFlags) return TContent::OtherKind;
  return TContent::Event;
}

// The file's shared mapping, unmapped by its owner.
struct TMappingTraits {
  using Handle = TEventFileHeader*;
  static Handle Invalid() noexcept { return nullptr; }
  static void Close(Handle header) noexcept { ::munmap(header, kFileSize); }
};
using TMapping = TUniqueHandle<TMappingTraits>;

TMapping Map(int fd) {
  void* mapped = ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return {};
  ::madvise(mapped, kFileSize, MADV_DONTFORK);
  return TMapping(static_cast<TEventFileHeader*>(mapped));
}

// A file grown by truncation alone gets its blocks at the first write through the mapping, and
// on a full file system that write raises SIGBUS; so the blocks are taken first, as an error.
bool Reserve(int fd) {
  const int error = ::posix_fallocate(fd, 0, kEventFileSize);  // returns the error, not errno
  if (error != EOPNOTSUPP) return error == 0;
  const std::array<char, kFileSize> zeros{};
  std::size_t written = 0;
  while (written < kFileSize) {
    const ssize_t result =
        ::pwrite(fd, zeros.data() + written, kFileSize - written, static_cast<off_t>(written));
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) return false;
    written += static_cast<std::size_t>(result);
  }
  return true;
}

// Under the exclusive lock. Emptied first and the magic written last, so a creator killed
// half way leaves a file the next opener recognises as unfinished.
TMapping Initialise(int fd, TEventState initial) {
  if (::ftruncate(fd, 0) != 0 || !Reserve(fd)) return {};
  ::fchmod(fd, 0600);
  TMapping mapping = Map(fd);
  if (!mapping) return {};
  TEventFileHeader* header = mapping.Get();
  header->kind = kEventFileKind;
  header->flags = kEventFileFlags;
  header->state = initial == TEventState::Signaled ? kEventWordSignalled : 0;
  std::atomic_ref<std::uint32_t>(header->magic).store(kEventFileMagic, std::memory_order_release);
  return mapping;
}

// The exclusive lock is held only for moments (by a creator or a last closer), so an opener
// that finds it taken tries again, briefly; it gives up only if the holder seems stopped.
class TRetry {
 public:
  bool Again() {
    if (FAttempt++ == 0) return true;
    if (std::chrono::steady_clock::now() > FGiveUp) return false;
    if (FAttempt < 16) {
      sched_yield();
    } else {
      // 20 us doubling up to about 1.3 ms, spread a little so rivals do not retry in step.
      const long base = 20'000L << std::min(FAttempt - 16, 6);
      timespec pause{0, base + static_cast<long>(FJitter() % 50'000)};
      ::nanosleep(&pause, nullptr);
    }
    return true;
  }

 private:
  int FAttempt = 0;
  std::chrono::steady_clock::time_point FGiveUp =
      std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::minstd_rand FJitter{static_cast<unsigned>(::getpid())};
};

// ---- the file: one handle ------------------------------------------------------------------

// One handle to a named event's file: opened or created, locked, mapped. Lifetime follows the
// handles, not the file: every handle holds a shared open-file-description lock, so one that
// can take the lock exclusively knows no handle exists anywhere. An opener in that position
// starts the object afresh; a closer in it removes the file.
class TEventFile {
 public:
  // The event in `fileName` under `directory`: created with the given state if no handle to it
  // exists, otherwise opened as it is. nullptr when the name cannot be had.
  static std::unique_ptr<TEventFile> Open(TUniqueFd directory, std::string fileName,
                                          TEventState initial, bool& alreadyExisted);

  TEventFile(TUniqueFd directory, std::string fileName, TUniqueFd file, TMapping header,
             unsigned forkGeneration, void* sanitizerKey)
      : FDirectory(std::move(directory)),
        FFileName(std::move(fileName)),
        FFile(std::move(file)),
        FHeader(std::move(header)),
        FForkGeneration(forkGeneration),
        FWord{&FHeader.Get()->state, true, sanitizerKey} {}
  ~TEventFile();
  TEventFile(const TEventFile&) = delete;
  TEventFile& operator=(const TEventFile&) = delete;

  // The word; none in a child made by fork(): a handle is not inherited as a live object (the
  // child shares the parent's lock, and the mapping is not carried over).
  TEventWord Word() const { return Live() ? FWord : TEventWord{nullptr, true, nullptr}; }

 private:
  bool Live() const { return FForkGeneration == gForkGeneration.load(std::memory_order_relaxed); }

  TUniqueFd FDirectory;
  std::string FFileName;
  TUniqueFd FFile;
  TMapping FHeader;
  const unsigned FForkGeneration;
  // In the mapping, which stays where it is while the handle lives; its sanitizer key is the
  // same for every handle to this object in the process.
  const TEventWord FWord;
};

std::unique_ptr<TEventFile> TEventFile::Open(TUniqueFd directory, std::string fileName,
                                             TEventState initial, bool& alreadyExisted) {
  alreadyExisted = false;
  const unsigned forkGeneration = ForkGeneration();
  TRetry retry;
  while (retry.Again()) {
    // O_NOFOLLOW: a symlink is refused, not followed. O_NONBLOCK: a FIFO does not hold us.
    TUniqueFd file(::openat(directory.Get(), fileName.c_str(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!file.Valid()) {
      if (errno == EINTR) continue;
      return nullptr;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        info.st_nlink > 1) {
      return nullptr;
    }
    if (info.st_nlink == 0) continue;  // removed by a last close since we opened it

    TEventFileHeader header{};
    TMapping mapped;
    if (TryLock(file.Get(), F_WRLCK)) {
      if (!StillAtPath(directory.Get(), fileName, file.Get())) continue;
      // No handle exists anywhere, so whatever the file holds is left over, and is replaced;
      // unless it is not ours at all, which is left untouched.
      if (ReadContent(file.Get(), header) == TContent::Foreign) return nullptr;
      mapped = Initialise(file.Get(), initial);
      if (mapped && !TryLock(file.Get(), F_RDLCK)) mapped.Reset();
      if (!mapped) {
        // Still under the exclusive lock: nothing half made is left for the next opener.
        if (StillAtPath(directory.Get(), fileName, file.Get())) {
          ::unlinkat(directory.Get(), fileName.c_str(), 0);
        }
        return nullptr;
      }
    } else if (TryLock(file.Get(), F_RDLCK)) {
      if (!StillAtPath(directory.Get(), fileName, file.Get())) continue;
      const TContent content = ReadContent(file.Get(), header);
      if (content == TContent::Unfinished) continue;  // its creator died; take it over
      if (content != TContent::Event) return nullptr;
      mapped = Map(file.Get());
      if (!mapped) return nullptr;
      alreadyExisted = true;
    } else {
      continue;  // a creator or a last closer holds it for a moment
    }
    return std::make_unique<TEventFile>(std::move(directory), std::move(fileName), std::move(file),
                                        std::move(mapped), forkGeneration,
                                        SanitizerKeyOf(info.st_dev, info.st_ino));
  }
  return nullptr;
}

TEventFile::~TEventFile() {
  // A forked child only drops its copies of the descriptors: the mapping was never its own, and
  // the address may hold something else there.
  if (!Live()) {
    static_cast<void>(FHeader.Release());
    return;
  }
  // The mapping would keep the locked file description alive past the close below.
  FHeader.Reset();
  // Its own shared lock goes first: two last handles that each tried for the exclusive lock
  // while still holding their shared one would each find the other's, and both leave the file
  // behind. This way whichever lets go last finds no lock but the one it asks for.
  TryLock(FFile.Get(), F_UNLCK);
  if (TryLock(FFile.Get(), F_WRLCK) && StillAtPath(FDirectory.Get(), FFileName, FFile.Get())) {
    ::unlinkat(FDirectory.Get(), FFileName.c_str(), 0);
  }
}

// ---- the directory -------------------------------------------------------------------------

TUniqueFd OpenDirectoryNoFollow(const char* path) {
  return TUniqueFd(::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool Trusted(const TUniqueFd& dir) {
  struct stat info {};
  return dir.Valid() && ::fstat(dir.Get(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

bool KeptAsIs(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
         (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'_';
}

}  // namespace

std::string EventFileName(std::u16string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string file("quorlin-sync.");
  for (const char16_t unit : name) {
    if (KeptAsIs(unit)) {
      file += static_cast<char>(unit);
    } else {
      file += '%';
      for (int shift = 12; shift >= 0; shift -= 4) file += kHex[(unit >> shift) & 0xF];
    }
    if (file.size() > NAME_MAX) return {};
  }
  return file;
}

TUniqueFd OpenEventDirectory(const char* runtimeDir, const std::string& fallbackParent) {
  if (runtimeDir && runtimeDir[0] == '/') {
    TUniqueFd dir = OpenDirectoryNoFollow(runtimeDir);
    if (Trusted(dir)) return dir;
  }
  const std::string fallback = fallbackParent + "/quorlin-events-" + std::to_string(::geteuid());
  const bool created = ::mkdir(fallback.c_str(), 0700) == 0;
  TUniqueFd dir = OpenDirectoryNoFollow(fallback.c_str());
  // The umask may have taken bits from a directory we have just made; one that already stood
  // there is taken only as it is.
  if (created && dir.Valid()) {
    struct stat info {};
    if (::fstat(dir.Get(), &info) == 0 && info.st_uid == ::geteuid()) ::fchmod(dir.Get(), 0700);
  }
  if (Trusted(dir)) return dir;
  return {};
}

void ForceTwoWordSleepFallback(bool on) {
  gFallbackForced.store(on, std::memory_order_relaxed);
}

}  // namespace detail

// ---- the event -----------------------------------------------------------------------------

// An unnamed event's word lives here, a named one's in its file.
struct TEvent::Impl {
  explicit Impl(TEventState initial)
      : localWord(initial == TEventState::Signaled ? detail::kEventWordSignalled : 0) {}
  explicit Impl(std::unique_ptr<detail::TEventFile> named) : file(std::move(named)) {}

  // A handle that is no longer live has no word (word == nullptr): waits fail, sets and resets
  // do nothing.
  detail::TEventWord Word() {
    if (file) return file->Word();
    // In this process alone, so the futex calls on it are the private kind.
    return {&localWord, false, &localWord};
  }

  std::uint32_t localWord = 0;  // touched only through atomic_ref and the kernel
  std::unique_ptr<detail::TEventFile> file;
};

TEvent::TEvent(TEventState initial) : FImpl(std::make_unique<Impl>(initial)) {}

TEvent::TEvent(std::unique_ptr<Impl> impl) : FImpl(std::move(impl)) {}

TEvent::~TEvent() = default;

std::unique_ptr<TEvent> TEvent::OpenNamed(std::u16string_view name, TEventState initial,
                                          bool& alreadyExisted) {
  alreadyExisted = false;
  try {
    // The system makes an unnamed object of an empty name.
    if (name.empty()) return std::make_unique<TEvent>(initial);
    std::string fileName = detail::EventFileName(name);
    if (fileName.empty()) return nullptr;
    detail::TUniqueFd directory =
        detail::OpenEventDirectory(std::getenv("XDG_RUNTIME_DIR"), "/tmp");
    if (!directory.Valid()) return nullptr;
    auto file = detail::TEventFile::Open(std::move(directory), std::move(fileName), initial,
                                         alreadyExisted);
    if (!file) return nullptr;
    return std::unique_ptr<TEvent>(new TEvent(std::make_unique<Impl>(std::move(file))));
  } catch (...) {
    alreadyExisted = false;
    return nullptr;
  }
}

TWaitResult TEvent::WaitFor(std::uint32_t timeoutMs) {
  const detail::TEventWord event = FImpl->Word();
  return event.word ? detail::WaitWord(event, timeoutMs) : TWaitResult::Error;
}

void TEvent::SetEvent() {
  if (const detail::TEventWord event = FImpl->Word(); event.word) detail::SetWord(event);
}

void TEvent::ResetEvent() {
  if (const detail::TEventWord event = FImpl->Word(); event.word) detail::ResetWord(event);
}

TWaitResult TEvent::WaitForEither(TEvent& first, TEvent& second, std::uint32_t timeoutMs,
                                  int& signalled) {
  const detail::TEventWord firstWord = first.FImpl->Word();
  const detail::TEventWord secondWord = second.FImpl->Word();
  if (!firstWord.word || !secondWord.word) return TWaitResult::Error;
  return detail::WaitEitherWord(firstWord, secondWord, timeoutMs, signalled);
}

}  // namespace rtl
