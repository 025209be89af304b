// SPDX-License-Identifier: MIT
#pragma once

// Named events live in the user's runtime directory. A test process that creates workers gets
// a runtime directory of its own, so its events neither wake nor are woken by another test
// running at the same time. Copies meant to share an event are started with the same one.
//
// Under Windows one session holds every name: there this does nothing, and the tests that use
// the program's event share a ctest resource lock instead.

#ifndef _WIN32
#include <stdlib.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

class PrivateSession {
 public:
  PrivateSession() {
#ifndef _WIN32
    std::string pattern = (std::filesystem::temp_directory_path() / "quorlin-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category());
    FDir = pattern;  // mkdtemp makes it 0700
    setenv("XDG_RUNTIME_DIR", FDir.c_str(), 1);
#endif
  }
  ~PrivateSession() {
    std::error_code ignored;
    if (!FDir.empty()) std::filesystem::remove_all(FDir, ignored);
  }
  PrivateSession(const PrivateSession&) = delete;
  PrivateSession& operator=(const PrivateSession&) = delete;

  const std::filesystem::path& Dir() const {
    return FDir;
  }

 private:
  std::filesystem::path FDir;
};

}  // namespace testsupport
