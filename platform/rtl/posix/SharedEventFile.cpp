#include "rtl/posix/SharedEventFile.h"

#include "rtl/posix/SharedEventSanitizer.h"
#include "rtl/posix/SharedEventState.h"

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

namespace rtl::detail {
namespace {

constexpr auto kFileSize = static_cast<std::size_t>(kSharedObjectFileSize);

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
Content ReadContent(int fd, SharedObjectHeader& header) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Content::Foreign;
  if (info.st_size == 0) return Content::Unfinished;
  if (info.st_size != kSharedObjectFileSize) return Content::Foreign;
  if (::pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
    return Content::Foreign;
  }
  if (header.magic == 0) return Content::Unfinished;
  if (header.magic != kSharedObjectMagic) return Content::Foreign;
  if (header.kind != kSharedObjectKindEvent) return Content::OtherKind;
  if (header.flags & ~kSharedEventManualReset) return Content::Foreign;
  // An auto-reset event is not a kind this layer has.
  if (header.flags != kSharedEventManualReset) return Content::OtherKind;
  return Content::Event;
}

SharedEventFile::Mapping Map(int fd) {
  void* mapped = ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return {};
  ::madvise(mapped, kFileSize, MADV_DONTFORK);
  return SharedEventFile::Mapping(static_cast<SharedObjectHeader*>(mapped));
}

// Under the exclusive lock. Emptied first and the magic written last, so a creator killed
// half way leaves a file the next opener recognises as unfinished.
SharedEventFile::Mapping Initialise(int fd, TEventState initial) {
  if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, kSharedObjectFileSize) != 0) return {};
  ::fchmod(fd, 0600);
  SharedEventFile::Mapping mapping = Map(fd);
  if (!mapping) return {};
  SharedObjectHeader* header = mapping.Get();
  header->kind = kSharedObjectKindEvent;
  header->flags = kSharedEventManualReset;
  header->state = initial == TEventState::Signaled ? kEventWordSignalled : 0;
  std::atomic_ref<std::uint32_t>(header->magic)
      .store(kSharedObjectMagic, std::memory_order_release);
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

std::unique_ptr<SharedEventFile> SharedEventFile::Open(UniqueFd directory, std::string fileName,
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

    SharedObjectHeader header{};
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
    return std::unique_ptr<SharedEventFile>(new SharedEventFile(
        std::move(directory), std::move(fileName), std::move(file), std::move(mapped),
        forkGeneration, detail::SanitizerKey(info.st_dev, info.st_ino)));
  }
  return nullptr;
}

SharedEventFile::SharedEventFile(UniqueFd directory, std::string fileName, UniqueFd file,
                                 Mapping header, unsigned forkGeneration, void* sanitizerKey)
    : FDirectory(std::move(directory)),
      FFileName(std::move(fileName)),
      FFile(std::move(file)),
      FHeader(std::move(header)),
      FForkGeneration(forkGeneration),
      FSanitizerKey(sanitizerKey) {}

SharedEventFile::~SharedEventFile() {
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

bool SharedEventFile::Live() const {
  return FForkGeneration == gForkGeneration.load(std::memory_order_relaxed);
}

void SharedEventFile::MappingTraits::Close(Handle header) noexcept {
  ::munmap(header, kFileSize);
}

}  // namespace rtl::detail
