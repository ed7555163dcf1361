// The latency to the read under --follow: each line is given the read of
// the chunk that first held it whole, even when it waited in the buffer
// for its step's report line and was counted reads later. The follower's
// wall clock is the test's own, which counts its readings and writes to
// the files between two of them, so that every time is known exactly.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "check/engine.h"
#include "check/follow.h"
#include "temp_file.h"

namespace {

constexpr int64_t start_us = 1798969800000000;
constexpr int64_t second = 1000000;

const char* const step_line =
    "step 1: rate 1000/s, start 1798969800.000000, numbers 1 to 10, sent 10, behind 0.000012 s "
    "at worst, blocked 0.000000 s in all\n";

std::string step_lines() {
  std::string log;
  for (int k = 0; k < 10; ++k) {
    char line[96];
    std::snprintf(line, sizeof line,
                  "2027-01-03T09:50:00.%06d+00:00 vm ramp[77]: test message %d\n", k * 1000 + 300,
                  k + 1);
    log += line;
  }
  return log;
}

void append(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "a");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// A line of another program, read in a chunk of its own.
const char* const other_line = "2027-01-03T09:50:01.000000+00:00 vm other[78]: not the run's\n";

struct read_case {
  const char* name;
  // The report's step line is there from the start and the log's lines
  // come at the third reading; otherwise the lines are there first, another
  // program's line comes at the third reading and the step line at the
  // fourth, so that the lines wait through a read of another chunk.
  bool report_first;
  // Which reading of the clock read the lines' chunk (the follower reads it
  // once as it starts, then once a read of the log).
  int read_at;
  // The largest bound of the chunks, and the messages of none.
  int64_t within;
  uint64_t unbounded;
};

class follow_read : public ::testing::TestWithParam<read_case> {};

TEST_P(follow_read, each_line_is_given_the_read_that_first_saw_it) {
  const read_case& c = GetParam();
  named_file log(c.report_first ? "" : step_lines());
  named_file report(c.report_first ? step_line : "");
  ASSERT_FALSE(log.path.empty());
  ASSERT_FALSE(report.path.empty());
  check_settings settings;
  settings.tag = "ramp";
  settings.report = report.path.c_str();
  check_run run;
  start_check(run, settings, {make_plan(settings.max_identical)});
  std::string error;
  followed_file* log_file = follow_open(log.path.c_str(), error);
  followed_file* report_file = follow_open(report.path.c_str(), error);
  ASSERT_NE(log_file, nullptr) << error;
  ASSERT_NE(report_file, nullptr) << error;
  follow_inputs in;
  in.reports = {report_file};
  in.report_names = {"report"};
  in.logs = {log_file};
  in.log_names = {"log"};
  follow_options options;
  options.settle_ms = 50;
  int readings = 0;
  // The third reading is the first read of the log after the one that found
  // its end: what was still to come is written from then on.
  options.wall_clock = [&]() {
    ++readings;
    if (readings == 3)
      append(log.path, c.report_first ? step_lines() : other_line);
    if (readings == 4 && !c.report_first)
      append(report.path, step_line);
    return start_us + readings * second;
  };
  follow_output output;
  output.print = [](const std::string&) { return true; };
  EXPECT_EQ(follow_logs(run, in, options, output), "");
  follow_close(log_file);
  follow_close(report_file);
  const run_latency& l = run.senders[0]->tally.latency;
  ASSERT_TRUE(l.active);
  ASSERT_EQ(l.steps.size(), 1u);
  const step_read_latency& r = l.steps[0].read;
  // Message k was meant for start + k ms: the first the latest.
  EXPECT_EQ(r.histogram.count, 10u);
  EXPECT_EQ(r.negative, 0u);
  EXPECT_EQ(r.histogram.max, static_cast<uint64_t>(c.read_at * second));
  // The least, the last message's, within the histogram's 0.1%.
  const auto least = static_cast<double>(c.read_at * second - 9000);
  EXPECT_NEAR(static_cast<double>(latency_percentile(r.histogram, 1000)), least, least / 1000);
  EXPECT_EQ(r.within, c.within);
  EXPECT_EQ(r.unbounded, c.unbounded);
  // The stamp's latency is the line's own: 300 µs each.
  EXPECT_EQ(l.steps[0].histogram.max, 300u);
}

const read_case read_cases[] = {
    // Read at the second reading, before the first read that found the
    // log's end: of no bound, though counted after the fourth.
    {"held_for_the_report", false, 2, 0, 10},
    // Written at the third reading, which found the end (as the second
    // had): read at the fourth, two readings after the second began.
    {"report_first", true, 4, 2 * second, 0},
};

INSTANTIATE_TEST_SUITE_P(follow, follow_read, ::testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
