// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include "rtl/CallQueue.h"

namespace rtl {

// A callback bound to an object: the object and one of its methods. Empty until assigned;
// calling an empty one is the caller's mistake, so test Assigned() first. What the method
// queues for the UI thread belongs to the object (debug builds check that none of it outlives
// the object; see CallQueue.h).
template <class... Args>
class TMethod {
 public:
  TMethod() = default;

  template <class Object, class Class>
  TMethod(Object* object, void (Class::*method)(Args...))
      : FCall([object, method](Args... args) { (object->*method)(std::move(args)...); }),
        FObject(AddressOf(object)) {}

  bool Assigned() const { return static_cast<bool>(FCall); }
  void operator()(Args... args) const {
    const detail::TCallOwnerScope owner(FObject);
    FCall(std::move(args)...);
  }

 private:
  // The whole object's address, whichever base the method belongs to.
  template <class Object>
  static const void* AddressOf(Object* object) {
    if constexpr (std::is_polymorphic_v<Object>) {
      return dynamic_cast<const void*>(object);
    } else {
      return object;
    }
  }

  std::function<void(Args...)> FCall;
  const void* FObject = nullptr;
};

}  // namespace rtl
