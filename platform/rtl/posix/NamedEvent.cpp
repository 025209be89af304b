#include "rtl/EventImpl.h"
#include "rtl/posix/SharedEventDirectory.h"
#include "rtl/posix/SharedEventFile.h"
#include "rtl/posix/SharedEventName.h"
#include "rtl/posix/SharedEventSanitizer.h"
#include "rtl/posix/SharedEventState.h"

namespace rtl::detail {
namespace {

class NamedEvent final : public EventImpl {
 public:
  explicit NamedEvent(std::unique_ptr<SharedEventFile> file) : FFile(std::move(file)) {}

  // A handle inherited through fork() is dead: waits fail, sets and resets do nothing.
  TWaitResult Wait(std::uint32_t timeoutMs) override {
    if (!FFile->Live()) return TWaitResult::wrError;
    const TWaitResult result = WaitSharedEvent(FFile->State(), FFile->ManualReset(), timeoutMs);
    if (result == TWaitResult::wrSignaled) SanitizerAcquire(FFile->SanitizerKey());
    return result;
  }
  void Set() override {
    if (!FFile->Live()) return;
    SanitizerRelease(FFile->SanitizerKey());
    SetSharedEvent(FFile->State());
  }
  void Reset() override {
    if (!FFile->Live()) return;
    ResetSharedEvent(FFile->State());
  }

 private:
  std::unique_ptr<SharedEventFile> FFile;
};

}  // namespace

std::unique_ptr<EventImpl> OpenNamedEvent(std::u16string_view name, bool manualReset,
                                          bool initialState, bool& alreadyExisted) {
  alreadyExisted = false;
  try {
    // The system makes an unnamed object of an empty name.
    if (name.empty()) return CreateLocalEvent(manualReset, initialState);
    std::string fileName = SharedObjectFileName(name);
    if (fileName.empty()) return nullptr;
    UniqueFd directory = OpenSharedObjectDirectory();
    if (!directory.Valid()) return nullptr;
    auto file = SharedEventFile::Open(std::move(directory), std::move(fileName), manualReset,
                                      initialState, alreadyExisted);
    if (!file) return nullptr;
    return std::make_unique<NamedEvent>(std::move(file));
  } catch (...) {
    alreadyExisted = false;
    return nullptr;
  }
}

}  // namespace rtl::detail
