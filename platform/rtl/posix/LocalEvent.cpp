#include <chrono>
#include <condition_variable>
#include <mutex>

#include "rtl/EventImpl.h"

namespace rtl::detail {
namespace {

class LocalEvent final : public EventImpl {
 public:
  LocalEvent(bool manualReset, bool initialState)
      : FManualReset(manualReset), FSignalled(initialState) {}

  TWaitResult Wait(std::uint32_t timeoutMs) override {
    std::unique_lock lock(FMutex);
    // A set bumps the generation, so a waiter is released by a set even if a reset follows
    // before it gets to run.
    const std::uint64_t seen = FGeneration;
    auto released = [&] { return FSignalled || (FManualReset && FGeneration != seen); };
    if (timeoutMs == INFINITE) {
      FChanged.wait(lock, released);
    } else if (!FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), released)) {
      return TWaitResult::wrTimeout;
    }
    if (!FManualReset) FSignalled = false;
    return TWaitResult::wrSignaled;
  }

  void Set() override {
    {
      std::lock_guard lock(FMutex);
      if (FSignalled) return;
      FSignalled = true;
      ++FGeneration;
    }
    if (FManualReset) {
      FChanged.notify_all();
    } else {
      FChanged.notify_one();
    }
  }

  void Reset() override {
    std::lock_guard lock(FMutex);
    FSignalled = false;
  }

 private:
  const bool FManualReset;
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FSignalled;
  std::uint64_t FGeneration = 0;
};

}  // namespace

std::unique_ptr<EventImpl> CreateLocalEvent(bool manualReset, bool initialState) {
  return std::make_unique<LocalEvent>(manualReset, initialState);
}

}  // namespace rtl::detail
