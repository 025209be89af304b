// SPDX-License-Identifier: MIT
#pragma once

// Owners of the kernel objects the run-time layer makes. Events, threads and timers are all a
// HANDLE closed with CloseHandle; each is a type of its own, so one is never taken for another.

#include <windows.h>

#include "rtl/UniqueHandle.h"

namespace rtl::detail {

template <class Kind>
struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() noexcept { return nullptr; }
  static void Close(Handle handle) noexcept { CloseHandle(handle); }
};

using UniqueEventHandle = UniqueHandle<KernelHandleTraits<struct EventKind>>;
using UniqueThreadHandle = UniqueHandle<KernelHandleTraits<struct ThreadKind>>;
using UniqueTimerHandle = UniqueHandle<KernelHandleTraits<struct TimerKind>>;

}  // namespace rtl::detail
