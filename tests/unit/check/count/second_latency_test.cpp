// The picture's latencies second by second: percentiles within the
// buckets' bound, messages put in the second they were meant to go out,
// and a run longer than the slots kept in wider slots, its counts whole.
#include "check/count/second_latency.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct percentile_case {
  const char* name;
  uint64_t value;
};

TEST(SecondLatency, PercentileWithinAnEighthOfTheValue) {
  const percentile_case cases[] = {
      {"zero", 0},
      {"exact below 16", 15},
      {"first bucket above", 16},
      {"a millisecond", 1000},
      {"odd value", 123457},
      {"just below 2^32", 4294967295},
      {"above the range", 9000000000},
  };
  for (const percentile_case& c : cases) {
    second_latency s;
    // One value twice as large beside it, so that the max does not hold
    // the p50 to the value itself.
    second_latency_record(s, 0, c.value);
    second_latency_record(s, 0, c.value * 2 + 1);
    ASSERT_EQ(1u, s.slots.size()) << c.name;
    const uint64_t p50 = second_percentile(s.slots[0], 50000);
    const double error = static_cast<double>(p50 > c.value ? p50 - c.value : c.value - p50);
    if (c.value < 16) {
      EXPECT_EQ(c.value, p50) << c.name;
    } else if (c.value >> 32 == 0) {
      EXPECT_LE(error, static_cast<double>(c.value) / 8) << c.name << ": p50 " << p50;
    } else {
      EXPECT_EQ(c.value * 2 + 1, p50) << c.name << ": above the range, the max";
    }
    EXPECT_EQ(c.value * 2 + 1, s.slots[0].max) << c.name;
    EXPECT_LE(second_percentile(s.slots[0], 100000), s.slots[0].max) << c.name << ": past the max";
  }
}

TEST(SecondLatency, EachMessageInItsSecond) {
  second_latency s;
  second_latency_record(s, 0, 10);
  second_latency_record(s, 999999, 10);
  second_latency_record(s, 1000000, 20);
  second_latency_record(s, 5500000, 30);
  ASSERT_EQ(6u, s.slots.size());
  EXPECT_EQ(2u, s.slots[0].count);
  EXPECT_EQ(1u, s.slots[1].count);
  EXPECT_EQ(0u, s.slots[3].count);
  EXPECT_EQ(30u, second_percentile(s.slots[5], 50000));
  EXPECT_EQ(0u, second_percentile(s.slots[3], 50000)) << "an empty second";
}

TEST(SecondLatency, ALongRunInWiderSlots) {
  second_latency s;
  // A message every second for three times the slots' seconds.
  const int64_t seconds = 3 * static_cast<int64_t>(second_latency_max_slots);
  for (int64_t t = 0; t < seconds; ++t)
    second_latency_record(s, t * 1000000, static_cast<uint64_t>(t % 7));
  EXPECT_LE(s.slots.size(), second_latency_max_slots);
  EXPECT_EQ(4000000, s.slot_us);
  uint64_t total = 0;
  for (const second_histogram& h : s.slots)
    total += h.count;
  EXPECT_EQ(static_cast<uint64_t>(seconds), total) << "no message lost in the merging";
  EXPECT_EQ(4u, s.slots[0].count);
  EXPECT_EQ(3u, s.slots[0].max);
}

}  // namespace
