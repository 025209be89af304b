// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "rtl/UnicodeString.h"

namespace ui::win32 {

// wchar_t is UTF-16 on Windows too: the conversion is a copy, never a re-encoding.
inline std::wstring ToWide(const rtl::UnicodeString& text) {
  return std::wstring(text.begin(), text.end());
}

inline rtl::UnicodeString FromWide(const wchar_t* text, std::size_t length) {
  return rtl::UnicodeString(text, text + length);
}

}  // namespace ui::win32
