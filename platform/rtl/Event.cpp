// SPDX-License-Identifier: MIT
#include "rtl/Event.h"

#include "rtl/EventImpl.h"

namespace rtl {

TEvent::TEvent(TEventState initial) : FImpl(detail::CreateLocalEvent(initial)) {}

TEvent::TEvent(std::unique_ptr<detail::EventImpl> impl) : FImpl(std::move(impl)) {}

TEvent::~TEvent() = default;

std::unique_ptr<TEvent> TEvent::CreateNamed(const UnicodeString& name, TEventState initial,
                                            bool* alreadyExisted) {
  bool existed = false;
  auto impl = detail::OpenNamedEvent(name, initial, existed);
  if (alreadyExisted) *alreadyExisted = existed;
  if (!impl) return nullptr;
  return std::unique_ptr<TEvent>(new TEvent(std::move(impl)));
}

TWaitResult TEvent::WaitFor(std::uint32_t timeoutMs) {
  return FImpl->Wait(timeoutMs);
}
TWaitResult TEvent::WaitForAny(TEvent& first, TEvent& second, std::uint32_t timeoutMs,
                               int* signalled) {
  int which = 0;
  const TWaitResult result =
      &first == &second ? first.FImpl->Wait(timeoutMs)
                        : detail::WaitForEither(*first.FImpl, *second.FImpl, timeoutMs, which);
  if (signalled) *signalled = result == TWaitResult::wrSignaled ? which : -1;
  return result;
}

void TEvent::SetEvent() {
  FImpl->Set();
}
void TEvent::ResetEvent() {
  FImpl->Reset();
}

}  // namespace rtl
