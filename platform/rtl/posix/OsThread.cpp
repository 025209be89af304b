#include "rtl/OsThread.h"

#include "rtl/SpinTail.h"
#include "rtl/UnicodeString.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

namespace rtl::os {
namespace {

struct StartArgs {
  NativeThread::Entry entry;
  void* arg;
};

void* Trampoline(void* raw) {
  const std::unique_ptr<StartArgs> start(static_cast<StartArgs*>(raw));
  start->entry(start->arg);
  return nullptr;
}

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

struct NativeThread::Handle {
  pthread_t thread;
};

NativeThread::NativeThread(Entry entry, void* arg) : FHandle(std::make_unique<Handle>()) {
  auto start = std::make_unique<StartArgs>(StartArgs{entry, arg});
  if (const int error = pthread_create(&FHandle->thread, nullptr, Trampoline, start.get())) {
    throw std::system_error(error, std::generic_category(), "pthread_create");
  }
  static_cast<void>(start.release());  // the new thread's now
}

NativeThread::~NativeThread() = default;

void NativeThread::Join() {
  pthread_join(FHandle->thread, nullptr);
}

void NativeThread::Detach() {
  pthread_detach(FHandle->thread);
}

void NativeThread::SetName(std::u16string_view name) {
  // Linux refuses a name longer than 15 bytes outright: cut it, at a character boundary.
  constexpr std::size_t kMaxNameBytes = 15;
  std::string utf8 = ToUtf8(name);
  if (utf8.size() > kMaxNameBytes) {
    std::size_t length = kMaxNameBytes;
    while (length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80) --length;
    utf8.resize(length);
  }
  pthread_setname_np(FHandle->thread, utf8.c_str());
}

struct UiWake::Handle {
  std::mutex mutex;
  std::condition_variable signalled_cv;
  bool signalled = false;
};

UiWake::UiWake() : FHandle(std::make_unique<Handle>()) {}
UiWake::~UiWake() = default;

void UiWake::Signal() {
  {
    std::lock_guard lock(FHandle->mutex);
    FHandle->signalled = true;
  }
  FHandle->signalled_cv.notify_one();
}

void UiWake::Wait() {
  std::unique_lock lock(FHandle->mutex);
  FHandle->signalled_cv.wait(lock, [this] { return FHandle->signalled; });
  FHandle->signalled = false;
}

// Even with the tightest timer the kernel wakes a thread tens of microseconds late, which on
// a 1 ms pause is a few percent: the last stretch before the deadline is spun instead.
void SleepAtLeast(unsigned milliseconds) {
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

bool IsInitialThread() {
  // Asked on every hand-off: the two system calls are made once per thread, not each time.
  thread_local const bool initial = gettid() == getpid();
  return initial;
}

}  // namespace rtl::os
