// SPDX-License-Identifier: MIT
#include "rtl/posix/WordEvent.h"

namespace rtl::detail {

TWaitResult WaitForEither(EventImpl& first, EventImpl& second, std::uint32_t timeoutMs,
                          int& signalled) {
  // Every event made on posix is a WordEvent.
  const EventWord firstWord = static_cast<WordEvent&>(first).Word();
  const EventWord secondWord = static_cast<WordEvent&>(second).Word();
  if (!firstWord.word || !secondWord.word) return TWaitResult::wrError;
  return WaitEitherEventWord(firstWord, secondWord, timeoutMs, signalled);
}

}  // namespace rtl::detail
