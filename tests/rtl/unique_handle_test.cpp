// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "rtl/UniqueHandle.h"

namespace {

// A handle kind whose closes are written down, in order.
std::vector<int> gClosed;

struct RecordedTraits {
  using Handle = int;
  static Handle Invalid() noexcept { return -1; }
  static void Close(Handle handle) noexcept { gClosed.push_back(handle); }
};
using Recorded = rtl::TUniqueHandle<RecordedTraits>;

TEST(TUniqueHandle, ClosesEachHandleOnceWhateverWayItLeaves) {
  gClosed.clear();
  {
    Recorded first(1);
    Recorded moved(std::move(first));  // the handle travels; nothing is closed
    EXPECT_FALSE(first.Valid());
    Recorded second(2);
    second = std::move(moved);   // 2 is closed, 1 now lives in `second`
    second = std::move(second);  // a move onto itself keeps it
    Recorded third(3);
    third.Reset(4);            // 3 is closed
    third.Reset(third.Get());  // its own handle again: kept, nothing closed
    EXPECT_EQ(third.Get(), 4);
    const int kept = Recorded(5).Release();  // let go of: never closed here
    EXPECT_EQ(kept, 5);
    Recorded none;
    EXPECT_FALSE(none);
  }
  // At the end of the scope: `third` (4), then `second` (1); the empty ones close nothing.
  EXPECT_EQ(gClosed, (std::vector<int>{2, 3, 4, 1}));
}

}  // namespace
