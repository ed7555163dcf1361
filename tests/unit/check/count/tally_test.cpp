// The comparison of arrivals with what was sent: loss, duplication,
// reordering and lateness found exactly.
#include "check/count/tally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A plan of the reported bursts (continues: a pause line follows the last),
// and the tally of received against it, one copy each, settled. plan must
// outlive t.
void tally_against_plan(int32_t max_identical, const std::vector<uint32_t>& reported,
                        bool continues, const std::vector<int32_t>& received, uint64_t window,
                        burst_plan& plan, check_tally& t) {
  plan = make_plan(max_identical);
  uint32_t total = 0;
  for (uint32_t b : reported)
    ASSERT_TRUE(add_burst(plan, b, total += b));
  plan.continues = continues;
  tally_start(t, &plan, 1, window);
  for (int32_t n : received)
    tally_message(t, n, 1);
  tally_finish(t);
}

std::vector<int32_t> range(int32_t first, int32_t last) {
  std::vector<int32_t> numbers;
  for (int32_t n = first; n <= last; ++n)
    numbers.push_back(n);
  return numbers;
}

// numbers less the first copy of each of gone.
std::vector<int32_t> without(std::vector<int32_t> numbers, const std::vector<int32_t>& gone) {
  for (int32_t g : gone)
    numbers.erase(std::find(numbers.begin(), numbers.end(), g));
  return numbers;
}

std::vector<int32_t> then(std::vector<int32_t> a, const std::vector<int32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct planned_case {
  const char* name;
  int32_t max_identical;
  std::vector<uint32_t> bursts;
  std::vector<int32_t> received;
  uint64_t window;
  uint64_t missing, duplicated, unexpected, out_of_order, late;
  std::vector<number_range> ranges;
  std::vector<uint64_t> burst_missing;
};

TEST(Tally, AgainstAPlan) {
  const std::vector<int32_t> two_bursts_m2 = [] {
    // -i 2, two bursts of 100: 51 is cut after one copy and sent once more.
    std::vector<int32_t> n;
    for (int32_t run = 0, number = 1; n.size() < 100; ++number, run = (run + 1) % 3) {
      for (int i = 0; i <= run && n.size() < 100; ++i)
        n.push_back(number);
    }
    for (int32_t run = 0, number = 51; n.size() < 200; ++number, run = (run + 1) % 3) {
      for (int i = 0; i <= run && n.size() < 200; ++i)
        n.push_back(number);
    }
    return n;
  }();
  const uint64_t w = default_window_size;
  // clang-format off
  // name, -i, bursts, received, window,
  //   missing, duplicated, unexpected, out of order, late, missing ranges, missing per burst
  const planned_case cases[] = {
      {"all in order", 0, {100}, range(1, 100), w,
       0, 0, 0, 0, 0, {}, {0}},
      {"loss", 0, {100, 100}, without(range(1, 200), then(range(10, 19), {150})), w,
       11, 0, 0, 0, 0, {{10, 19}, {150, 150}}, {10, 1}},
      {"lost tail", 0, {100}, range(1, 90), w,
       10, 0, 0, 0, 0, {{91, 100}}, {10}},
      {"nothing arrived", 0, {100}, {}, w,
       100, 0, 0, 0, 0, {{1, 100}}, {100}},
      {"duplicate", 0, {100}, then(range(1, 100), {5}), w,
       0, 1, 0, 1, 0, {}, {0}},
      {"swapped", 0, {100}, then(then(range(1, 29), {31, 30}), range(32, 100)), w,
       0, 0, 0, 1, 0, {}, {0}},
      {"unexpected", 0, {100}, then(range(1, 100), {150, 0}), w,
       0, 0, 2, 0, 0, {}, {0}},
      // A stray number far past the plan, first of all: counted, not walked to.
      {"stray number first", 0, {100}, then({-5}, range(1, 100)), w,
       0, 0, 1, 0, 0, {}, {0}},
      {"stray number in between", 0, {100},
       then(then(range(1, 50), {2000000000}), range(51, 100)), 8,
       0, 0, 1, 0, 0, {}, {0}},
      {"runs complete", 2, {100, 100}, two_bursts_m2, w,
       0, 0, 0, 0, 0, {}, {0, 0}},
      {"cut run short by one", 2, {100, 100}, without(two_bursts_m2, {51}), w,
       1, 0, 0, 0, 0, {{51, 51}}, {0, 1}},
      {"late beyond the window", 0, {100}, then(without(range(1, 100), {3}), {3}), 8,
       1, 0, 0, 1, 1, {{3, 3}}, {1}},
      // Totals that wrap past 2^31, and what was not received settled by the
      // span: the counts exact per burst, the numbers shown wrapped.
      {"wrapped totals, nothing arrived", 0, {2147483647, 100}, {}, w,
       2147483747, 0, 0, 0, 0, {{1, 2147483747}}, {2147483647, 100}},
      // -i 5: 102261126 cycles of 21 messages in 6 numbers and one run of 1
      // make burst 1; burst 2's 100 are 4 cycles, runs of 1 to 5 and one
      // message of the run of 6, in 30 numbers.
      {"wrapped totals, runs up to 6, nothing arrived", 5, {2147483647, 100}, {}, w,
       2147483747, 0, 0, 0, 0, {{1, 613566787}}, {2147483647, 100}},
      {"wrapped totals, a jump across the plan", 0, {2147483647, 100}, {1, 2000000000}, w,
       2147483745, 0, 0, 0, 0, {{2, 1999999999}, {2000000001, 2147483747}}, {2147483645, 100}},
      {"wrapped totals, runs up to 6, a jump", 5, {2147483647, 100}, {1, 2, 2, 613566757}, w,
       2147483743, 0, 0, 0, 0, {{3, 613566756}, {613566758, 613566787}},
       {2147483643, 100}},  // all but the 4 copies received, all in burst 1
      // Numbers are settled half a window at a time: 5 behind is within 16.
      {"reordered within the window", 0, {100}, then(without(range(1, 100), {95}), {95}), 16,
       0, 0, 0, 1, 0, {}, {0}},
  };
  // clang-format on
  for (const planned_case& c : cases) {
    burst_plan plan;
    check_tally t;
    tally_against_plan(c.max_identical, c.bursts, false, c.received, c.window, plan, t);
    ASSERT_FALSE(testing::Test::HasFatalFailure()) << c.name;
    EXPECT_EQ(c.received.size(), t.received) << c.name;
    EXPECT_EQ(c.missing, t.missing) << c.name;
    EXPECT_EQ(c.duplicated, t.duplicated) << c.name;
    EXPECT_EQ(c.unexpected, t.unexpected) << c.name;
    EXPECT_EQ(c.out_of_order, t.out_of_order) << c.name;
    EXPECT_EQ(c.late, t.late) << c.name;
    ASSERT_EQ(c.ranges.size(), t.missing_range_count) << c.name;
    for (size_t i = 0; i < c.ranges.size(); ++i) {
      EXPECT_EQ(c.ranges[i].first, t.missing_ranges[i].first) << c.name << " range " << i;
      EXPECT_EQ(c.ranges[i].last, t.missing_ranges[i].last) << c.name << " range " << i;
    }
    ASSERT_EQ(c.burst_missing.size(), t.bursts.size()) << c.name;
    for (size_t b = 0; b < t.bursts.size(); ++b) {
      EXPECT_EQ(c.burst_missing[b], t.bursts[b].missing) << c.name << " burst " << b;
      EXPECT_EQ(t.bursts[b].expected, t.bursts[b].received + t.bursts[b].missing)
          << c.name << " burst " << b;
    }
    EXPECT_EQ(c.missing + c.duplicated + c.unexpected + c.out_of_order == 0, tally_ok(t)) << c.name;
  }
}

// The numbers the tool sends in bursts of these sizes: runs of 1, 2, ...,
// M + 1 copies, the pattern afresh at each burst while the numbers go on.
std::vector<int32_t> sent_by_tool(int32_t max_identical, const std::vector<uint32_t>& bursts) {
  std::vector<int32_t> numbers;
  int32_t number = 1;
  for (uint32_t size : bursts) {
    int32_t target = 0;
    int32_t done = 0;
    for (uint32_t i = 0; i < size; ++i) {
      numbers.push_back(number);
      if (done < target) {
        ++done;
      } else {
        ++number;
        done = 0;
        target = target < max_identical ? target + 1 : 0;
      }
    }
  }
  return numbers;
}

struct continued_case {
  const char* name;
  int32_t max_identical;
  std::vector<uint32_t> reported;
  bool continues;  // a pause line follows the last report line
  std::vector<int32_t> received;
  uint64_t window;
  uint64_t missing, duplicated, unexpected;
  uint64_t unreported_received, unreported_missing, unreported_duplicated;
  std::vector<number_range> ranges;
};

void check_continued(const continued_case& c) {
  burst_plan plan;
  check_tally t;
  tally_against_plan(c.max_identical, c.reported, c.continues, c.received, c.window, plan, t);
  ASSERT_FALSE(testing::Test::HasFatalFailure()) << c.name;
  EXPECT_EQ(c.received.size(), t.received) << c.name;
  EXPECT_EQ(c.missing, t.missing) << c.name;
  EXPECT_EQ(c.duplicated, t.duplicated) << c.name;
  EXPECT_EQ(c.unexpected, t.unexpected) << c.name;
  EXPECT_EQ(0u, t.out_of_order) << c.name;
  EXPECT_EQ(c.unreported_received, t.unreported.received) << c.name;
  EXPECT_EQ(c.unreported_missing, t.unreported.missing) << c.name;
  EXPECT_EQ(c.unreported_duplicated, t.unreported.duplicated) << c.name;
  ASSERT_EQ(c.ranges.size(), t.missing_range_count) << c.name;
  for (size_t i = 0; i < c.ranges.size(); ++i) {
    EXPECT_EQ(c.ranges[i].first, t.missing_ranges[i].first) << c.name << " range " << i;
    EXPECT_EQ(c.ranges[i].last, t.missing_ranges[i].last) << c.name << " range " << i;
  }
  uint64_t reported_received = 0;
  for (size_t b = 0; b < t.bursts.size(); ++b) {
    EXPECT_EQ(t.bursts[b].expected, t.bursts[b].received + t.bursts[b].missing)
        << c.name << " burst " << b;
    reported_received += t.bursts[b].received;
  }
  EXPECT_EQ(t.received, reported_received + t.unreported.received + t.duplicated + t.unexpected)
      << c.name;
  EXPECT_EQ(c.missing + c.duplicated + c.unexpected == 0, tally_ok(t)) << c.name;
}

// A run stopped before it reported its last burst: the numbers that go on
// in the tool's pattern are that burst's, and count as sent.
// What a follower reads of a burst before the tally is settled agrees with
// what settling gives it once every message is in: the copies of runs of
// identical messages, a burst that goes on with the run the one before cut,
// a loss and a copy over, with a window that settled the low numbers
// before the look and one that did not.
TEST(Tally, ABurstSoFarAgreesWithTheSettledBurst) {
  struct so_far_case {
    const char* name;
    int32_t max_identical;
    std::vector<uint32_t> reported;
    std::vector<size_t> dropped;  // places in the messages as sent
    std::vector<int32_t> extra;   // numbers received after them
  };
  const so_far_case cases[] = {
      {"one burst, whole", 0, {40}, {}, {}},
      {"a loss and a copy over", 0, {40}, {4, 30}, {7, 39}},
      {"runs of identical copies", 2, {40}, {5}, {4, 4}},
      {"a burst going on with a cut run", 2, {5, 30, 12}, {3, 20}, {3, 9}},
      {"a copy past the last number", 0, {10, 10}, {}, {21}},
  };
  for (const so_far_case& c : cases) {
    for (const uint64_t window : {uint64_t{8}, default_window_size}) {
      burst_plan plan = make_plan(c.max_identical);
      uint32_t total = 0;
      for (const uint32_t b : c.reported)
        ASSERT_TRUE(add_burst(plan, b, total += b)) << c.name;
      std::vector<int32_t> sent;
      for (size_t b = 0; b < plan.bursts.size(); ++b) {
        for (uint64_t n = plan.bursts[b].first; n < burst_end(plan.bursts[b]); ++n) {
          for (uint64_t k = expected_copies(plan, b, n); k > 0; --k)
            sent.push_back(static_cast<int32_t>(n));
        }
      }
      check_tally t;
      tally_start(t, &plan, plan.run_cycle, window);
      for (size_t i = 0; i < sent.size(); ++i) {
        if (std::find(c.dropped.begin(), c.dropped.end(), i) == c.dropped.end())
          tally_message(t, sent[i], 1);
      }
      for (const int32_t n : c.extra)
        tally_message(t, n, 1);
      std::vector<burst_tally> so_far;
      for (size_t b = 0; b < plan.bursts.size(); ++b)
        so_far.push_back(tally_burst_so_far(t, b));
      tally_finish(t);
      for (size_t b = 0; b < plan.bursts.size(); ++b) {
        const std::string row = std::string(c.name) + ", window " + std::to_string(window) +
                                ", burst " + std::to_string(b + 1);
        EXPECT_EQ(t.bursts[b].received, so_far[b].received) << row;
        EXPECT_EQ(t.bursts[b].missing, so_far[b].missing) << row;
        EXPECT_EQ(t.bursts[b].duplicated, so_far[b].duplicated) << row;
      }
    }
  }
}

TEST(Tally, AnUnreportedFinalBurstArrivedWhole) {
  const uint64_t w = default_window_size;
  // -i 2, bursts of 100: the second ends in a cut run of 101, which the
  // next burst starts with again.
  // clang-format off
  const continued_case cases[] = {
      {"stopped in the pause", 2, {100, 100}, true, sent_by_tool(2, {100, 100}), w,
       0, 0, 0, 0, 0, 0, {}},
      {"stopped in the burst", 2, {100, 100}, true, sent_by_tool(2, {100, 100, 37}), w,
       0, 0, 0, 37, 0, 0, {}},
      {"stopped inside a run", 2, {100, 100}, true, sent_by_tool(2, {100, 100, 38}), w,
       0, 0, 0, 38, 0, 0, {}},
      {"stopped after the copy of the cut run", 2, {100, 100}, true,
       sent_by_tool(2, {100, 100, 1}), w, 0, 0, 0, 1, 0, 0, {}},
      {"longer than the window", 2, {100, 100}, true, sent_by_tool(2, {100, 100, 500}), 16,
       0, 0, 0, 500, 0, 0, {}},
      {"every message new", 0, {100}, true, sent_by_tool(0, {100, 50}), w,
       0, 0, 0, 50, 0, 0, {}},
      {"after bursts of one message each", 0, {1, 1, 1}, true, sent_by_tool(0, {1, 1, 1, 7}), w,
       0, 0, 0, 7, 0, 0, {}},
  };
  // clang-format on
  for (const continued_case& c : cases)
    check_continued(c);
}

// What does not follow the pattern stays a fault; gaps below the highest
// number of the unreported burst are loss, what lies above it is unknown.
TEST(Tally, AnUnreportedFinalBurstWithFaults) {
  const uint64_t w = default_window_size;
  const std::vector<int32_t> tail = sent_by_tool(2, {100, 100, 60});
  // The unreported burst: 101 once, then 102 twice, 103 three times, ...
  // clang-format off
  const continued_case cases[] = {
      {"a number lost inside it", 2, {100, 100}, true, without(tail, {103, 103, 103}), w,
       3, 0, 0, 57, 3, 0, {{103, 103}}},
      {"its first copy lost", 2, {100, 100}, true, without(tail, {101}), w,
       1, 0, 0, 59, 1, 0, {{101, 101}}},
      {"a copy more than its run", 2, {100, 100}, true, then(tail, {tail.back()}), w,
       0, 1, 0, 60, 0, 1, {}},
      {"a number far beyond it", 2, {100, 100}, true, then(tail, {tail.back() + 100}), 16,
       0, 0, 1, 60, 0, 0, {}},
      // Without a pause line the copy of 101 is one more than burst 2 sent.
      {"a run that did not continue", 2, {100, 100}, false, tail, w,
       0, 1, 59, 0, 0, 0, {}},
      {"an earlier burst short", 2, {100, 100}, true, without(tail, {5}), w,
       1, 0, 0, 60, 0, 0, {{5, 5}}},
      // -i 1, one burst of 1, 2, 2; the unreported one sends 3, 4, 4, 5, 6, 6,
      // ...: of 4 one copy lost, 5 to 16 lost (19 copies in all), then 17.
      {"a short run, then a gap", 1, {3}, true, {1, 2, 2, 3, 4, 17}, w,
       19, 0, 0, 3, 19, 0, {{4, 16}}},
      {"the same, settled as the window slides", 1, {3}, true, {1, 2, 2, 3, 4, 17}, 16,
       19, 0, 0, 3, 19, 0, {{4, 16}}},
  };
  // clang-format on
  for (const continued_case& c : cases)
    check_continued(c);
}

TEST(Tally, RepeatCopiesCountAsMessages) {
  burst_plan plan = make_plan(2);
  ASSERT_TRUE(add_burst(plan, 6, 6));  // 1, 2, 2, 3, 3, 3
  check_tally t;
  tally_start(t, &plan, 3);
  tally_message(t, 1, 1);
  tally_message(t, 2, 1);
  tally_message(t, 2, 1);
  tally_message(t, 3, 1);
  tally_message(t, 3, 2);
  tally_finish(t);
  EXPECT_TRUE(tally_ok(t));
  EXPECT_EQ(6u, t.received);
}

TEST(Tally, KeepsTheFirstRangesAndCountsTheRest) {
  burst_plan plan = make_plan(0);
  ASSERT_TRUE(add_burst(plan, 100, 100));
  check_tally t;
  tally_start(t, &plan, 1);
  for (int32_t n = 1; n <= 100; n += 2)
    tally_message(t, n, 1);
  tally_finish(t);
  EXPECT_EQ(50u, t.missing);
  EXPECT_EQ(50u, t.missing_range_count);
  EXPECT_EQ(2u, t.missing_ranges[0].first);
  EXPECT_EQ(20u, t.missing_ranges[max_ranges - 1].last);
}

struct copies_step {
  int32_t number;
  uint64_t copies;
};

struct saturation_case {
  const char* name;
  bool planned;
  std::vector<copies_step> steps;
  uint64_t received, unexpected, duplicated, out_of_order, late;
};

// Counts that a hostile log drives past 2^64 stay at the limit: none wraps
// round to a small number, let alone to a clean result.
TEST(Tally, HostileCopiesSaturate) {
  const uint64_t max = UINT64_MAX;
  // A number's own count stops at 2^32 - 1: of those, all but one copy are over.
  const uint64_t over = uint64_t{UINT32_MAX} - 1;
  const saturation_case cases[] = {
      {"the next number, twice", false, {{1, max}, {1, max}}, max, 0, over, 0, 0},
      {"the next number, then one more", false, {{1, max}, {2, 1}}, max, 0, over, 0, 0},
      {"never sent, twice", true, {{1, 1}, {-5, max}, {-5, max}}, max, max, 0, 0, 0},
      {"behind, twice", false, {{1, 1}, {2, 1}, {1, max}, {1, max}}, max, 0, over, max, 0},
      {"late, twice", false, {{1, 1}, {1000, 1}, {1, max}, {1, max}}, max, 0, 0, max, max},
  };
  for (const saturation_case& c : cases) {
    burst_plan plan = make_plan(0);
    ASSERT_TRUE(add_burst(plan, 100, 100));
    check_tally t;
    tally_start(t, c.planned ? &plan : nullptr, 1, 8);
    for (const copies_step& s : c.steps)
      tally_message(t, s.number, s.copies);
    tally_finish(t);
    EXPECT_EQ(c.received, t.received) << c.name;
    EXPECT_EQ(c.unexpected, t.unexpected) << c.name;
    EXPECT_EQ(c.duplicated, t.duplicated) << c.name;
    EXPECT_EQ(c.out_of_order, t.out_of_order) << c.name;
    EXPECT_EQ(c.late, t.late) << c.name;
    EXPECT_FALSE(tally_ok(t)) << c.name;
  }
}

struct unplanned_case {
  const char* name;
  uint64_t run_cycle;
  std::vector<int32_t> received;
  uint64_t window;
  uint64_t missing, duplicated, out_of_order;
  std::vector<number_range> ranges;
  int32_t lowest, highest;
};

// tally_one's inline step counts as tally_message does for one copy: the
// same tally for numbers that step, jump, go back, wrap and leave the
// window, with a plan and without one, in a window of 8 and a wide one.
TEST(Tally, OneCopyCountsAsTallyMessage) {
  const std::vector<int32_t> received =
      then(then(range(1, 40), {38, 39, 41, 41, 41, 60, 59, 61, 3, 62, 200, 201, 100000}),
           {INT32_MAX - 1, INT32_MAX, INT32_MIN, INT32_MIN + 1, -2, -1, 0, 1, 2});
  burst_plan plan = make_plan(1);
  ASSERT_TRUE(add_burst(plan, 100, 100));
  const burst_plan* const plans[] = {nullptr, &plan};
  for (const burst_plan* p : plans) {
    for (uint64_t window : {uint64_t{8}, default_window_size}) {
      check_tally one;
      check_tally message;
      tally_start(one, p, 2, window);
      tally_start(message, p, 2, window);
      for (int32_t n : received) {
        tally_one(one, n);
        tally_message(message, n, 1);
        ASSERT_EQ(message.received, one.received) << n;
        ASSERT_EQ(message.highest, one.highest) << n;
      }
      tally_finish(one);
      tally_finish(message);
      EXPECT_EQ(message.missing, one.missing);
      EXPECT_EQ(message.duplicated, one.duplicated);
      EXPECT_EQ(message.unexpected, one.unexpected);
      EXPECT_EQ(message.out_of_order, one.out_of_order);
      EXPECT_EQ(message.late, one.late);
      EXPECT_EQ(message.missing_range_count, one.missing_range_count);
      EXPECT_EQ(message.lowest, one.lowest);
    }
  }
}

TEST(Tally, WithoutAPlan) {
  const uint64_t w = default_window_size;
  const unplanned_case cases[] = {
      {"consecutive", 1, range(1, 50), w, 0, 0, 0, {}, 1, 50},
      {"starts anywhere", 1, range(700, 710), w, 0, 0, 0, {}, 700, 710},
      {"gap", 1, {1, 2, 5, 6}, w, 2, 0, 0, {{3, 4}}, 1, 6},
      {"run too long", 2, {1, 1, 1, 2, 2, 3}, w, 0, 1, 0, {}, 1, 3},
      {"runs allowed", 3, {1, 2, 2, 3, 3, 3, 4}, w, 0, 0, 0, {}, 1, 4},
      {"back step", 1, {1, 2, 3, 2, 4}, w, 0, 1, 1, {}, 1, 4},
      {"jump past the window", 1, {1, 2, 5000000}, 8, 4999997, 0, 0, {{3, 4999999}}, 1, 5000000},
      // Half a window to a whole one above the highest: every number
      // between them settled, none of them arrived.
      {"jump inside the window", 1, {1, 2, 3, 11}, 8, 7, 0, 0, {{4, 10}}, 1, 11},
      {"jump to the window's end", 1, {1, 2, 3, 12, 13}, 8, 8, 0, 0, {{4, 11}}, 1, 13},
      {"wraps through INT32_MIN",
       1,
       {INT32_MAX - 1, INT32_MAX, INT32_MIN, INT32_MIN + 1},
       w,
       0,
       0,
       0,
       {},
       INT32_MAX - 1,
       INT32_MIN + 1},
      {"wraps through -1", 1, {-2, -1, 0, 1}, w, 0, 0, 0, {}, -2, 1},
  };
  for (const unplanned_case& c : cases) {
    check_tally t;
    tally_start(t, nullptr, c.run_cycle, c.window);
    for (int32_t n : c.received)
      tally_message(t, n, 1);
    tally_finish(t);
    EXPECT_EQ(c.missing, t.missing) << c.name;
    EXPECT_EQ(c.duplicated, t.duplicated) << c.name;
    EXPECT_EQ(c.out_of_order, t.out_of_order) << c.name;
    EXPECT_EQ(0u, t.unexpected) << c.name;
    ASSERT_EQ(c.ranges.size(), t.missing_range_count) << c.name;
    for (size_t i = 0; i < c.ranges.size(); ++i) {
      EXPECT_EQ(c.ranges[i].first, t.missing_ranges[i].first) << c.name;
      EXPECT_EQ(c.ranges[i].last, t.missing_ranges[i].last) << c.name;
    }
    EXPECT_EQ(c.lowest, shown_number(t.lowest)) << c.name;
    EXPECT_EQ(c.highest, shown_number(t.highest)) << c.name;
  }
}

// Everything a tally found, a and b alike.
void expect_same_tally(const check_tally& a, const check_tally& b, const char* name) {
  EXPECT_EQ(a.received, b.received) << name;
  EXPECT_EQ(a.missing, b.missing) << name;
  EXPECT_EQ(a.duplicated, b.duplicated) << name;
  EXPECT_EQ(a.unexpected, b.unexpected) << name;
  EXPECT_EQ(a.out_of_order, b.out_of_order) << name;
  EXPECT_EQ(a.late, b.late) << name;
  EXPECT_EQ(a.lowest, b.lowest) << name;
  EXPECT_EQ(a.highest, b.highest) << name;
  ASSERT_EQ(a.missing_range_count, b.missing_range_count) << name;
  for (uint64_t i = 0; i < a.missing_range_count && i < max_ranges; ++i) {
    EXPECT_EQ(a.missing_ranges[i].first, b.missing_ranges[i].first) << name << " range " << i;
    EXPECT_EQ(a.missing_ranges[i].last, b.missing_ranges[i].last) << name << " range " << i;
  }
  const auto same_burst = [&](const burst_tally& x, const burst_tally& y, size_t at) {
    EXPECT_EQ(x.received, y.received) << name << " burst " << at;
    EXPECT_EQ(x.missing, y.missing) << name << " burst " << at;
    EXPECT_EQ(x.duplicated, y.duplicated) << name << " burst " << at;
    EXPECT_EQ(x.out_of_order, y.out_of_order) << name << " burst " << at;
    EXPECT_EQ(x.unexpected, y.unexpected) << name << " burst " << at;
  };
  ASSERT_EQ(a.bursts.size(), b.bursts.size()) << name;
  for (size_t i = 0; i < a.bursts.size(); ++i)
    same_burst(a.bursts[i], b.bursts[i], i);
  same_burst(a.unreported, b.unreported, a.bursts.size());
}

struct growth_case {
  const char* name;
  // A plan of these bursts, -i 1 (none: the numbers alone, runs up to 2).
  std::vector<uint32_t> bursts;
  bool continues;
  std::vector<int32_t> received;
  uint64_t window;
  uint64_t first_slots;
  // The slots the tally ends with.
  uint64_t slots;
};

// A tally whose slots start few and double finds what one with the whole
// window from the start finds, late messages and the window's sliding
// included; and it ends with the slots that its open numbers' widest
// spread needed, not the window's.
TEST(Tally, SlotsGrowWithTheSpreadOfTheOpenNumbers) {
  std::vector<int32_t> shuffled = range(1, 300);
  for (size_t i = 0; i + 7 < shuffled.size(); i += 7)
    std::swap(shuffled[i], shuffled[i + 5]);
  // clang-format off
  const growth_case cases[] = {
      {"in order, a short run", {100}, false, range(1, 100), 1024, 4, 128},
      {"in order, past the window", {3000}, false, range(1, 3000), 256, 4, 256},
      {"one slot at first", {50}, false, range(1, 50), 1024, 1, 64},
      {"shuffled across every doubling", {300}, false, shuffled, 1024, 2, 512},
      {"behind across a doubling", {100}, false, then(range(1, 40), {3, 39, 2, 2, 80, 41}), 1024,
       4, 128},
      {"late once the window slid", {100}, false, then(without(range(1, 100), {3}), {3}), 16, 2,
       16},
      {"a gap, a doubling, then the gap filled", {100}, false,
       then(then(range(1, 5), {70}), range(6, 69)), 1024, 4, 128},
      {"a message far ahead inside the window", {5000}, false, {1, 3000, 2, 3, 2999, 5000}, 8192,
       16, 8192},
      {"a stray number does not spread it", {100}, false,
       then(then(range(1, 50), {2000000000}), range(51, 100)), 1024, 2, 128},
      {"an unreported burst", {10}, true, then(range(1, 30), {29, 33, 32}), 1024, 2, 64},
      {"no plan, from far up", {}, false, range(700, 800), 1024, 1, 128},
      {"no plan, a jump past the window", {}, false, {1, 2, 3, 5000, 5001, 4999}, 64, 2, 4},
      {"no plan, through INT32_MAX", {}, false,
       {INT32_MAX - 2, INT32_MAX, INT32_MIN, INT32_MIN + 1, INT32_MAX - 1}, 1024, 1, 8},
  };
  // clang-format on
  for (const growth_case& c : cases) {
    burst_plan plan = make_plan(1);
    uint32_t total = 0;
    for (uint32_t b : c.bursts)
      ASSERT_TRUE(add_burst(plan, b, total += b)) << c.name;
    plan.continues = c.continues;
    const burst_plan* const p = c.bursts.empty() ? nullptr : &plan;
    check_tally growing;
    check_tally whole;
    tally_start(growing, p, 2, c.window, c.first_slots);
    tally_start(whole, p, 2, c.window, c.window);
    for (int32_t n : c.received) {
      tally_one(growing, n);
      tally_one(whole, n);
    }
    tally_finish(growing);
    tally_finish(whole);
    expect_same_tally(growing, whole, c.name);
    EXPECT_EQ(c.slots, growing.open.span) << c.name;
    EXPECT_EQ(c.window, whole.open.span) << c.name;
  }
}

// A run of missing numbers inside the window is settled at once: the
// counts, the ranges and each burst's share as if each number were settled
// on its own, across bursts, runs of several copies, the unreported burst
// and the slots' wrap.
TEST(Tally, GapsInsideTheWindow) {
  // clang-format off
  // name, -i, bursts, received, window,
  //   missing, duplicated, unexpected, out of order, late, missing ranges, missing per burst
  const planned_case cases[] = {
      {"one gap", 0, {1000}, then(range(1, 100), range(600, 1000)), 1024,
       499, 0, 0, 0, 0, {{101, 599}}, {499}},
      {"a gap across two bursts", 0, {100, 100}, then(range(1, 20), range(180, 200)), 256,
       159, 0, 0, 0, 0, {{21, 179}}, {80, 79}},
      // -i 1: 1, 2, 2, 3, 4, 4, 5, 6, 6, 7.
      {"a gap over runs of two", 1, {10}, {1, 7}, 64,
       8, 0, 0, 0, 0, {{2, 6}}, {8}},
      {"single numbers missing between gaps", 0, {40},
       {1, 3, 10, 12, 13, 20, 22, 40}, 64,
       32, 0, 0, 0, 0, {{2, 2}, {4, 9}, {11, 11}, {14, 19}, {21, 21}, {23, 39}}, {32}},
      {"gaps as the window slides", 0, {100}, {1, 2, 30, 31, 60, 61, 99, 100}, 32,
       92, 0, 0, 0, 0, {{3, 29}, {32, 59}, {62, 98}}, {92}},
      // 5 and 30 come after the window slid past them: late, not duplicates.
      {"late copies into gaps settled at once", 0, {100},
       then(range(1, 10), {60, 5, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76,
                           77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 30}), 32,
       59, 0, 0, 2, 2, {{11, 59}, {91, 100}}, {59}},
  };
  // clang-format on
  for (const planned_case& c : cases) {
    burst_plan plan;
    check_tally t;
    tally_against_plan(c.max_identical, c.bursts, false, c.received, c.window, plan, t);
    ASSERT_FALSE(testing::Test::HasFatalFailure()) << c.name;
    EXPECT_EQ(c.missing, t.missing) << c.name;
    EXPECT_EQ(c.duplicated, t.duplicated) << c.name;
    EXPECT_EQ(c.unexpected, t.unexpected) << c.name;
    EXPECT_EQ(c.out_of_order, t.out_of_order) << c.name;
    EXPECT_EQ(c.late, t.late) << c.name;
    ASSERT_EQ(c.ranges.size(), t.missing_range_count) << c.name;
    for (size_t i = 0; i < c.ranges.size(); ++i) {
      EXPECT_EQ(c.ranges[i].first, t.missing_ranges[i].first) << c.name << " range " << i;
      EXPECT_EQ(c.ranges[i].last, t.missing_ranges[i].last) << c.name << " range " << i;
    }
    ASSERT_EQ(c.burst_missing.size(), t.bursts.size()) << c.name;
    for (size_t b = 0; b < t.bursts.size(); ++b)
      EXPECT_EQ(c.burst_missing[b], t.bursts[b].missing) << c.name << " burst " << b;
  }
}

// Without a plan, a gap inside the window is one range of missing numbers,
// wherever it falls in the slots.
TEST(Tally, GapsInsideTheWindowWithoutAPlan) {
  const unplanned_case cases[] = {
      {"one gap", 1, {1, 2, 40, 41}, 64, 37, 0, 0, {{3, 39}}, 1, 41},
      {"across the slots' wrap",
       1,
       then(range(1, 12), {20, 21, 22}),
       16,
       7,
       0,
       0,
       {{13, 19}},
       1,
       22},
      {"single numbers and gaps",
       1,
       {1, 3, 10, 11, 13},
       64,
       8,
       0,
       0,
       {{2, 2}, {4, 9}, {12, 12}},
       1,
       13},
      {"a gap then a run too long", 2, {1, 9, 9, 9, 10}, 64, 7, 1, 0, {{2, 8}}, 1, 10},
  };
  for (const unplanned_case& c : cases) {
    check_tally t;
    tally_start(t, nullptr, c.run_cycle, c.window);
    for (int32_t n : c.received)
      tally_message(t, n, 1);
    tally_finish(t);
    EXPECT_EQ(c.missing, t.missing) << c.name;
    EXPECT_EQ(c.duplicated, t.duplicated) << c.name;
    ASSERT_EQ(c.ranges.size(), t.missing_range_count) << c.name;
    for (size_t i = 0; i < c.ranges.size(); ++i) {
      EXPECT_EQ(c.ranges[i].first, t.missing_ranges[i].first) << c.name << " range " << i;
      EXPECT_EQ(c.ranges[i].last, t.missing_ranges[i].last) << c.name << " range " << i;
    }
    EXPECT_EQ(c.highest, shown_number(t.highest)) << c.name;
  }
}

}  // namespace
