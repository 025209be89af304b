// SPDX-License-Identifier: MIT
#include "rtl/posix/NamedObjectFileName.h"

#include <climits>

namespace rtl::detail {
namespace {

constexpr std::string_view kPrefix = "quorlin-sync.";

bool KeptAsIs(char16_t unit) {
  // '%' is not in the set, so it is itself escaped and cannot be mistaken for the start of an
  // escape.
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
         (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'_';
}

}  // namespace

std::string NamedObjectFileName(std::u16string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string file(kPrefix);
  for (const char16_t unit : name) {
    if (KeptAsIs(unit)) {
      file += static_cast<char>(unit);
    } else {
      file += '%';
      // Four digits, highest first: u'/' is 0x002F and becomes "%002F".
      for (int shift = 12; shift >= 0; shift -= 4) file += kHex[(unit >> shift) & 0xF];
    }
    // The prefix takes 13 bytes, so a NAME_MAX of 255 leaves room for 242 kept units or 48 escaped
    // ones.
    if (file.size() > NAME_MAX) return {};
  }
  return file;
}

}  // namespace rtl::detail
