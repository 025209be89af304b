// SPDX-License-Identifier: MIT
#pragma once

// What every posix event is, named or not: one event word (EventWord.h). The two-event
// wait needs both words, so it takes each event as this.

#include "rtl/EventImpl.h"
#include "rtl/posix/EventWord.h"

namespace rtl::detail {

class WordEvent : public EventImpl {
 public:
  // A handle that is no longer live has no word (word == nullptr): waits fail, sets and
  // resets do nothing.
  virtual EventWord Word() = 0;

  TWaitResult Wait(std::uint32_t timeoutMs) final {
    const EventWord event = Word();
    return event.word ? WaitEventWord(event, timeoutMs) : TWaitResult::wrError;
  }
  void Set() final {
    if (const EventWord event = Word(); event.word) SetEventWord(event);
  }
  void Reset() final {
    if (const EventWord event = Word(); event.word) ResetEventWord(event);
  }
};

}  // namespace rtl::detail
