// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace rtl {

// Text is UTF-16 with value semantics: copying a string copies its characters, so a closure
// that captures one owns its own copy.
using UnicodeString = std::u16string;

// The one place where text crosses to and from UTF-8 (toolkits, test logs). Ill-formed input
// (a lone surrogate, a broken UTF-8 sequence) becomes U+FFFD rather than being dropped.
std::string ToUtf8(std::u16string_view text);
UnicodeString FromUtf8(std::string_view text);

}  // namespace rtl
