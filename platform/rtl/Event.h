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

enum class TWaitResult { wrSignaled, wrTimeout, wrError };

// The state an event is made in.
enum class TEventState { NotSignaled, Signaled };

namespace detail {
class EventImpl;
}

// An event: signalled or not. Once set it stays signalled until ResetEvent(), and a set releases
// every thread waiting at that moment, even if a reset follows at once (manual reset, the one
// kind there is).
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

  // Waits until `first` or `second` is signalled, or `timeoutMs` has passed. On wrSignaled,
  // `signalled` (if given) is 0 for `first` and 1 for `second`, 0 when both are; otherwise -1.
  // Any two events will do, named or not; the same event twice is a wait for it alone.
  static TWaitResult WaitForAny(TEvent& first, TEvent& second, std::uint32_t timeoutMs,
                                int* signalled = nullptr);

 private:
  explicit TEvent(std::unique_ptr<detail::EventImpl> impl);

  std::unique_ptr<detail::EventImpl> FImpl;
};

}  // namespace rtl
