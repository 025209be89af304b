// SPDX-License-Identifier: MIT
#pragma once

// What TThread needs of the UI-thread call queue. Internal to the run-time layer.

#include "rtl/CallQueue.h"

namespace rtl::detail {

// Serves the call queue on the UI thread until `done()` is true, blocking (never polling) while
// there is nothing to run. `done` must become true only together with a call to
// WakeQueueWaiters(), or the wait can miss it. Calls queued before `done` became true are run
// before this returns.
void ServeCallQueueUntil(const std::function<bool()>& done);
void WakeQueueWaiters();

// UI thread only: puts `proc` at the head of the queue and wakes the loop for it.
void QueueCallFirst(TThreadProcedure proc);

}  // namespace rtl::detail
