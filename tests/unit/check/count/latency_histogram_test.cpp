// The latency histogram's percentiles against exact ones, on random and on
// adversarial values: exact below 1024 µs, within 0.1% above, the largest
// value itself among values over the range, and memory that does not grow
// with the number of values.
#include "check/count/latency_histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint64_t quantiles[] = {1, 50000, 90000, 99000, 99900, 99999, 100000};

// The value of rank ceil(count * q / 100000) of the sorted values.
uint64_t exact_percentile(std::vector<uint64_t> values, uint64_t per_100k) {
  std::sort(values.begin(), values.end());
  const uint64_t rank = std::max<uint64_t>(latency_rank(values.size(), per_100k), 1);
  return values[rank - 1];
}

// Every quantile of values, histogram against exact, within 0.1% (exact
// below 1024 and at the largest value over the range).
void expect_close(const std::vector<uint64_t>& values, const std::string& name) {
  latency_histogram h;
  for (uint64_t v : values)
    latency_record(h, v);
  ASSERT_EQ(values.size(), h.count) << name;
  EXPECT_EQ(*std::max_element(values.begin(), values.end()), h.max) << name;
  for (uint64_t q : quantiles) {
    const uint64_t exact = exact_percentile(values, q);
    const uint64_t got = latency_percentile(h, q);
    if (exact < 1024 || exact >= latency_histogram_detail::range_limit) {
      EXPECT_EQ(exact >= latency_histogram_detail::range_limit ? h.max : exact, got)
          << name << " q " << q;
    } else {
      const uint64_t error = got > exact ? got - exact : exact - got;
      EXPECT_LE(error * 1000, exact) << name << " q " << q << ": " << got << " for " << exact;
    }
  }
}

TEST(LatencyHistogram, PercentilesOfRandomValues) {
  std::mt19937_64 random(20270103);
  struct spread {
    const char* name;
    uint64_t low;
    uint64_t high;
  };
  const spread spreads[] = {
      {"below 1024", 0, 1023},
      {"around 1 ms", 500, 5000},
      {"1 ms to 1 s", 1000, 1000000},
      {"to an hour", 0, 3600000000},
      {nullptr, 0, 0},
  };
  for (const spread* s = spreads; s->name != nullptr; ++s) {
    std::uniform_int_distribution<uint64_t> uniform(s->low, s->high);
    std::vector<uint64_t> values(100000);
    for (uint64_t& v : values)
      v = uniform(random);
    expect_close(values, s->name);
  }
  // Log-uniform over the whole range: every power of two is met.
  std::uniform_real_distribution<double> exponent(0, 32);
  std::vector<uint64_t> values(200000);
  for (uint64_t& v : values)
    v = static_cast<uint64_t>(std::exp2(exponent(random)));
  expect_close(values, "log-uniform");
}

TEST(LatencyHistogram, PercentilesOfAdversarialValues) {
  struct values_case {
    const char* name;
    std::vector<uint64_t> values;
  };
  std::vector<values_case> cases;
  cases.push_back({"all equal, exact", std::vector<uint64_t>(1000, 700)});
  cases.push_back({"all equal, in a wide bucket", std::vector<uint64_t>(1000, 3000000001)});
  cases.push_back({"one value", {123456789}});
  cases.push_back({"all zero (below 1 us)", std::vector<uint64_t>(10, 0)});
  std::vector<uint64_t> bimodal(10000, 100);
  std::fill(bimodal.begin() + 9950, bimodal.end(), 2000000000);
  cases.push_back({"bimodal, the high mode at p99.5", bimodal});
  std::vector<uint64_t> edges;
  for (uint64_t p = 10; p < 32; ++p) {
    edges.push_back((uint64_t{1} << p) - 1);
    edges.push_back(uint64_t{1} << p);
    edges.push_back((uint64_t{1} << p) + 1);
  }
  cases.push_back({"powers of two and their neighbours", edges});
  cases.push_back({"the range's edge", {4294967295, 4294967295, 4294967294}});
  cases.push_back({"above the range", {5, 4294967296, 90000000000}});
  cases.push_back({"most above the range", {1, 7000000000, 8000000000, 9000000000}});
  for (const values_case& c : cases)
    expect_close(c.values, c.name);
}

TEST(LatencyHistogram, OverTheRangeIsCountedAndMaxKept) {
  latency_histogram h;
  latency_record(h, 10);
  latency_record(h, uint64_t{1} << 32);
  latency_record(h, uint64_t{1} << 40);
  EXPECT_EQ(3u, h.count);
  EXPECT_EQ(2u, h.over_range);
  EXPECT_EQ(uint64_t{1} << 40, h.max);
  EXPECT_EQ(10u, latency_percentile(h, 33333));
  EXPECT_EQ(uint64_t{1} << 40, latency_percentile(h, 50000));
}

TEST(LatencyHistogram, EmptyGivesZero) {
  latency_histogram h;
  EXPECT_EQ(0u, latency_percentile(h, 50000));
}

TEST(LatencyHistogram, RankTable) {
  struct rank_case {
    uint64_t count;
    uint64_t per_100k;
    uint64_t rank;
  };
  const rank_case cases[] = {
      {1, 50000, 1},       {2, 50000, 1},          {3, 50000, 2}, {1000, 99900, 999},
      {1001, 99900, 1000}, {100000, 99999, 99999}, {0, 50000, 0}, {UINT64_MAX, 100000, UINT64_MAX},
  };
  for (const rank_case& c : cases)
    EXPECT_EQ(c.rank, latency_rank(c.count, c.per_100k)) << c.count << " " << c.per_100k;
}

TEST(LatencyHistogram, MemoryIsPagesOfThePowersMet) {
  latency_histogram h;
  for (uint64_t i = 0; i < 1000000; ++i)
    latency_record(h, 3000 + i % 5000);  // 3000 .. 7999: pages 2 and 3
  size_t pages = 0;
  for (const auto& p : h.pages)
    pages += p ? 1 : 0;
  EXPECT_EQ(2u, pages);
}

}  // namespace
