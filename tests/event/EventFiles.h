// SPDX-License-Identifier: MIT
#pragma once

// Where the named-event tests find an event's file, and what they leave behind.

#include <filesystem>
#include <string>
#include <vector>

#include "rtl/posix/EventInternal.h"

namespace eventtest {

inline std::filesystem::path EventFile(const std::filesystem::path& dir, std::u16string_view name) {
  return dir / rtl::detail::EventFileName(name);
}

inline std::vector<std::string> Entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

}  // namespace eventtest
