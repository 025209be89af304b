// SPDX-License-Identifier: MIT
#include "rtl/SysUtils.h"

#include <optional>

namespace rtl {
namespace {

template <class Int>
UnicodeString FormatDecimal(Int value) {
  // Work on the magnitude as unsigned so that the most negative value needs no special case.
  using Unsigned = std::make_unsigned_t<Int>;
  const bool negative = value < 0;
  Unsigned magnitude =
      negative ? Unsigned(0) - static_cast<Unsigned>(value) : static_cast<Unsigned>(value);
  char16_t digits[24];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  UnicodeString text;
  if (negative) text.push_back(u'-');
  while (n > 0) text.push_back(digits[--n]);
  return text;
}

std::optional<unsigned> HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return unsigned(c - u'0');
  if (c >= u'a' && c <= u'f') return unsigned(c - u'a' + 10);
  if (c >= u'A' && c <= u'F') return unsigned(c - u'A' + 10);
  return std::nullopt;
}

// One to eight hex digits, nothing after them.
std::optional<std::uint32_t> ReadHexPattern(std::u16string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t pattern = 0;
  for (char16_t c : digits) {
    const auto d = HexDigit(c);
    if (!d) return std::nullopt;
    pattern = (pattern << 4) | *d;
  }
  return pattern;
}

// Decimal digits only, as a magnitude; stops being representable past 2^31.
std::optional<std::uint32_t> ReadDecimalMagnitude(std::u16string_view digits) {
  constexpr std::uint32_t kLimit = 2147483648u;  // the magnitude of the most negative value
  if (digits.empty()) return std::nullopt;
  std::uint32_t magnitude = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    const auto d = static_cast<std::uint32_t>(c - u'0');
    if (magnitude > (kLimit - d) / 10) return std::nullopt;
    magnitude = magnitude * 10 + d;
  }
  return magnitude;
}

// The digits after a hexadecimal prefix, or nothing when the text has no such prefix.
std::optional<std::u16string_view> HexDigitsAfterPrefix(std::u16string_view text) {
  for (std::u16string_view prefix : {u"0x", u"0X", u"$", u"x", u"X"}) {
    if (text.starts_with(prefix)) return text.substr(prefix.size());
  }
  return std::nullopt;
}

}  // namespace

UnicodeString IntToStr(std::int32_t value) {
  return FormatDecimal(value);
}
UnicodeString IntToStr(std::int64_t value) {
  return FormatDecimal(value);
}

std::int32_t StrToIntDef(std::u16string_view text, std::int32_t defaultValue) {
  const std::size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return defaultValue;
  text.remove_prefix(first);

  bool negative = false;
  if (text.front() == u'+' || text.front() == u'-') {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }

  if (const auto hexDigits = HexDigitsAfterPrefix(text)) {
    const auto pattern = ReadHexPattern(*hexDigits);
    if (!pattern) return defaultValue;
    // A sign before a hex pattern negates it with 32-bit wrap-around, as the pattern itself does.
    const std::uint32_t bits = negative ? 0u - *pattern : *pattern;
    return static_cast<std::int32_t>(bits);
  }

  const auto magnitude = ReadDecimalMagnitude(text);
  if (!magnitude) return defaultValue;
  if (negative) return static_cast<std::int32_t>(0u - *magnitude);
  if (*magnitude > 2147483647u) return defaultValue;
  return static_cast<std::int32_t>(*magnitude);
}

}  // namespace rtl
