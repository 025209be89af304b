// SPDX-License-Identifier: MIT
#pragma once

// One handle to a named event's file: opened or created, locked, mapped. Lifetime follows the
// handles, not the file: every handle holds a shared open-file-description lock, so one that
// can take the lock exclusively knows no handle exists anywhere. An opener in that position
// starts the object afresh; a closer in it removes the file.

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Event.h"
#include "rtl/posix/EventInternal.h"
#include "rtl/posix/UniqueFd.h"

namespace rtl::detail {

class NamedEventFile {
 public:
  // The file's shared mapping, unmapped by its owner.
  struct MappingTraits {
    using Handle = NamedObjectHeader*;
    static Handle Invalid() noexcept { return nullptr; }
    static void Close(Handle header) noexcept;
  };
  using Mapping = UniqueHandle<MappingTraits>;

  // The event in `fileName` under `directory`: created with the given state if no handle to it
  // exists, otherwise opened as it is. nullptr when the name cannot be had.
  static std::unique_ptr<NamedEventFile> Open(UniqueFd directory, std::string fileName,
                                              TEventState initial, bool& alreadyExisted);
  ~NamedEventFile();
  NamedEventFile(const NamedEventFile&) = delete;
  NamedEventFile& operator=(const NamedEventFile&) = delete;

  std::uint32_t& State() { return FHeader.Get()->state; }
  // The same for every handle to this object in the process (for ThreadSanitizer).
  void* SanitizerKey() const { return FSanitizerKey; }
  // False in a child made by fork(): a handle is not inherited as a live object (the child
  // shares the parent's lock, and the mapping is not carried over).
  bool Live() const;

 private:
  NamedEventFile(UniqueFd directory, std::string fileName, UniqueFd file, Mapping header,
                 unsigned forkGeneration, void* sanitizerKey);

  UniqueFd FDirectory;
  std::string FFileName;
  UniqueFd FFile;
  Mapping FHeader;
  const unsigned FForkGeneration;
  void* const FSanitizerKey;
};

}  // namespace rtl::detail
