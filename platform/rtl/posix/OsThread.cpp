#include "rtl/OsThread.h"

#include "rtl/posix/MonotonicDeadline.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <system_error>

namespace rtl::os {
namespace {

struct StartArgs {
  NativeThread::Entry entry;
  void* arg;
};

void* Trampoline(void* raw) {
  const StartArgs start = *static_cast<StartArgs*>(raw);
  delete static_cast<StartArgs*>(raw);
  start.entry(start.arg);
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

}  // namespace

struct NativeThread::Handle {
  pthread_t thread;
};

NativeThread::NativeThread(Entry entry, void* arg) : FHandle(std::make_unique<Handle>()) {
  auto* start = new StartArgs{entry, arg};
  if (const int error = pthread_create(&FHandle->thread, nullptr, Trampoline, start)) {
    delete start;
    throw std::system_error(error, std::generic_category(), "pthread_create");
  }
}

NativeThread::~NativeThread() = default;

void NativeThread::Join() {
  pthread_join(FHandle->thread, nullptr);
}

void NativeThread::Detach() {
  pthread_detach(FHandle->thread);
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

void SleepAtLeast(unsigned milliseconds) {
  UseTightestTimer();
  const timespec deadline = detail::MonotonicDeadlineAfter(milliseconds);
  // An absolute deadline keeps the pause whole when a signal interrupts it.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

bool IsInitialThread() {
  // Asked on every hand-off: the two system calls are made once per thread, not each time.
  thread_local const bool initial = gettid() == getpid();
  return initial;
}

}  // namespace rtl::os
