// SPDX-License-Identifier: MIT
#pragma once

namespace ui::win32 {

// The call queue's wake hook: a message posted to a message-only window of the UI thread, whose
// window procedure runs the queue. A posted window message is dispatched by every message loop,
// the system's own modal ones (moving or sizing a window) included.
void InstallQueueWake();
// After this returns the hook is gone and the window destroyed.
void RemoveQueueWake();

}  // namespace ui::win32
