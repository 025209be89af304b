// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "rtl/UnicodeString.h"

namespace rtl {

// The time-out of a wait that never times out, declared the same whatever came before. Where
// <windows.h>'s INFINITE macro is in force it hides this name; the macro has the same value.
#pragma push_macro("INFINITE")
#undef INFINITE
inline constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;
#pragma pop_macro("INFINITE")

enum class TWaitResult { Signaled, Timeout, Error };

// The state an event is made in.
enum class TEventState { NotSignaled, Signaled };

// An event: signalled or not. Once set it stays signalled until ResetEvent(), and a set releases
// every thread waiting at that moment, even if a reset follows at once (manual reset, the one
// kind there is).
//
// What a released waiter sees: everything the setting thread wrote before SetEvent() is visible
// to a thread whose wait that set ended (a release by the setter, an acquire by the waiter), and
// so to any wait that finds the event signalled. Between processes the same holds for what they
// share. Linux: the set publishes with a release operation on the event's word before the kernel
// sets its bit and wakes, and a waiter reads the word with an acquire operation. Windows: the
// system's functions that signal an object and those that wait on one order memory so.
class TEvent {
 public:
  // An unnamed event, private to this process.
  explicit TEvent(TEventState initial);

  // The event called `name`, shared by every process of the user's session: created in state
  // `initial` if nobody holds it, otherwise opened as it is, `initial` then being ignored (as
  // the system does for kernel events). Returns nullptr when the name cannot be had: held by
  // something that is not such an event, or in a place that cannot be trusted.
  static std::unique_ptr<TEvent> CreateNamed(const UnicodeString& name, TEventState initial,
                                             bool* alreadyExisted = nullptr);

  ~TEvent();
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  // Waits until the event is signalled or `timeoutMs` has passed (INFINITE: no time-out).
  TWaitResult WaitFor(std::uint32_t timeoutMs);
  void SetEvent();
  void ResetEvent();

  // Waits until `first` or `second` is signalled, or `timeoutMs` has passed. On Signaled,
  // `signalled` (if given) is 0 for `first` and 1 for `second`, 0 when both are; otherwise -1.
  // Any two events will do, named or not; the same event twice is a wait for it alone.
  static TWaitResult WaitForAny(TEvent& first, TEvent& second, std::uint32_t timeoutMs,
                                int* signalled = nullptr);

 private:
  // The event as its operating system keeps it (posix/Event.cpp, win32/Event.cpp).
  struct Impl;
  explicit TEvent(std::unique_ptr<Impl> impl);

  // The operating-system half's.
  // nullptr when the name cannot be had; `alreadyExisted` tells whether it was opened.
  static std::unique_ptr<TEvent> OpenNamed(std::u16string_view name, TEventState initial,
                                           bool& alreadyExisted);
  // The first of two distinct events to be signalled: `signalled` is then 0 or 1 (0 if both are).
  static TWaitResult WaitForEither(TEvent& first, TEvent& second, std::uint32_t timeoutMs,
                                   int& signalled);

  std::unique_ptr<Impl> FImpl;
};

}  // namespace rtl
