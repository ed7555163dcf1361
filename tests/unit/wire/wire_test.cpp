// The lines the tool writes and the checker reads: formatted and parsed back
// at every edge of a 32-bit count, lines of other forms refused, and the run
// pattern's two definitions (the tool's step and the checker's cycle) in step.
#include "wire/wire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct message_case {
  int32_t number;
  const char* text;
};

TEST(Wire, MessageText) {
  const message_case cases[] = {
      {0, "test message 0"},
      {1, "test message 1"},
      {-1, "test message -1"},
      {INT32_MIN, "test message -2147483648"},
      {INT32_MAX, "test message 2147483647"},
  };
  for (const message_case& c : cases) {
    EXPECT_EQ(c.text, format_message(c.number)) << "number " << c.number;
    EXPECT_EQ(std::string(message_prefix) + std::to_string(c.number), format_message(c.number))
        << "number " << c.number;
  }
}

struct line_case {
  int32_t first;
  int32_t second;
  const char* line;  // without its newline
};

TEST(Wire, ReportLineRoundTrip) {
  const line_case cases[] = {
      {0, 0, "0 messages sent in burst, total 0 messages sent"},
      {-1, -1, "-1 messages sent in burst, total -1 messages sent"},
      {INT32_MIN, INT32_MAX, "-2147483648 messages sent in burst, total 2147483647 messages sent"},
      {INT32_MAX, INT32_MIN, "2147483647 messages sent in burst, total -2147483648 messages sent"},
      {4200, 12600, "4200 messages sent in burst, total 12600 messages sent"},
  };
  for (const line_case& c : cases) {
    const std::string line = format_report_line(c.first, c.second);
    EXPECT_EQ(std::string(c.line) + "\n", line) << c.line;
    for (const std::string& form : {std::string(c.line), std::string(c.line) + "\r"}) {
      uint32_t burst = 7;
      uint32_t total = 7;
      ASSERT_TRUE(parse_report_line(form, burst, total)) << c.line;
      EXPECT_EQ(static_cast<uint32_t>(c.first), burst) << c.line;
      EXPECT_EQ(static_cast<uint32_t>(c.second), total) << c.line;
      EXPECT_FALSE(parse_pause_line(form)) << c.line;
    }
  }
}

TEST(Wire, PauseLineRoundTrip) {
  const line_case cases[] = {
      {0, 0, "0 iteration(s) remain; sleeping 0 sec."},
      {-1, -1, "-1 iteration(s) remain; sleeping -1 sec."},
      {INT32_MIN, INT32_MAX, "-2147483648 iteration(s) remain; sleeping 2147483647 sec."},
      {INT32_MAX, INT32_MIN, "2147483647 iteration(s) remain; sleeping -2147483648 sec."},
      {2, 5, "2 iteration(s) remain; sleeping 5 sec."},
  };
  for (const line_case& c : cases) {
    const std::string line = format_pause_line(c.first, c.second);
    EXPECT_EQ(std::string(c.line) + "\n", line) << c.line;
    for (const std::string& form : {std::string(c.line), std::string(c.line) + "\r\r"}) {
      int32_t iterations = 7;
      int32_t seconds = 7;
      ASSERT_TRUE(parse_pause_line(form, iterations, seconds)) << c.line;
      EXPECT_EQ(c.first, iterations) << c.line;
      EXPECT_EQ(c.second, seconds) << c.line;
      EXPECT_TRUE(parse_pause_line(form)) << c.line;
      uint32_t burst = 0;
      uint32_t total = 0;
      EXPECT_FALSE(parse_report_line(form, burst, total)) << c.line;
    }
  }
}

TEST(Wire, LinesOfOtherForms) {
  const char* const lines[] = {
      "",
      " messages sent in burst, total 1 messages sent",
      "1 messages sent in burst, total  messages sent",
      "+1 messages sent in burst, total 1 messages sent",
      "2147483648 messages sent in burst, total 1 messages sent",
      "1 messages sent in burst, total -2147483649 messages sent",
      "1 messages sent in burst, total 1 messages sent.",
      "1 messages sent in burst, total 1 messages sent\n",
      "1 message sent in burst, total 1 messages sent",
      "x1 messages sent in burst, total 1 messages sent",
      "1 iteration(s) remain; sleeping 1 sec",
      "1 iteration(s) remain; sleeping 1 sec. ",
      "2147483648 iteration(s) remain; sleeping 1 sec.",
      "1 iteration(s) remain; sleeping - sec.",
      "test message 1",
  };
  for (const char* line : lines) {
    uint32_t burst = 0;
    uint32_t total = 0;
    EXPECT_FALSE(parse_report_line(line, burst, total)) << '"' << line << '"';
    EXPECT_FALSE(parse_pause_line(line)) << '"' << line << '"';
  }
}

struct cycle_case {
  int32_t max_identical;
  uint64_t cycle;
};

TEST(Wire, RunCycle) {
  const cycle_case cases[] = {
      {0, 1}, {1, 2}, {2, 3}, {-1, 1}, {INT32_MIN, 1}, {INT32_MAX, uint64_t{1} << 31},
  };
  for (const cycle_case& c : cases)
    EXPECT_EQ(c.cycle, run_cycle_of(c.max_identical)) << "max identical " << c.max_identical;
}

// The tool's step, applied as its loop applies it, gives runs of 1, 2, ...,
// cycle copies, over and over: the pattern the checker rebuilds.
TEST(Wire, RepeatStepFollowsTheCycle) {
  const int32_t cases[] = {0, 1, 2, 5, -1, INT32_MIN};
  for (const int32_t max_identical : cases) {
    const uint64_t cycle = run_cycle_of(max_identical);
    int32_t target = 0;
    for (uint64_t run = 0; run < 40; ++run) {
      EXPECT_EQ(run % cycle, static_cast<uint64_t>(target))
          << "max identical " << max_identical << ", run " << run;
      target = next_repeat_target(target, max_identical);
    }
  }
}

}  // namespace
