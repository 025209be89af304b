#pragma once

// The event's state in one 32-bit word that processes share and wait on with futexes.
// Bit 0: signalled. Bits 1..31: a generation, bumped by each reset of a signalled event.
// A waiter samples the word while it is not signalled; any change from that sample can only
// come from a set, so the waiter is released even if a reset follows before it runs.

#include <cstdint>

#include "rtl/Event.h"

namespace rtl::detail {

TWaitResult WaitSharedEvent(std::uint32_t& word, bool manualReset, std::uint32_t timeoutMs);
void SetSharedEvent(std::uint32_t& word);
void ResetSharedEvent(std::uint32_t& word);

}  // namespace rtl::detail
