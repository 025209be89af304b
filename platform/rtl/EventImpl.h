// SPDX-License-Identifier: MIT
#pragma once

// What TEvent needs of each OS. Internal to the run-time layer.

#include <cstdint>
#include <memory>
#include <string_view>

#include "rtl/Event.h"

namespace rtl::detail {

class EventImpl {
 public:
  virtual ~EventImpl() = default;
  virtual TWaitResult Wait(std::uint32_t timeoutMs) = 0;
  virtual void Set() = 0;
  virtual void Reset() = 0;
};

// The first of two distinct events to be signalled: `signalled` is then 0 or 1 (0 if both are).
TWaitResult WaitForEither(EventImpl& first, EventImpl& second, std::uint32_t timeoutMs,
                          int& signalled);

std::unique_ptr<EventImpl> CreateLocalEvent(TEventState initial);

// nullptr when the name cannot be had; `alreadyExisted` tells whether it was opened, not created.
std::unique_ptr<EventImpl> OpenNamedEvent(std::u16string_view name, TEventState initial,
                                          bool& alreadyExisted);

}  // namespace rtl::detail
