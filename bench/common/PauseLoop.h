#pragma once

// Times a loop of pauses: every single pause, and the loop's wall time.

#include <vector>

#include "Stats.h"

namespace bench {

struct TPauseLoop {
  double wallMs = 0;
  TSummary pauseUs;
};

template <class Pause>
TPauseLoop TimePauses(int count, Pause pause) {
  std::vector<double> pauses(static_cast<std::size_t>(count));
  const auto loopStart = TClock::now();
  for (double& each : pauses) {
    const auto start = TClock::now();
    pause();
    each = Microseconds(TClock::now() - start);
  }
  const double wallMs = Microseconds(TClock::now() - loopStart) / 1000.0;
  return {wallMs, Summarize(pauses)};
}

}  // namespace bench
