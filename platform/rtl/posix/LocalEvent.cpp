// SPDX-License-Identifier: MIT
#include "rtl/posix/WordEvent.h"

namespace rtl::detail {
namespace {

// The word lives in this process alone, so the futex calls on it are the private kind.
class LocalEvent final : public WordEvent {
 public:
  explicit LocalEvent(TEventState initial)
      : FWord(initial == TEventState::Signaled ? kEventWordSignalled : 0) {}

  EventWord Word() override { return {&FWord, false, &FWord}; }

 private:
  std::uint32_t FWord;  // touched only through atomic_ref and the kernel
};

}  // namespace

std::unique_ptr<EventImpl> CreateLocalEvent(TEventState initial) {
  return std::make_unique<LocalEvent>(initial);
}

}  // namespace rtl::detail
