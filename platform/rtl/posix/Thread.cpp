// SPDX-License-Identifier: MIT
#include "rtl/SystemThread.h"

#include <pthread.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <system_error>

#include "rtl/Thread.h"
#include "rtl/UnicodeString.h"

namespace rtl {
namespace detail {
namespace {

struct StartArgs {
  SystemThread::Entry entry;
  void* arg;
};

void* Trampoline(void* raw) {
  const std::unique_ptr<StartArgs> start(static_cast<StartArgs*>(raw));
  start->entry(start->arg);
  return nullptr;
}

}  // namespace

struct SystemThread::Handle {
  pthread_t thread;
};

SystemThread::SystemThread(Entry entry, void* arg) : FHandle(std::make_unique<Handle>()) {
  auto start = std::make_unique<StartArgs>(StartArgs{entry, arg});
  if (const int error = pthread_create(&FHandle->thread, nullptr, Trampoline, start.get())) {
    throw std::system_error(error, std::generic_category(), "pthread_create");
  }
  static_cast<void>(start.release());  // the new thread's now
}

SystemThread::~SystemThread() = default;

void SystemThread::Join() {
  pthread_join(FHandle->thread, nullptr);
}

void SystemThread::Detach() {
  pthread_detach(FHandle->thread);
}

void SystemThread::SetName(std::u16string_view name) {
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

}  // namespace detail

bool IsMainThread() {
  // Asked on every hand-off: the two system calls are made once per thread, not each time.
  thread_local const bool initial = gettid() == getpid();
  return initial;
}

}  // namespace rtl
