// SPDX-License-Identifier: MIT
#pragma once

// What a named object's file holds. Every named object kind shares one namespace (as kernel
// objects do), so the kind is part of the content, not of the file name.

#include <cstdint>

namespace rtl::detail {

struct NamedObjectHeader {
  std::uint32_t magic;  // written last: zero means the creation never finished
  std::uint32_t kind;
  std::uint32_t flags;
  std::uint32_t state;  // the futex word
};

inline constexpr std::uint32_t kNamedObjectMagic = 0x4E4C5251u;  // "QRLN" in memory order
inline constexpr std::uint32_t kNamedObjectKindEvent = 1;
inline constexpr std::uint32_t kNamedEventManualReset = 1u << 0;
inline constexpr long kNamedObjectFileSize = sizeof(NamedObjectHeader);

}  // namespace rtl::detail
