// What a follower run by another program gives it: each burst's counts as
// it settles, in order, with the run readable there; and an end asked for
// by that program, which stops a following that would otherwise go on (its
// report is not complete) without a note of what was left unread.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "check/engine.h"
#include "check/follow.h"
#include "temp_file.h"

namespace {

// Two steps, then a pause line: the report goes on, as a ramp's does
// between two steps.
const char* const report_text =
    "step 1: rate 1000/s, start 1798969800.000000, numbers 1 to 4, sent 4, behind 0.000000 s "
    "at worst, blocked 0.000000 s in all\npause 2.000 s before step 2\nstep 2: rate 1000/s, "
    "start 1798969802.000000, numbers 5 to 9, sent 5, behind 0.000000 s at worst, blocked "
    "0.000000 s in all\npause 2.000 s before step 3\n";

// Step 1 whole, step 2's messages 5 to 7 alone, each 300 µs after its time.
std::string log_text() {
  std::string log;
  const int numbers[] = {1, 2, 3, 4, 5, 6, 7};
  for (const int n : numbers) {
    char line[112];
    const int ms = n <= 4 ? n - 1 : 2000 + n - 5;
    std::snprintf(line, sizeof line,
                  "2027-01-03T09:50:%02d.%03d300+00:00 vm ramp: test message %d\n", ms / 1000,
                  ms % 1000, n);
    log += line;
  }
  return log;
}

struct settled_step {
  size_t sender;
  size_t burst;
  uint64_t received;
  uint64_t missing;
  uint64_t latency_max;
};

TEST(FollowHooks, SettledBurstsAndAnEndAskedFor) {
  named_file log(log_text());
  named_file report(report_text);
  ASSERT_FALSE(log.path.empty());
  ASSERT_FALSE(report.path.empty());
  check_settings settings;
  settings.tag = "ramp";
  settings.report = report.path.c_str();
  check_run run;
  start_check(run, settings, {make_plan(0)});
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
  options.settle_ms = 100;
  options.catch_signals = false;
  std::vector<settled_step> settled;
  options.ended = [&settled] { return settled.size() == 2; };
  follow_output output;
  std::vector<std::string> printed;
  std::vector<std::string> notes;
  output.print = [&printed](const std::string& text) {
    printed.push_back(text);
    return true;
  };
  output.note = [&notes](const std::string& text) { notes.push_back(text); };
  output.settled = [&settled](const check_run& r, size_t sender, size_t burst,
                              const burst_tally& counts) {
    const step_latency& latency = r.senders[sender]->tally.latency.steps.at(burst);
    settled.push_back({sender, burst, counts.received, counts.missing, latency.histogram.max});
  };
  EXPECT_EQ(follow_logs(run, in, options, output), "");
  follow_close(log_file);
  follow_close(report_file);
  ASSERT_EQ(settled.size(), 2u);
  const settled_step want[] = {{0, 0, 4, 0, 300}, {0, 1, 3, 2, 300}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(settled[i].sender, want[i].sender) << "step " << i + 1;
    EXPECT_EQ(settled[i].burst, want[i].burst) << "step " << i + 1;
    EXPECT_EQ(settled[i].received, want[i].received) << "step " << i + 1;
    EXPECT_EQ(settled[i].missing, want[i].missing) << "step " << i + 1;
    EXPECT_EQ(settled[i].latency_max, want[i].latency_max) << "step " << i + 1;
  }
  // Each after its burst's line, as the follower prints them.
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[1].rfind("burst 2: sent 5, received 3, missing 2", 0), 0u) << printed[1];
  EXPECT_TRUE(notes.empty()) << notes.front();
}

}  // namespace
