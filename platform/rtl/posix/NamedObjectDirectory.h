// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "rtl/posix/UniqueFd.h"

namespace rtl::detail {

// The directory that holds this user's named objects, opened: `runtimeDir` (the user's runtime
// directory) when it is a real directory owned by us with mode 0700; otherwise
// `fallbackParent`/quorlin-events-<uid>, created 0700 if missing, and used only if it too is
// ours, a real directory, mode 0700. Invalid when neither can be trusted.
UniqueFd OpenNamedObjectDirectory(const char* runtimeDir, const std::string& fallbackParent);

// The same, for $XDG_RUNTIME_DIR and /tmp (not $TMPDIR, which may differ between processes).
UniqueFd OpenNamedObjectDirectory();

}  // namespace rtl::detail
