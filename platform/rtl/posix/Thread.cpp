// SPDX-License-Identifier: MIT
#include "rtl/Thread.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "rtl/PauseTuning.h"
#include "rtl/UnicodeString.h"

namespace rtl {

struct TThread::Impl {
  pthread_t thread{};
};

void TThread::TImplDelete::operator()(Impl* impl) const noexcept {
  delete impl;  // joined or detached by then
}

std::unique_ptr<TThread::Impl, TThread::TImplDelete> TThread::StartSystemThread(TThread& self) {
  std::unique_ptr<Impl, TImplDelete> impl(new Impl);
  auto run = [](void* thread) -> void* {
    Body(*static_cast<TThread*>(thread));
    return nullptr;
  };
  if (const int error = pthread_create(&impl->thread, nullptr, run, &self)) {
    throw std::system_error(error, std::generic_category(), "pthread_create");
  }
  return impl;
}

void TThread::JoinSystemThread() {
  pthread_join(FImpl->thread, nullptr);
}

void TThread::DetachSystemThread() {
  pthread_detach(FImpl->thread);
}

void TThread::NameThread(const UnicodeString& name) {
  // Linux refuses a name longer than 15 bytes outright: cut it, at a character boundary.
  constexpr std::size_t kMaxNameBytes = 15;
  std::string utf8 = ToUtf8(name);
  if (utf8.size() > kMaxNameBytes) {
    std::size_t length = kMaxNameBytes;
    while (length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80) --length;
    utf8.resize(length);
  }
  pthread_setname_np(FImpl->thread, utf8.c_str());
}

bool IsMainThread() {
  // Asked on every hand-off: the two system calls are made once per thread, not each time.
  thread_local const bool initial = gettid() == getpid();
  return initial;
}

namespace {

// The kernel adds "timer slack" to every sleep so it can batch wake-ups; 50 us by default. A
// thread that pauses a millisecond at a time asks for the least (0 would mean "the default").
void UseTightestTimer() {
  thread_local bool done = false;
  if (!done) {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    done = true;
  }
}

std::int64_t MonotonicNowNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void SleepUntil(std::int64_t monotonicNs) {
  const timespec until{static_cast<time_t>(monotonicNs / 1'000'000'000),
                       static_cast<long>(monotonicNs % 1'000'000'000)};
  // An absolute end keeps the sleep whole when a signal interrupts it.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace

// Even with the tightest timer the kernel wakes a thread tens of microseconds late, which on
// a 1 ms pause is a few percent: the last stretch before the deadline is spun instead.
void TThread::Sleep(unsigned milliseconds) {
  UseTightestTimer();
  thread_local detail::TSpinTail tail;
  const std::int64_t start = MonotonicNowNs();
  const std::int64_t deadline = start + std::int64_t{milliseconds} * 1'000'000;
  const std::int64_t wakeAt = deadline - tail.Ns();
  std::int64_t now = start;
  if (wakeAt > start) {
    SleepUntil(wakeAt);
    now = MonotonicNowNs();
    tail.Observe(now - wakeAt);
  }
  while (now < deadline) now = MonotonicNowNs();
}

}  // namespace rtl
