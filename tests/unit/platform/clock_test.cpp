// The real platform layer: FILETIME ticks of the wall clock, their order, the pause.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ratio>

namespace {

TEST(Clock, ReadsWallClockTicksSince1601) {
  // std::time() may read a coarse clock a tick behind the precise one, so
  // the bounds come from the precise wall clock, in ticks of 100 ns.
  const auto ticks_since_1970 = [] {
    return std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  constexpr int64_t ticks_1601_to_1970 = 11644473600LL * 10000000;
  const int64_t before = ticks_since_1970();
  const file_time now = current_file_time();
  const int64_t after = ticks_since_1970();
  const int64_t since_1970 = static_cast<int64_t>(now) - ticks_1601_to_1970;
  EXPECT_GE(since_1970, before);
  EXPECT_LE(since_1970, after);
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
