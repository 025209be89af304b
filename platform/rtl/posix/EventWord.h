// SPDX-License-Identifier: MIT
#pragma once

// Every posix event keeps its state in one 32-bit word that waiters sleep on with futexes: a
// named event's word lives in a mapping the user's processes share, an unnamed one's in the
// process alone. Bit 0: signalled. Bits 1..31: a generation, bumped by each reset of a
// signalled event. A waiter samples the word while it is not signalled; any change from that
// sample can only come from a set, so the waiter is released even if a reset follows before
// it runs.

#include <cstdint>

#include "rtl/Event.h"

namespace rtl::detail {

inline constexpr std::uint32_t kEventWordSignalled = 1;
inline constexpr std::uint32_t kEventWordGenerationStep = 2;

struct EventWord {
  std::uint32_t* word;
  bool processShared;  // false: the futex calls may use the cheaper private kind
  void* sanitizerKey;  // one address per object in the process (see posix/Event.cpp)
};

TWaitResult WaitEventWord(const EventWord& event, std::uint32_t timeoutMs);
// Waits for the first of two words to be released: `signalled` tells which (0 or 1; the first
// if both are).
TWaitResult WaitEitherEventWord(const EventWord& first, const EventWord& second,
                                std::uint32_t timeoutMs, int& signalled);
void SetEventWord(const EventWord& event);
void ResetEventWord(const EventWord& event);

}  // namespace rtl::detail
