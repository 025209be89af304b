// SPDX-License-Identifier: MIT
#pragma once

// A TThread whose body is a closure, so a benchmark runs its loops on a thread of the program's
// own kind.

#include <functional>
#include <utility>

#include "rtl/Thread.h"

namespace bench {

class TClosureThread final : public rtl::TThread {
 public:
  TClosureThread(TCreateKey key, std::function<void()> body)
      : TThread(key), FBody(std::move(body)) {}

 protected:
  void Execute() override { FBody(); }

 private:
  std::function<void()> FBody;
};

// Runs `body` on a fresh worker and waits for it.
inline void RunOnWorker(std::function<void()> body) {
  auto worker = rtl::TThread::CreateStarted<TClosureThread>(std::move(body));
  worker->WaitFor();
}

}  // namespace bench
