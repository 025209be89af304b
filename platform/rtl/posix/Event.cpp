// SPDX-License-Identifier: MIT
#include "rtl/posix/NamedEventFile.h"

#include "rtl/Sanitizer.h"
#include "rtl/posix/EventWord.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>

#ifdef QUORLIN_TSAN
#include <mutex>
#include <set>
#include <utility>
#endif

namespace rtl::detail {
namespace {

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

constexpr auto kFileSize = static_cast<std::size_t>(kNamedObjectFileSize);

// ---- fork ----------------------------------------------------------------------------------

std::atomic<unsigned> gForkGeneration{0};

void CountFork() {
  gForkGeneration.fetch_add(1, std::memory_order_relaxed);
}

unsigned ForkGeneration() {
  [[maybe_unused]] static const bool hooked = pthread_atfork(nullptr, nullptr, CountFork) == 0;
  return gForkGeneration.load(std::memory_order_relaxed);
}

// ---- locks and checks ----------------------------------------------------------------------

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

enum class Content { Unfinished, Event, OtherKind, Foreign };

// Read through the descriptor, not a mapping: a short file must not cost us a SIGBUS.
Content ReadContent(int fd, NamedObjectHeader& header) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Content::Foreign;
  if (info.st_size == 0) return Content::Unfinished;
  if (info.st_size != kNamedObjectFileSize) return Content::Foreign;
  if (::pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
    return Content::Foreign;
  }
  if (header.magic == 0) return Content::Unfinished;
  if (header.magic != kNamedObjectMagic) return Content::Foreign;
  if (header.kind != kNamedObjectKindEvent) return Content::OtherKind;
  if (header.flags & ~kNamedEventManualReset) return Content::Foreign;
  // An auto-reset event is not a kind this layer has.
  if (header.flags != kNamedEventManualReset) return Content::OtherKind;
  return Content::Event;
}

NamedEventFile::Mapping Map(int fd) {
  void* mapped = ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return {};
  ::madvise(mapped, kFileSize, MADV_DONTFORK);
  return NamedEventFile::Mapping(static_cast<NamedObjectHeader*>(mapped));
}

// Under the exclusive lock. Emptied first and the magic written last, so a creator killed
// half way leaves a file the next opener recognises as unfinished.
NamedEventFile::Mapping Initialise(int fd, TEventState initial) {
  if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, kNamedObjectFileSize) != 0) return {};
  ::fchmod(fd, 0600);
  NamedEventFile::Mapping mapping = Map(fd);
  if (!mapping) return {};
  NamedObjectHeader* header = mapping.Get();
  header->kind = kNamedObjectKindEvent;
  header->flags = kNamedEventManualReset;
  header->state = initial == TEventState::Signaled ? kEventWordSignalled : 0;
  std::atomic_ref<std::uint32_t>(header->magic).store(kNamedObjectMagic, std::memory_order_release);
  return mapping;
}

// The exclusive lock is held only for moments (by a creator or a last closer), so an opener
// that finds it taken tries again, briefly; it gives up only if the holder seems stopped.
class Retry {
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

}  // namespace

std::unique_ptr<NamedEventFile> NamedEventFile::Open(UniqueFd directory, std::string fileName,
                                                     TEventState initial, bool& alreadyExisted) {
  alreadyExisted = false;
  const unsigned forkGeneration = ForkGeneration();
  Retry retry;
  while (retry.Again()) {
    // O_NOFOLLOW: a symlink is refused, not followed. O_NONBLOCK: a FIFO does not hold us.
    UniqueFd file(::openat(directory.Get(), fileName.c_str(),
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

    NamedObjectHeader header{};
    Mapping mapped;
    if (TryLock(file.Get(), F_WRLCK)) {
      if (!StillAtPath(directory.Get(), fileName, file.Get())) continue;
      // No handle exists anywhere, so whatever the file holds is left over, and is replaced;
      // unless it is not ours at all, which is left untouched.
      if (ReadContent(file.Get(), header) == Content::Foreign) return nullptr;
      mapped = Initialise(file.Get(), initial);
      if (mapped && !TryLock(file.Get(), F_RDLCK)) mapped.Reset();
      if (!mapped) return nullptr;
    } else if (TryLock(file.Get(), F_RDLCK)) {
      if (!StillAtPath(directory.Get(), fileName, file.Get())) continue;
      const Content content = ReadContent(file.Get(), header);
      if (content == Content::Unfinished) continue;  // its creator died; take it over
      if (content != Content::Event) return nullptr;
      mapped = Map(file.Get());
      if (!mapped) return nullptr;
      alreadyExisted = true;
    } else {
      continue;  // a creator or a last closer holds it for a moment
    }
    return std::unique_ptr<NamedEventFile>(new NamedEventFile(
        std::move(directory), std::move(fileName), std::move(file), std::move(mapped),
        forkGeneration, SanitizerKeyOf(info.st_dev, info.st_ino)));
  }
  return nullptr;
}

NamedEventFile::NamedEventFile(UniqueFd directory, std::string fileName, UniqueFd file,
                               Mapping header, unsigned forkGeneration, void* sanitizerKey)
    : FDirectory(std::move(directory)),
      FFileName(std::move(fileName)),
      FFile(std::move(file)),
      FHeader(std::move(header)),
      FForkGeneration(forkGeneration),
      FSanitizerKey(sanitizerKey) {}

NamedEventFile::~NamedEventFile() {
  // A forked child only drops its copies of the descriptors: the mapping was never its own, and
  // the address may hold something else there.
  if (!Live()) {
    static_cast<void>(FHeader.Release());
    return;
  }
  // The mapping would keep the locked file description alive past the close below.
  FHeader.Reset();
  if (TryLock(FFile.Get(), F_WRLCK) && StillAtPath(FDirectory.Get(), FFileName, FFile.Get())) {
    ::unlinkat(FDirectory.Get(), FFileName.c_str(), 0);
  }
}

bool NamedEventFile::Live() const {
  return FForkGeneration == gForkGeneration.load(std::memory_order_relaxed);
}

void NamedEventFile::MappingTraits::Close(Handle header) noexcept {
  ::munmap(header, kFileSize);
}

}  // namespace rtl::detail
