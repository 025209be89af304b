#pragma once

#include <functional>
#include <utility>

namespace rtl {

// A callback bound to an object: the object and one of its methods. Empty until assigned;
// calling an empty one is the caller's mistake, so test Assigned() first.
template <class... Args>
class TMethod {
 public:
  TMethod() = default;

  template <class Object, class Class>
  TMethod(Object* object, void (Class::*method)(Args...))
      : FCall([object, method](Args... args) { (object->*method)(std::move(args)...); }) {}

  bool Assigned() const { return static_cast<bool>(FCall); }
  void operator()(Args... args) const { FCall(std::move(args)...); }

 private:
  std::function<void(Args...)> FCall;
};

}  // namespace rtl
