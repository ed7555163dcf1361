// Rebuilding what the tool sent from its report lines: checked against the
// real burst loop, driven through the recording client.
#include "check/count/burst_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "burst/fake_client.h"
#include "burst/run_bursts.h"

namespace {

// burst and total are compared on accepted rows alone; the zeros in the rejected rows are fillers.
struct report_case {
  const char* line;
  bool accepted;
  uint32_t burst;
  uint32_t total;
};

TEST(ParseReportLine, Table) {
  // The counts are read as signed 32-bit numbers and kept as their unsigned bit pattern: -1 comes
  // back as 0xFFFFFFFF and -2147483648 as 0x80000000, while 2147483648, one above INT32_MAX, is
  // refused. A carriage return at the end is tolerated; a full stop there is not.
  const report_case cases[] = {
      {"100 messages sent in burst, total 100 messages sent", true, 100, 100},
      {"300 messages sent in burst, total 1200 messages sent\r", true, 300, 1200},
      {"100 messages sent in burst, total -2147483648 messages sent", true, 100, 0x80000000u},
      {"-2147483648 messages sent in burst, total -1 messages sent", true, 0x80000000u,
       0xFFFFFFFFu},
      {"2 iteration(s) remain; sleeping 5 sec.", false, 0, 0},
      {"100 messages sent in burst, total 100 messages sent.", false, 0, 0},
      {"100 messages sent in burst, total  messages sent", false, 0, 0},
      {"2147483648 messages sent in burst, total 1 messages sent", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const report_case& c : cases) {
    uint32_t burst = 0;
    uint32_t total = 0;
    EXPECT_EQ(c.accepted, parse_report_line(c.line, burst, total)) << c.line;
    if (!c.accepted)
      continue;
    EXPECT_EQ(c.burst, burst) << c.line;
    EXPECT_EQ(c.total, total) << c.line;
  }
}

struct pause_case {
  const char* line;
  bool accepted;
};

TEST(ParsePauseLine, Table) {
  // The sentence must match to its final full stop, and both numbers must be there. Negative ones
  // are accepted, for the rounds left as well as for the sleep.
  const pause_case cases[] = {
      {"2 iteration(s) remain; sleeping 5 sec.", true},
      {"-1 iteration(s) remain; sleeping 1 sec.\r", true},
      {"-2147483648 iteration(s) remain; sleeping -1 sec.", true},
      {"2 iteration(s) remain; sleeping 5 sec", false},
      {"2 iteration(s) remain; sleeping  sec.", false},
      {"iteration(s) remain; sleeping 5 sec.", false},
      {"100 messages sent in burst, total 100 messages sent", false},
      {"", false},
  };
  for (const pause_case& c : cases)
    EXPECT_EQ(c.accepted, parse_pause_line(c.line)) << c.line;
}

TEST(AddBurst, RejectsATotalThatDoesNotFollow) {
  burst_plan plan = make_plan(0);
  EXPECT_TRUE(add_burst(plan, 100, 100));
  // After 100 sent, another 100 must bring the total to 200, so 300 is refused. The next call
  // succeeds with 200, which shows that the refused burst left the plan as it was.
  EXPECT_FALSE(add_burst(plan, 100, 300));
  EXPECT_TRUE(add_burst(plan, 100, 200));
  EXPECT_TRUE(add_burst(plan, 200, 0u - 0u + 400));
  EXPECT_EQ(400u, plan_total(plan));
}

// One entry per burst: its length in batches. The number of entries becomes the number of
// iterations.
struct loop_case {
  int32_t max_identical;
  std::vector<int> batches_per_burst;
};

// Runs the real loop with the given burst lengths and returns its stdout.
std::string run_loop(const loop_case& c) {
  constexpr file_time t0 = 133000000000000000u;
  std::vector<file_time> readings;
  // Scripts the clock: a burst of n batches takes n + 1 readings, n of them at t0 and then one a
  // second later, which ends it. {1, 2} gives t0, t0 + 1 s, t0, t0, t0 + 1 s.
  for (int batches : c.batches_per_burst) {
    readings.push_back(t0);
    for (int i = 1; i < batches; ++i)
      readings.push_back(t0);
    readings.push_back(t0 + ticks_per_second);
  }
  reset_fake(t0, 0);
  // The readings are captured by value because fake outlives this call. at() throws if the loop
  // reads the clock more often than scripted, so a change in how it reads time shows up here.
  fake.clock = [readings](int reading) { return readings.at(static_cast<size_t>(reading)); };
  run_settings settings;
  settings.max_identical = c.max_identical;
  settings.iterations = static_cast<int32_t>(c.batches_per_burst.size());
  settings.sleep_time = 0;
  testing::internal::CaptureStdout();
  run_all_bursts(settings);
  return testing::internal::GetCapturedStdout();
}

TEST(BurstPlan, MatchesWhatTheLoopSent) {
  const loop_case cases[] = {
      {0, {1, 2}},    {-4, {3}},    {1, {1, 1, 1}}, {2, {1, 2, 1, 3}}, {3, {2, 1}},
      {7, {1, 1, 4}}, {13, {1, 1}}, {99, {1, 2}},   {150, {1, 1, 1}},  {INT32_MAX, {2, 1}},
  };
  for (const loop_case& c : cases) {
    std::istringstream out(run_loop(c));
    burst_plan plan = make_plan(c.max_identical);
    std::string line;
    // Lines that are no report, such as those about the pause, are passed over; each report must
    // follow from the totals before it.
    while (std::getline(out, line)) {
      uint32_t burst = 0;
      uint32_t total = 0;
      if (parse_report_line(line, burst, total)) {
        ASSERT_TRUE(add_burst(plan, burst, total));
      }
    }
    ASSERT_EQ(c.batches_per_burst.size(), plan.bursts.size())
        << "max_identical " << c.max_identical;

    // What each burst really sent, number by number.
    std::vector<std::map<uint64_t, uint64_t>> sent(plan.bursts.size());
    size_t burst = 0;
    uint64_t in_burst = 0;
    // The client recorded one flat sequence, which is cut into bursts by the reported sizes. The
    // index moves on when the next number turns up, not when a burst fills, so it stays on the
    // last burst after the final number.
    for (int32_t number : sent_numbers()) {
      if (in_burst == plan.bursts[burst].sent) {
        ++burst;
        in_burst = 0;
      }
      ++sent[burst][static_cast<uint64_t>(number)];
      ++in_burst;
    }
    uint64_t highest = 0;
    for (size_t b = 0; b < plan.bursts.size(); ++b) {
      // Runs up to and including plan_end, so that the first number past the plan is checked to
      // have no copies.
      for (uint64_t n = 1; n <= plan_end(plan); ++n) {
        const auto found = sent[b].find(n);
        const uint64_t actual = found == sent[b].end() ? 0 : found->second;
        EXPECT_EQ(actual, expected_copies(plan, b, n))
            << "max_identical " << c.max_identical << " burst " << b << " number " << n;
        if (actual > 0)
          highest = std::max(highest, n);
      }
    }
    // plan_end is exclusive: one above the highest number sent.
    EXPECT_EQ(highest + 1, plan_end(plan)) << "max_identical " << c.max_identical;

    // The closed form over every span that starts at 1 or ends at the end,
    // and over a few numbers more on either side.
    const uint64_t end = plan_end(plan) + 3;
    for (size_t b = 0; b < plan.bursts.size(); ++b) {
      // Running sums, so that a span's copies are one subtraction. If 1 was sent once and 2 twice,
      // below[2] is 1 and below[3] is 3, the copies in the half-open span from 1 to 3.
      std::vector<uint64_t> below(end + 1, 0);  // copies of 1 .. n - 1
      for (uint64_t n = 1; n < end; ++n) {
        const auto found = sent[b].find(n);
        below[n + 1] = below[n] + (found == sent[b].end() ? 0 : found->second);
      }
      for (uint64_t n = 1; n <= end; ++n) {
        EXPECT_EQ(below[n], expected_copies_between(plan, b, 1, n))
            << "max_identical " << c.max_identical << " burst " << b << " 1 to " << n;
        EXPECT_EQ(below[end] - below[n], expected_copies_between(plan, b, n, end))
            << "max_identical " << c.max_identical << " burst " << b << " from " << n;
      }
    }
  }
}

struct pattern_sum_case {
  uint64_t runs, cycle, copies;
};

TEST(RunPatternSum, Table) {
  // Runs grow from 1 to cycle copies and start over, so 6 runs with a cycle of 3 hold 2 * (1 + 2 +
  // 3) = 12. A sum that does not fit in 64 bits stops at UINT64_MAX.
  const pattern_sum_case cases[] = {
      {0, 1, 0},
      {5, 1, 5},
      {7, 3, 1 + 2 + 3 + 1 + 2 + 3 + 1},
      {6, 3, 12},
      // A cycle of runs 1..2^31 holds 2^30 * (2^31 + 1) copies: 2^32 cycles
      // do not fit, 4 and a run of 1 do.
      {uint64_t{1} << 63, uint64_t{1} << 31, UINT64_MAX},
      {(uint64_t{1} << 33) + 1, uint64_t{1} << 31, (uint64_t{1} << 63) + (uint64_t{1} << 32) + 1},
      {UINT64_MAX, 2, UINT64_MAX},
  };
  for (const pattern_sum_case& c : cases) {
    EXPECT_EQ(c.copies, run_pattern_sum(c.runs, c.cycle)) << c.runs << " runs of up to " << c.cycle;
  }
}

// The -i values whose plan of the same bursts ends where a log's numbers
// do, as the hint of a wrong -i looks for them: the same as trying every
// value up to well past the one the run had, the lowest first.
TEST(IdenticalsEndingAt, AsEveryValueTried) {
  const struct {
    std::vector<uint32_t> bursts;
    int32_t sent_with;
    bool restarts;  // some burst starts its runs again
  } cases[] = {
      {{100}, 3, true},
      {{100, 100}, 2, true},
      {{100, 100, 7}, 0, true},
      {{3}, 1, false},
      {{1}, 0, false},
      {{1000}, 100, false},
      {{5000, 5000}, 999, false},
      {{10, 11, 12}, 4, false},
      {{10, 11, 16}, 4, true},
      {{200000}, 63, true},
      {{200000}, 64, true},
      {{200000}, 65, true},
  };
  for (const auto& c : cases) {
    std::string name = "-i " + std::to_string(c.sent_with) + ", bursts";
    burst_plan sent = make_plan(c.sent_with);
    burst_plan given = make_plan(0);
    uint32_t total = 0;
    for (const uint32_t b : c.bursts) {
      total += b;
      ASSERT_TRUE(add_burst(sent, b, total));
      ASSERT_TRUE(add_burst(given, b, total));
      name += " " + std::to_string(b);
    }
    const uint64_t end = plan_end(sent);
    // Rebuilt with the run's -i, the plan is the run's.
    const burst_plan again = plan_with_identical(given, c.sent_with);
    EXPECT_EQ(end, plan_end(again)) << name;
    EXPECT_EQ(plan_total(sent), plan_total(again)) << name;
    std::vector<int32_t> tried;
    for (int32_t k = 0; k <= 4 * c.sent_with + 100 && tried.size() < 4; ++k) {
      if (plan_end(plan_with_identical(given, k)) == end)
        tried.push_back(k);
    }
    EXPECT_EQ(tried, identicals_ending_at(given, end, 4)) << name;
    // The value it was sent with, or a lower one whose runs never start
    // again, which sends the same as any higher one.
    ASSERT_FALSE(tried.empty()) << name;
    EXPECT_TRUE(tried.front() == c.sent_with ||
                (tried.front() < c.sent_with &&
                 runs_never_restart(plan_with_identical(given, tried.front()))))
        << name;
    EXPECT_EQ(c.restarts, !runs_never_restart(sent)) << name;
  }
  // No -i ends a plan past where -i 0 does, nor before where the longest do.
  burst_plan one = make_plan(0);
  ASSERT_TRUE(add_burst(one, 100, 100));
  EXPECT_TRUE(identicals_ending_at(one, plan_end(one) + 1, 4).empty());
  EXPECT_TRUE(identicals_ending_at(one, 1, 4).empty());
}

}  // namespace
