// SPDX-License-Identifier: MIT
#pragma once

#include <unistd.h>

#include "rtl/UniqueHandle.h"

namespace rtl::detail {

struct FdTraits {
  using Handle = int;
  static Handle Invalid() noexcept { return -1; }
  static void Close(Handle fd) noexcept { ::close(fd); }
};

// Owns one file descriptor.
using UniqueFd = UniqueHandle<FdTraits>;

}  // namespace rtl::detail
