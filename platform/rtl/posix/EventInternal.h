// SPDX-License-Identifier: MIT
#pragma once

// What the posix event's half (posix/Event.cpp) shows its own tests: the file a named event
// lives in, where that file is, and the switch to the two-event sleep of older kernels.

#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/UniqueHandle.h"

namespace rtl::detail {

// Every posix event keeps its state in one 32-bit word that waiters sleep on with futexes: a
// named event's word lives in its file, mapped shared by the user's processes, an unnamed one's
// in the process alone. Bit 0: signalled. Bits 1..31: a generation, bumped by each reset of a
// signalled event. A waiter samples the word while it is not signalled; any change from that
// sample can only come from a set, so the waiter is released even if a reset follows before
// it runs.
inline constexpr std::uint32_t kEventWordSignalled = 1;
inline constexpr std::uint32_t kEventWordGenerationStep = 2;

// What a named event's file holds. The kind and flags words tell a manual-reset event, the one
// kind this layer makes (kind 1, flags 1), from any other object a file of ours may say it is:
// one that says anything else is never opened as an event.
struct TEventFileHeader {
  std::uint32_t magic;  // written last: zero means the creation never finished
  std::uint32_t kind;
  std::uint32_t flags;
  std::uint32_t state;  // the event's word
};

inline constexpr std::uint32_t kEventFileMagic = 0x4E4C5251u;  // "QRLN" in memory order
inline constexpr std::uint32_t kEventFileKind = 1;
inline constexpr std::uint32_t kEventFileFlags = 1;
inline constexpr long kEventFileSize = sizeof(TEventFileHeader);

struct TFdTraits {
  using Handle = int;
  static Handle Invalid() noexcept { return -1; }
  static void Close(Handle fd) noexcept { ::close(fd); }
};

// Owns one file descriptor.
using TUniqueFd = TUniqueHandle<TFdTraits>;

// The file name that stands for an event's name: letters, digits, '-' and '_' as they are, every
// other UTF-16 unit as "%XXXX", so no name can reach outside the directory ('/', "..") and two
// names never share a file. Empty when the result would be too long for a file name.
std::string EventFileName(std::u16string_view name);

// The directory that holds this user's named events, opened: `runtimeDir` (the user's runtime
// directory) when it is a real directory owned by us with mode 0700; otherwise
// `fallbackParent`/quorlin-events-<uid>, created 0700 if missing, and used only if it too is
// ours, a real directory, mode 0700. Invalid when neither can be trusted. The events themselves
// use $XDG_RUNTIME_DIR and /tmp (not $TMPDIR, which may differ between processes).
TUniqueFd OpenEventDirectory(const char* runtimeDir, const std::string& fallbackParent);

// On: the two-event sleep takes the path for kernels without futex_waitv (before 5.16), as it
// does by itself where that call is missing. For tests of that path.
void ForceTwoWordSleepFallback(bool on);

}  // namespace rtl::detail
