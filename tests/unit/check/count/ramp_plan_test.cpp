// A ramp's report read as a plan: the steps become bursts of single
// copies with their rates and starts, its pause and verdict lines are
// read or skipped as they should be, and every inconsistent report is
// refused with the line that made it so.
#include "check/count/ramp_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "check/count/report_reading.h"

namespace {

const std::string step1 =
    "step 1: rate 1000/s, start 1798969800.000000, numbers 1 to 5, sent 5, behind 0.000000 s at "
    "worst, blocked 0.000000 s in all\n";
const std::string step2 =
    "step 2: rate 2.5/s, start 1798969802.005000, numbers 6 to 9, sent 4, behind 0.000000 s at "
    "worst, blocked 0.000000 s in all\n";
const std::string pause = "pause 2.000 s before step 2\n";

// Reads text line by line as the checker reads a report; the reader's
// state after it.
report_reader read_text(const std::string& text, burst_plan& plan, int32_t max_identical = 0) {
  plan = make_plan(max_identical);
  report_reader reader;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    read_report_line(reader, plan, rest.substr(0, end));
    rest.remove_prefix(end == rest.npos ? rest.size() : end + 1);
  }
  return reader;
}

TEST(RampPlan, StepsBecomeBursts) {
  burst_plan plan;
  const report_reader reader = read_text(
      step1 + pause + "verdict step 1: ok\n" + step2 + "knee: 2.5/s\n{\"steps\":[]}\n", plan);
  ASSERT_TRUE(reader.consistent) << reader.error;
  ASSERT_TRUE(plan.ramp);
  ASSERT_EQ(2u, plan.bursts.size());
  EXPECT_EQ(1u, plan.bursts[0].first);
  EXPECT_EQ(5u, plan.bursts[0].sent);
  EXPECT_EQ(5u, plan.bursts[0].whole_runs);
  EXPECT_EQ(0u, plan.bursts[0].partial);
  EXPECT_EQ(1000000, plan.bursts[0].rate);
  EXPECT_EQ(int64_t{1798969800000000}, plan.bursts[0].start_us);
  EXPECT_EQ(6u, plan.bursts[1].first);
  EXPECT_EQ(2500, plan.bursts[1].rate);
  EXPECT_EQ(int64_t{1798969802005000}, plan.bursts[1].start_us);
  EXPECT_EQ(9u, plan.last_total);
  EXPECT_FALSE(plan.continues);
  // The ramp's verdicts leave the report ending in its step line.
  EXPECT_TRUE(reader.ends_in_burst);
  for (uint64_t n = 1; n <= 9; ++n)
    EXPECT_EQ(1u, expected_copies(plan, n <= 5 ? 0 : 1, n)) << n;
}

TEST(RampPlan, PauseAfterTheLastStepContinues) {
  burst_plan plan;
  const report_reader reader = read_text(step1 + pause, plan);
  ASSERT_TRUE(reader.consistent);
  EXPECT_TRUE(plan.continues);
  EXPECT_FALSE(reader.ends_in_burst);
}

TEST(RampPlan, CutAndEmptySteps) {
  burst_plan plan;
  const report_reader reader = read_text(
      "step 1: rate 1/s, start 1.000000, numbers none, sent 0, behind 0.000000 s at worst, blocked "
      "0.000000 s in all\nstep 2: rate 1000/s, start 2.000000, numbers 1 to 3, sent 3, behind "
      "0.000000 s at worst, blocked 0.000000 s in all, cut\n",
      plan);
  ASSERT_TRUE(reader.consistent) << reader.error;
  ASSERT_EQ(2u, plan.bursts.size());
  EXPECT_EQ(0u, plan.bursts[0].sent);
  EXPECT_FALSE(plan.bursts[0].cut);
  EXPECT_EQ(1u, plan.bursts[1].first);
  EXPECT_TRUE(plan.bursts[1].cut);
}

TEST(RampPlan, NumbersWrapAs32Bits) {
  burst_plan plan;
  // 2^32 - 1 messages would make a long test: the plan's numbers go on
  // from the last, so a first step ending at 2147483647 and a second that
  // shows -2147483648 follow each other.
  const report_reader reader = read_text(
      "step 1: rate 1000/s, start 1.000000, numbers 1 to 2147483647, sent 2147483647, behind "
      "0.000000 s at worst, blocked 0.000000 s in all\nstep 2: rate 1000/s, start 2.000000, "
      "numbers -2147483648 to -2147483647, sent 2, behind 0.000000 s at worst, blocked 0.000000 s "
      "in all\n",
      plan);
  ASSERT_TRUE(reader.consistent) << reader.error;
  EXPECT_EQ(uint64_t{2147483648}, plan.bursts[1].first);
}

struct refused_case {
  const char* name;
  std::string text;
  int32_t max_identical;
  const char* error;
};

TEST(RampPlan, Refused) {
  const refused_case cases[] = {
      {"checked with -i", step1, 2,
       "line 1: a ramp's report, whose messages have no identical runs, checked with an -i above "
       "0: check it without -i"},
      {"a step missed", step2, 0, "line 1: step 2 where step 1 was due"},
      {"a step twice", step1 + step1, 0, "line 2: step 1 where step 2 was due"},
      {"numbers that do not go on",
       step1 + pause +
           "step 2: rate 1000/s, start 2.000000, numbers 7 to 9, sent 3, behind 0.000000 s at "
           "worst, blocked 0.000000 s in all\n",
       0, "line 3: step 2 begins at 7 where 6 was due"},
      {"a first step not from 1",
       "step 1: rate 1000/s, start 2.000000, numbers 2 to 4, sent 3, behind 0.000000 s at worst, "
       "blocked 0.000000 s in all\n",
       0, "line 1: step 1 begins at 2 where 1 was due"},
      {"a step after a cut one",
       "step 1: rate 1000/s, start 2.000000, numbers 1 to 3, sent 3, behind 0.000000 s at worst, "
       "blocked 0.000000 s in all, cut\n" +
           step2,
       0, "line 2: a step after one that was cut: another run's"},
      {"the tool's report line in a ramp's",
       step1 + "5 messages sent in burst, total 10 messages sent\n", 0,
       "line 2: the tool's report line in a ramp's report"},
      {"a step line in the tool's report",
       "5 messages sent in burst, total 5 messages sent\n" + step1, 0,
       "line 2: a ramp's step line in the tool's report"},
      {"a pause before another step than the next", step1 + "pause 2.000 s before step 3\n", 0,
       "line 2: a pause before step 3 after step 1"},
      {nullptr, "", 0, nullptr},
  };
  for (const refused_case* c = cases; c->name != nullptr; ++c) {
    burst_plan plan;
    const report_reader reader = read_text(c->text, plan, c->max_identical);
    EXPECT_FALSE(reader.consistent) << c->name;
    EXPECT_EQ(c->error, reader.error) << c->name;
  }
}

TEST(RampPlan, IntendedTimes) {
  struct intended_case {
    millirate rate;
    uint64_t k;
    int64_t offset_us;
  };
  const intended_case cases[] = {
      {1000000, 0, 0},
      {1000000, 1, 1000},
      {3000000, 1, 334},
      {3000000, 3, 1000},
      {500, 1, 2000000},
      {10000000000, 7, 1},
      {1000, 4294967295, int64_t{4294967295} * 1000000},
  };
  for (const intended_case& c : cases) {
    planned_burst step;
    step.rate = c.rate;
    step.start_us = 1000;
    EXPECT_EQ(1000 + c.offset_us, ramp_intended_us(step, c.k)) << c.rate << " " << c.k;
  }
}

}  // namespace
