// SPDX-License-Identifier: MIT
#pragma once

#include <mutex>
#include <utility>

namespace rtl {

// A value that one thread sets while others read it. Each access holds the lock only for the
// copy: a reader gets its own copy, so whatever it then does with it runs outside the lock.
template <class T>
class TLockedValue {
 public:
  T Get() const {
    std::lock_guard lock(FMutex);
    return FValue;
  }
  void Set(T value) {
    std::lock_guard lock(FMutex);
    FValue = std::move(value);
  }

 private:
  mutable std::mutex FMutex;
  T FValue{};
};

}  // namespace rtl
