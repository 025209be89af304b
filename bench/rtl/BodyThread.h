#pragma once

// A TThread whose body is a closure, so a benchmark can run a loop on a worker of our own kind.

#include <functional>
#include <utility>

#include "rtl/Thread.h"

namespace bench {

class TBodyThread : public rtl::TThread {
 public:
  TBodyThread(TCreateKey key, std::function<void()> body) : TThread(key), FBody(std::move(body)) {}
  // FBody is ours, so the body must have ended before it goes.
  ~TBodyThread() override { WaitFor(); }

 protected:
  void Execute() override { FBody(); }

 private:
  std::function<void()> FBody;
};

// Runs `body` on a fresh worker and waits for it.
inline void RunOnWorker(std::function<void()> body) {
  auto worker = rtl::TThread::CreateStarted<TBodyThread>(std::move(body));
  worker->WaitFor();
}

}  // namespace bench
