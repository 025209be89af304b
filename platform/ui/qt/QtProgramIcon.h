// SPDX-License-Identifier: MIT
#pragma once

namespace ui::qt {

// Gives the program's windows their icon once the first of them has put a frame on the screen:
// reading the images and handing them to the window system costs milliseconds a window need not
// wait for. Call after the application object is made.
void SetProgramIconAfterFirstFrame();

}  // namespace ui::qt
