#pragma once

// What a named object's file holds. Every named object kind shares one namespace (as kernel
// objects do), so the kind is part of the content, not of the file name.

#include <cstdint>

namespace rtl::detail {

struct SharedObjectHeader {
  std::uint32_t magic;  // written last: zero means the creation never finished
  std::uint32_t kind;
  std::uint32_t flags;
  std::uint32_t state;  // the futex word
};

inline constexpr std::uint32_t kSharedObjectMagic = 0x4E4C5251u;  // "QRLN" in memory order
inline constexpr std::uint32_t kSharedObjectKindEvent = 1;
inline constexpr std::uint32_t kSharedEventManualReset = 1u << 0;
inline constexpr long kSharedObjectFileSize = sizeof(SharedObjectHeader);

}  // namespace rtl::detail
