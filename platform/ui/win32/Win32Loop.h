// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

namespace ui::win32 {

// Runs code of ours on behalf of a window procedure. Nothing may unwind through the system's
// frames, so an exception is kept, the message loop is ended, and RunLoop() throws it.
void CallGuarded(const std::function<void()>& call) noexcept;

}  // namespace ui::win32
