// SPDX-License-Identifier: MIT
#include "rtl/SystemThread.h"

#include <windows.h>
// After <windows.h>, whose types it uses.
#include <process.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "Kernel.h"
#include "rtl/Thread.h"

namespace rtl {
namespace detail {
namespace {

// Taken while static objects are built, which happens on the process's initial thread.
const DWORD kInitialThreadId = GetCurrentThreadId();

struct StartArgs {
  SystemThread::Entry entry;
  void* arg;
};

unsigned __stdcall Trampoline(void* raw) {
  const std::unique_ptr<StartArgs> start(static_cast<StartArgs*>(raw));
  start->entry(start->arg);
  return 0;
}

}  // namespace

struct SystemThread::Handle {
  detail::UniqueThreadHandle thread;
};

SystemThread::SystemThread(Entry entry, void* arg) : FHandle(std::make_unique<Handle>()) {
  auto start = std::make_unique<StartArgs>(StartArgs{entry, arg});
  const std::uintptr_t thread = _beginthreadex(nullptr, 0, Trampoline, start.get(), 0, nullptr);
  if (thread == 0) throw std::system_error(errno, std::generic_category(), "_beginthreadex");
  static_cast<void>(start.release());  // the new thread's now
  FHandle->thread.Reset(reinterpret_cast<HANDLE>(thread));
}

SystemThread::~SystemThread() = default;

void SystemThread::Join() {
  WaitForSingleObject(FHandle->thread.Get(), INFINITE);
  FHandle->thread.Reset();
}

void SystemThread::Detach() {
  FHandle->thread.Reset();
}

void SystemThread::SetName(std::u16string_view name) {
  // Windows 10 1607 and later: looked up rather than imported, so older systems still start us.
  using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto setDescription =
      reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (!setDescription || !FHandle->thread) return;
  const std::wstring wide(name.begin(), name.end());
  setDescription(FHandle->thread.Get(), wide.c_str());
}

}  // namespace detail

bool IsMainThread() {
  return GetCurrentThreadId() == detail::kInitialThreadId;
}

}  // namespace rtl
