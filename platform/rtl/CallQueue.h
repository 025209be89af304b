#pragma once

#include <functional>

namespace rtl {

using TThreadProcedure = std::function<void()>;

// How a window loop asks to be woken when a call is appended to the UI-thread call queue. The
// hook is called by every append, on the appending thread, after the call is in the queue; it
// must only post a wake-up (never run the queue itself). Pass nullptr to remove it; after that
// returns, the old hook is not running and will not be called again.
using TWakeMainThread = void (*)();
void SetWakeMainThread(TWakeMainThread hook);

// Runs, in order, the calls that were queued when it started; returns whether it ran any.
// Called on the UI thread by its message loop; anywhere else it runs nothing and returns false,
// since the calls are the UI thread's to run. An exception thrown by a queued call leaves
// here; the calls after it stay queued and the loop is woken again for them.
bool CheckSynchronize();

}  // namespace rtl
