// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "rtl/SysUtils.h"

using rtl::IntToStr;
using rtl::StrToIntDef;

namespace {

struct Reading {
  std::u16string text;
  std::int32_t value;
};

constexpr std::int32_t kRejected = INT32_MIN + 7;  // marks "gives the default"

void PrintTo(const Reading& row, std::ostream* os) {
  *os << '"' << rtl::ToUtf8(row.text) << '"';
}

// Every row is read twice, with two different defaults, so a row that "passes" only because the
// expected value happens to equal the default is caught.
class StrToIntDefTest : public testing::TestWithParam<Reading> {};

TEST_P(StrToIntDefTest, ReadsAsAUserTypesIt) {
  const Reading& row = GetParam();
  const bool rejected = row.value == kRejected;
  EXPECT_EQ(StrToIntDef(row.text, 0), rejected ? 0 : row.value);
  EXPECT_EQ(StrToIntDef(row.text, -99), rejected ? -99 : row.value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StrToIntDefTest,
    testing::Values(
        // What a user types into the number box.
        Reading{u"100", 100}, Reading{u"", kRejected}, Reading{u"abc", kRejected},
        Reading{u"12 ", kRejected}, Reading{u" 12", 12}, Reading{u"   12", 12}, Reading{u"$1F", 31},
        Reading{u"x1F", 31}, Reading{u"0x1F", 31}, Reading{u"X1f", 31}, Reading{u"0X1f", 31},
        Reading{u"$FFFFFFFF", -1}, Reading{u"-5", -5}, Reading{u"2147483648", kRejected},
        Reading{u"65535", 65535}, Reading{u"65536", 65536},
        // The two ends of the range, and one past each.
        Reading{u"2147483647", INT32_MAX}, Reading{u"-2147483648", INT32_MIN},
        Reading{u"-2147483649", kRejected}, Reading{u"99999999999999999999", kRejected},
        // Signs.
        Reading{u"+7", 7}, Reading{u"-0", 0}, Reading{u"+", kRejected}, Reading{u"-", kRejected},
        Reading{u"--5", kRejected}, Reading{u"+-5", kRejected}, Reading{u"- 5", kRejected},
        Reading{u" -5", -5}, Reading{u"-$1F", -31}, Reading{u"+0x1F", 31},
        Reading{u"-$FFFFFFFF", 1}, Reading{u"-$80000000", INT32_MIN}, Reading{u"$-1F", kRejected},
        // Hexadecimal: eight digits at most, at least one, nothing after them.
        Reading{u"$7FFFFFFF", INT32_MAX}, Reading{u"$80000000", INT32_MIN},
        Reading{u"$00000001", 1}, Reading{u"$000000001", kRejected},
        Reading{u"$100000000", kRejected}, Reading{u"$", kRejected}, Reading{u"x", kRejected},
        Reading{u"0x", kRejected}, Reading{u"0X", kRejected}, Reading{u"$G", kRejected},
        Reading{u"$1F ", kRejected}, Reading{u"$ 1F", kRejected}, Reading{u"00x1F", kRejected},
        Reading{u"0xx1F", kRejected}, Reading{u"#1F", kRejected}, Reading{u"1F", kRejected},
        // Decimal: leading zeros are fine; nothing but ASCII digits counts.
        Reading{u"007", 7}, Reading{u"00000000000000000042", 42}, Reading{u"0", 0},
        Reading{u"1.5", kRejected}, Reading{u"1,000", kRejected}, Reading{u"1e3", kRejected},
        Reading{u"\uFF11\uFF12", kRejected},  // full-width digits
        Reading{u"\u0661", kRejected},        // Arabic-Indic digit one
        Reading{u"1\u00A0", kRejected},       // no-break space after
        // Only the plain space is a blank.
        Reading{u"\t12", kRejected}, Reading{u"\u300012", kRejected}, Reading{u"   ", kRejected},
        // A NUL ends nothing: the text is read to its real end.
        Reading{std::u16string(u"12\0"
                               "3",
                               4),
                kRejected}),
    [](const testing::TestParamInfo<Reading>& row) { return "Row" + std::to_string(row.index); });

TEST(IntToStr, WritesPlainDecimal) {
  struct Row {
    std::int64_t value;
    const char16_t* text;
  };
  for (const Row& row :
       {Row{0, u"0"}, Row{7, u"7"}, Row{-5, u"-5"}, Row{5050, u"5050"},
        Row{INT32_MAX, u"2147483647"}, Row{INT32_MIN, u"-2147483648"},
        Row{2305843008139952128, u"2305843008139952128"}, Row{INT64_MIN, u"-9223372036854775808"},
        Row{INT64_MAX, u"9223372036854775807"}}) {
    EXPECT_EQ(IntToStr(row.value), row.text) << row.value;
    if (row.value >= INT32_MIN && row.value <= INT32_MAX) {
      EXPECT_EQ(IntToStr(static_cast<std::int32_t>(row.value)), row.text) << row.value;
    }
  }
}

TEST(IntToStr, RoundTripsThroughStrToIntDef) {
  for (std::int32_t value : {INT32_MIN, -65536, -1, 0, 1, 65535, INT32_MAX}) {
    EXPECT_EQ(StrToIntDef(IntToStr(value), 12345), value);
  }
}

}  // namespace

namespace {

// Every text of up to five characters from the ones the reader cares about: each is read from a
// heap block of exactly its size, so a read past the end shows under AddressSanitizer, and the
// value must round-trip whenever the text was accepted.
TEST(StrToIntDefSweep, IsTotalAndNeverReadsPastTheText) {
  const std::u16string alphabet = u" +-$xX0179aFG\t";
  std::vector<std::size_t> digits;
  for (std::size_t length = 0; length <= 5; ++length) {
    digits.assign(length, 0);
    for (;;) {
      auto text = std::make_unique<char16_t[]>(length);
      for (std::size_t i = 0; i < length; ++i) text[i] = alphabet[digits[i]];
      const std::u16string_view view(text.get(), length);
      const std::int32_t a = StrToIntDef(view, 11111);
      const std::int32_t b = StrToIntDef(view, 22222);
      if (a == b) {
        EXPECT_EQ(StrToIntDef(IntToStr(a), 33333), a);
      } else {
        EXPECT_EQ(a, 11111);
        EXPECT_EQ(b, 22222);
      }
      std::size_t k = 0;
      while (k < length && ++digits[k] == alphabet.size()) digits[k++] = 0;
      if (k == length) break;
    }
  }
}

}  // namespace
