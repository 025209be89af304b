// SPDX-License-Identifier: MIT
#pragma once

// The application, the forms and the controls are for the UI thread only, as the toolkits under
// them are. Debug builds check it wherever the window layer reaches its toolkit: a call from
// another thread stops the program there, naming the rule, rather than corrupting the toolkit's
// state now and then.

#include <cassert>
#include <memory>
#include <utility>

#include "rtl/Thread.h"  // IsMainThread

namespace ui {

inline void AssertUiThread() {
  assert(rtl::IsMainThread() && "controls and forms are for the UI thread only");
}

// The owner of a concept's toolkit half, its Impl: made, reached and destroyed on the UI thread.
// Only the half knows Impl's members, so only the half makes one (Make); the owner destroys it
// with what Make left, and so can be destroyed where Impl is only declared.
template <class Impl>
class TUiImpl {
 public:
  TUiImpl() = default;  // none yet: its owner makes it later
  ~TUiImpl() { AssertUiThread(); }
  TUiImpl(const TUiImpl&) = delete;
  TUiImpl& operator=(const TUiImpl&) = delete;

  template <class... Args>
  void Make(Args&&... args) {
    AssertUiThread();
    FImpl =
        TOwner(new Impl(std::forward<Args>(args)...), TDeleter{[](Impl* impl) { delete impl; }});
  }

  void Reset() {
    AssertUiThread();
    FImpl.reset();
  }

  explicit operator bool() const { return FImpl != nullptr; }

  Impl* operator->() const {
    AssertUiThread();
    assert(FImpl && "the toolkit's half is reached before it is made");
    return FImpl.get();
  }
  Impl& operator*() const {
    AssertUiThread();
    assert(FImpl && "the toolkit's half is reached before it is made");
    return *FImpl;
  }

 private:
  struct TDeleter {
    void (*destroy)(Impl*) = nullptr;
    void operator()(Impl* impl) const { destroy(impl); }
  };
  using TOwner = std::unique_ptr<Impl, TDeleter>;

  TOwner FImpl;
};

}  // namespace ui
