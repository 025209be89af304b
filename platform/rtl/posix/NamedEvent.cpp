#include "rtl/EventImpl.h"

namespace rtl::detail {

// Placeholder until the shared-memory event lands: the name cannot be had, so callers fall back
// to a private event.
std::unique_ptr<EventImpl> OpenNamedEvent(std::u16string_view, bool, bool, bool& alreadyExisted) {
  alreadyExisted = false;
  return nullptr;
}

}  // namespace rtl::detail
