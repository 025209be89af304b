// SPDX-License-Identifier: MIT
#include "rtl/Event.h"

namespace rtl {

std::unique_ptr<TEvent> TEvent::CreateNamed(const UnicodeString& name, TEventState initial,
                                            bool* alreadyExisted) {
  bool existed = false;
  auto event = OpenNamed(name, initial, existed);
  // A null event reports false here, whatever OpenNamed left in `existed`.
  if (alreadyExisted) *alreadyExisted = event && existed;
  return event;
}

TWaitResult TEvent::WaitForAny(TEvent& first, TEvent& second, std::uint32_t timeoutMs,
                               int* signalled) {
  // Stays 0 when both arguments are one event, since WaitForEither, which takes two distinct
  // events, is then bypassed: a signalled wait reports 0.
  int which = 0;
  const TWaitResult result =
      &first == &second ? first.WaitFor(timeoutMs) : WaitForEither(first, second, timeoutMs, which);
  // After a time-out or error `which` is ignored and -1 goes out.
  if (signalled) *signalled = result == TWaitResult::Signaled ? which : -1;
  return result;
}

}  // namespace rtl
