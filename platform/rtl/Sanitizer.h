// SPDX-License-Identifier: MIT
#pragma once

// ThreadSanitizer sees only the synchronisation of code built with it. Where an order is made
// by something it cannot see (the kernel, a toolkit built without it), these tell it: a release
// on `key` happens before every later acquire on the same key. Without ThreadSanitizer they are
// nothing.

#if defined(__SANITIZE_THREAD__)
#define QUORLIN_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUORLIN_TSAN 1
#endif
#endif

#ifdef QUORLIN_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace rtl {

#ifdef QUORLIN_TSAN
inline void SanitizerRelease(void* key) {
  __tsan_release(key);
}
inline void SanitizerAcquire(void* key) {
  __tsan_acquire(key);
}
#else
inline void SanitizerRelease(void*) {}
inline void SanitizerAcquire(void*) {}
#endif

}  // namespace rtl
