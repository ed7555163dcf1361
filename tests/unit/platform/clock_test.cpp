// The real platform layer: FILETIME ticks of the wall clock, their order, the pause.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(Clock, ReadsWallClockTicksSince1601) {
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const file_time now = current_file_time();
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  const int64_t seconds_since_1970 = static_cast<int64_t>(now / ticks_per_second) - 11644473600;
  EXPECT_GE(seconds_since_1970, before);
  EXPECT_LE(seconds_since_1970, after);
}

TEST(Clock, CompareOrdersAsUnsigned64Bit) {
  struct compare_case {
    file_time a, b;
    int sign;
  } cases[] = {
      {1, 2, -1},
      {2, 1, 1},
      {5, 5, 0},
      {0, UINT64_MAX, -1},
      {UINT64_MAX, 0x7fffffffffffffffu, 1},
      {0x8000000000000000u, 0x7fffffffffffffffu, 1},
  };
  for (const compare_case& c : cases) {
    const int result = compare_file_time(c.a, c.b);
    EXPECT_EQ(c.sign, (result > 0) - (result < 0)) << c.a << " vs " << c.b;
  }
}

TEST(Clock, SleepLastsAtLeastTheRequestedTime) {
  const file_time start = current_file_time();
  sleep_milliseconds(0);
  sleep_milliseconds(30);
  EXPECT_GE(current_file_time() - start, 30u * ticks_per_second / 1000u);
}

}  // namespace
