// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace rtl::detail {

// The file name that stands for an object name: letters, digits, '-' and '_' as they are, every
// other UTF-16 unit as "%XXXX", so no name can reach outside the directory ('/', "..") and two
// names never share a file. Empty when the result would be too long for a file name.
std::string NamedObjectFileName(std::u16string_view name);

}  // namespace rtl::detail
