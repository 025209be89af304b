// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "rtl/UnicodeString.h"

using rtl::FromUtf8;
using rtl::ToUtf8;

TEST(Utf8, RoundTripsEveryPlane) {
  // The emoji is a surrogate pair in UTF-16, so two units must join into one four-byte sequence.
  const std::u16string text = u"memMsg 线程启动... \U0001F600 é";
  EXPECT_EQ(ToUtf8(text),
            "memMsg \xE7\xBA\xBF\xE7\xA8\x8B\xE5\x90\xAF\xE5\x8A\xA8... "
            "\xF0\x9F\x98\x80 \xC3\xA9");
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
  // Four characters plus three dots: a source file read in the wrong encoding would change this
  // count.
  EXPECT_EQ(std::u16string(u"线程启动...").size(), 7u);
}

TEST(Utf8, IllFormedInputBecomesReplacementCharacters) {
  // The literal is split because `b` is a hex digit and would extend the escape.
  EXPECT_EQ(ToUtf8(u"a\xD800"
                   "b"),
            "a\xEF\xBF\xBD"
            "b");                                  // lone high surrogate
  EXPECT_EQ(ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");    // lone low surrogate
  EXPECT_EQ(FromUtf8("a\xE7\xBA"), u"a\xFFFD");    // truncated sequence at the end
  // Both bytes together yield one replacement, not one each.
  EXPECT_EQ(FromUtf8("\xC0\xAF"), u"\xFFFD");      // overlong "/"
  EXPECT_EQ(FromUtf8("\xED\xA0\x80"), u"\xFFFD");  // encoded surrogate
  EXPECT_EQ(FromUtf8("\xFF"
                     "x"),
            u"\xFFFD"
            "x");
}
