// SPDX-License-Identifier: MIT
#include "rtl/posix/NamedEventFile.h"
#include "rtl/posix/NamedObjectDirectory.h"
#include "rtl/posix/NamedObjectFileName.h"
#include "rtl/posix/WordEvent.h"

namespace rtl::detail {
namespace {

class NamedEvent final : public WordEvent {
 public:
  explicit NamedEvent(std::unique_ptr<NamedEventFile> file) : FFile(std::move(file)) {}

  // A handle inherited through fork() is dead.
  EventWord Word() override {
    // The mapping is not carried into a forked child, so this test must come before State() goes
    // through it; the null word stands for a dead handle.
    if (!FFile->Live()) return {nullptr, true, nullptr};
    return {&FFile->State(), true, FFile->SanitizerKey()};
  }

 private:
  std::unique_ptr<NamedEventFile> FFile;
};

}  // namespace

std::unique_ptr<EventImpl> OpenNamedEvent(std::u16string_view name, TEventState initial,
                                          bool& alreadyExisted) {
  alreadyExisted = false;
  try {
    // The system makes an unnamed object of an empty name.
    if (name.empty()) return CreateLocalEvent(initial);
    std::string fileName = NamedObjectFileName(name);
    // An empty result means the encoded name is too long for a file name.
    if (fileName.empty()) return nullptr;
    UniqueFd directory = OpenNamedObjectDirectory();
    if (!directory.Valid()) return nullptr;
    auto file =
        NamedEventFile::Open(std::move(directory), std::move(fileName), initial, alreadyExisted);
    if (!file) return nullptr;
    return std::make_unique<NamedEvent>(std::move(file));
  } catch (...) {
    // Open() may already have set this to true when the allocation after it throws, and a failed
    // call must not report an existing object.
    alreadyExisted = false;
    return nullptr;
  }
}

}  // namespace rtl::detail
