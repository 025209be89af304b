// SPDX-License-Identifier: MIT
#pragma once

// The one owner of an operating-system handle: it closes the handle exactly once, when the owner
// goes or is given another handle, and it can be moved but not copied. What a handle is, which
// value means "none" and how it is closed come from a traits type, one per kind of handle, kept
// beside the system header that defines the kind:
//
//   struct TFdTraits {
//     using Handle = int;
//     static Handle Invalid() noexcept { return -1; }
//     static void Close(Handle fd) noexcept { ::close(fd); }
//   };
//   using TUniqueFd = rtl::TUniqueHandle<TFdTraits>;
//
// Two kinds that share a C type (a kernel event and a thread are both a HANDLE) get two traits
// types, so that one is never handed where the other is meant.

#include <utility>

namespace rtl {

template <class Traits>
class TUniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  TUniqueHandle() noexcept = default;
  explicit TUniqueHandle(Handle handle) noexcept : FHandle(handle) {}
  ~TUniqueHandle() { Reset(); }

  TUniqueHandle(const TUniqueHandle&) = delete;
  TUniqueHandle& operator=(const TUniqueHandle&) = delete;
  TUniqueHandle(TUniqueHandle&& other) noexcept : FHandle(other.Release()) {}
  TUniqueHandle& operator=(TUniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  Handle Get() const noexcept { return FHandle; }
  bool Valid() const noexcept { return FHandle != Traits::Invalid(); }
  explicit operator bool() const noexcept { return Valid(); }

  // Closes the handle held, if any, and takes `handle` in its place. Given the handle it holds
  // already, it keeps it: a handle is never closed while its owner still holds it.
  void Reset(Handle handle = Traits::Invalid()) noexcept {
    if (handle == FHandle) return;
    const Handle old = std::exchange(FHandle, handle);
    if (old != Traits::Invalid()) Traits::Close(old);
  }

  // Lets go of the handle without closing it: the caller owns it now.
  [[nodiscard]] Handle Release() noexcept { return std::exchange(FHandle, Traits::Invalid()); }

 private:
  Handle FHandle = Traits::Invalid();
};

}  // namespace rtl
