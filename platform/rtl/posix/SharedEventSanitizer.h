#pragma once

// ThreadSanitizer sees neither the kernel's half of a set nor that two handles in one process
// map the same word at two addresses, so by itself it finds no order between a set and the
// wait it releases. Under it, each object gets one address in the process on which a set
// releases and a released wait acquires. Elsewhere all of this is nothing.

#include <sys/types.h>

#include "rtl/Sanitizer.h"

#ifdef QUORLIN_TSAN
#include <mutex>
#include <set>
#include <utility>
#endif

namespace rtl::detail {

#ifdef QUORLIN_TSAN
inline void* SanitizerKey(dev_t device, ino_t inode) {
  static std::mutex guard;
  static std::set<std::pair<dev_t, ino_t>> objects;  // nodes never move; a few per test run
  std::lock_guard lock(guard);
  return const_cast<std::pair<dev_t, ino_t>*>(&*objects.insert({device, inode}).first);
}
#else
inline void* SanitizerKey(dev_t, ino_t) {
  return nullptr;
}
#endif
using rtl::SanitizerAcquire;
using rtl::SanitizerRelease;

}  // namespace rtl::detail
