// SPDX-License-Identifier: MIT
#pragma once

// Window benchmarks that need no real screen run on Qt's offscreen platform, unless the caller
// chose a platform. Must run before the application object is made.

#include <QtGlobal>

namespace bench {

inline void UseOffscreenUnlessChosen() {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace bench
