// SPDX-License-Identifier: MIT
#pragma once

// An X server of our own for measurements that need a real frame: started with -displayfd so it
// picks a free display itself, and stopped when this goes.

#include <sys/types.h>

#include <string>

namespace bench {

class TPrivateXvfb {
 public:
  // Throws if the server cannot be started or does not name its display within a few seconds.
  TPrivateXvfb();
  ~TPrivateXvfb();
  TPrivateXvfb(const TPrivateXvfb&) = delete;
  TPrivateXvfb& operator=(const TPrivateXvfb&) = delete;

  // ":N", for DISPLAY.
  const std::string& Display() const { return FDisplay; }

 private:
  pid_t FPid = 0;
  std::string FDisplay;
};

}  // namespace bench
