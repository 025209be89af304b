// SPDX-License-Identifier: MIT
#include "rtl/posix/NamedObjectDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace rtl::detail {
namespace {

UniqueFd OpenDirectoryNoFollow(const char* path) {
  return UniqueFd(::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool Trusted(const UniqueFd& dir) {
  struct stat info {};
  return dir.Valid() && ::fstat(dir.Get(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

}  // namespace

UniqueFd OpenNamedObjectDirectory(const char* runtimeDir, const std::string& fallbackParent) {
  if (runtimeDir && runtimeDir[0] == '/') {
    UniqueFd dir = OpenDirectoryNoFollow(runtimeDir);
    if (Trusted(dir)) return dir;
  }
  const std::string fallback = fallbackParent + "/quorlin-events-" + std::to_string(::geteuid());
  const bool created = ::mkdir(fallback.c_str(), 0700) == 0;
  UniqueFd dir = OpenDirectoryNoFollow(fallback.c_str());
  // The umask may have taken bits from a directory we have just made; one that already stood
  // there is taken only as it is.
  if (created && dir.Valid()) {
    struct stat info {};
    if (::fstat(dir.Get(), &info) == 0 && info.st_uid == ::geteuid()) ::fchmod(dir.Get(), 0700);
  }
  if (Trusted(dir)) return dir;
  return {};
}

UniqueFd OpenNamedObjectDirectory() {
  return OpenNamedObjectDirectory(std::getenv("XDG_RUNTIME_DIR"), "/tmp");
}

}  // namespace rtl::detail
