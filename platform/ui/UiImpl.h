// SPDX-License-Identifier: MIT
#pragma once

// The controls and forms are for the UI thread only, as the toolkits under them are. Debug builds
// check it wherever the window layer reaches its toolkit: a call from another thread stops the
// program there, naming the rule, rather than corrupting the toolkit's state now and then.

#include <cassert>
#include <memory>
#include <utility>

#include "rtl/Thread.h"  // IsMainThread

namespace ui {

inline void AssertUiThread() {
  assert(rtl::IsMainThread() && "controls and forms are for the UI thread only");
}

// The owner of a control's or a form's peer: it is made, reached and destroyed on the UI thread.
template <class Peer>
class TUiPeer {
 public:
  TUiPeer() = default;  // none yet: its owner makes it later, with Reset()
  explicit TUiPeer(std::unique_ptr<Peer> peer) : FPeer(std::move(peer)) { AssertUiThread(); }
  ~TUiPeer() { AssertUiThread(); }
  TUiPeer(const TUiPeer&) = delete;
  TUiPeer& operator=(const TUiPeer&) = delete;

  void Reset(std::unique_ptr<Peer> peer) {
    AssertUiThread();
    FPeer = std::move(peer);
  }

  Peer* operator->() const {
    AssertUiThread();
    assert(FPeer && "the peer is reached before it is made");
    return FPeer.get();
  }
  Peer& operator*() const {
    AssertUiThread();
    assert(FPeer && "the peer is reached before it is made");
    return *FPeer;
  }

 private:
  std::unique_ptr<Peer> FPeer;
};

}  // namespace ui
