// SPDX-License-Identifier: MIT
#pragma once

// The main window's worker opens the session's named wake event in the user's runtime
// directory. A benchmark gets a directory of its own, so it neither wakes a running copy of the
// program nor is woken by one. Children started afterwards inherit it.

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

class TPrivateRuntimeDir {
 public:
  TPrivateRuntimeDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorlin-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))  // 0700, as a runtime directory must be
      throw std::system_error(errno, std::generic_category(), "mkdtemp");
    FDir = pattern;
    setenv("XDG_RUNTIME_DIR", FDir.c_str(), 1);
  }
  ~TPrivateRuntimeDir() {
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }
  TPrivateRuntimeDir(const TPrivateRuntimeDir&) = delete;
  TPrivateRuntimeDir& operator=(const TPrivateRuntimeDir&) = delete;

 private:
  std::filesystem::path FDir;
};

}  // namespace bench
