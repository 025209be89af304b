// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "rtl/UnicodeString.h"

namespace rtl {

// Decimal text: no leading zeros or blanks, no separators, "-" before a negative value.
UnicodeString IntToStr(std::int32_t value);
UnicodeString IntToStr(std::int64_t value);

// Reads an integer the way a user types one, and gives `defaultValue` for anything else.
// Leading spaces are skipped; an optional "+" or "-" follows; then either decimal digits for a
// value in the 32-bit range, or one to eight hexadecimal digits after "$", "x", "X", "0x" or
// "0X", taken as a 32-bit pattern ("$FFFFFFFF" is -1). Total: it never throws and never reads
// past the text.
std::int32_t StrToIntDef(std::u16string_view text, std::int32_t defaultValue);

}  // namespace rtl
