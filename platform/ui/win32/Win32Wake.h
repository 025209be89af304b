// SPDX-License-Identifier: MIT
#pragma once

namespace ui::win32 {

// The call queue's wake hook: a message posted to a message-only window of the UI thread, whose
// window procedure runs the queue. A posted window message is dispatched by every message loop,
// the system's own modal ones (moving or sizing a window) included.
void InstallQueueWake();
// Makes the window, unless it is there, and wakes it for whatever was queued before. The message
// loop calls it as it starts: no queued call could run sooner, and the first window's first frame
// does not wait for it.
void StartQueueWake();
// After this returns the hook is gone and the window destroyed.
void RemoveQueueWake();

}  // namespace ui::win32
