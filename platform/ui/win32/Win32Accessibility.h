// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <array>
#include <string>

#include "Win32Handles.h"

namespace ui::win32 {

// Says messages to screen readers as they come, without taking the focus: live regions of no
// size, of which nothing is visible. A screen reader speaks a live region's text when the region
// reports a change. One per form; messages are said only while the form is shown.
class Announcer {
 public:
  explicit Announcer(HWND form) : FForm(form) {}
  ~Announcer();
  Announcer(const Announcer&) = delete;
  Announcer& operator=(const Announcer&) = delete;

  void Say(const std::wstring& message);

 private:
  HWND FForm;
  // A screen reader reads the text after the change is reported, so messages in quick succession
  // (a press and the first lines of its run) take turns instead of overwriting each other.
  std::array<UniqueWindow, 4> FRegions;
  std::array<bool, 4> FMarked{};
  std::size_t FNext = 0;
};

// Ends, on the UI thread, the system's accessibility services the announcers started.
void EndAccessibility();

}  // namespace ui::win32
