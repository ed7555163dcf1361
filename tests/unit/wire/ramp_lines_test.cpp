// The ramp's step and pause lines: formatted and read back at the edges of
// their numbers, lines of other forms (the tool's among them) refused; the
// decimal reading of rates and seconds; a step's message count and each
// message's intended time, held to exact 128-bit arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "wire/wire.h"

namespace {

__extension__ typedef unsigned __int128 uint128;

struct step_case {
  ramp_step_line line;
  const char* text;  // without its newline
};

TEST(RampLines, StepLineRoundTrip) {
  const step_case cases[] = {
      {{1, 1000000, 1767433200123456, 1, 10000, 10000, 12, 0, false},
       "step 1: rate 1000/s, start 1767433200.123456, numbers 1 to 10000, sent 10000, behind "
       "0.000012 s at worst, blocked 0.000000 s in all"},
      {{2, 1500, 1767433210000000, 10001, 10002, 2, 1500000, 250000, true},
       "step 2: rate 1.5/s, start 1767433210.000000, numbers 10001 to 10002, sent 2, behind "
       "1.500000 s at worst, blocked 0.250000 s in all, cut"},
      {{3, 1, 0, 0, 0, 0, 0, 0, true},
       "step 3: rate 0.001/s, start 0.000000, numbers none, sent 0, behind 0.000000 s at worst, "
       "blocked 0.000000 s in all, cut"},
      // The numbers wrap past INT32_MAX as the tool's do.
      {{4294967295u, max_millirate, 999999, 2147483647u, 0x80000001u, 3, 1000000, 1, false},
       "step 4294967295: rate 10000000/s, start 0.999999, numbers 2147483647 to -2147483647, sent "
       "3, behind 1.000000 s at worst, blocked 0.000001 s in all"},
      {{5, 2125, 1, 0xFFFFFFFFu, 0, 2, 10000000, 0, false},
       "step 5: rate 2.125/s, start 0.000001, numbers -1 to 0, sent 2, behind 10.000000 s at "
       "worst, blocked 0.000000 s in all"},
  };
  for (const step_case& c : cases) {
    EXPECT_EQ(std::string(c.text) + "\n", format_ramp_step_line(c.line)) << c.text;
    for (const std::string& form : {std::string(c.text), std::string(c.text) + "\r"}) {
      ramp_step_line read;
      read.first = read.last = 7;
      ASSERT_TRUE(parse_ramp_step_line(form, read)) << c.text;
      EXPECT_EQ(c.line.step, read.step) << c.text;
      EXPECT_EQ(c.line.rate, read.rate) << c.text;
      EXPECT_EQ(c.line.start_us, read.start_us) << c.text;
      EXPECT_EQ(c.line.first, read.first) << c.text;
      EXPECT_EQ(c.line.last, read.last) << c.text;
      EXPECT_EQ(c.line.sent, read.sent) << c.text;
      EXPECT_EQ(c.line.behind_us, read.behind_us) << c.text;
      EXPECT_EQ(c.line.blocked_us, read.blocked_us) << c.text;
      EXPECT_EQ(c.line.cut, read.cut) << c.text;
      int64_t pause = 0;
      uint32_t next = 0;
      EXPECT_FALSE(parse_ramp_pause_line(form, pause, next)) << c.text;
      uint32_t burst = 0;
      uint32_t total = 0;
      EXPECT_FALSE(parse_report_line(form, burst, total)) << c.text;
    }
  }
}

struct pause_case {
  int64_t ms;
  uint32_t next;
  const char* text;
};

TEST(RampLines, PauseLineRoundTrip) {
  const pause_case cases[] = {
      {2000, 2, "pause 2.000 s before step 2"},
      {0, 10, "pause 0.000 s before step 10"},
      {500, 3, "pause 0.500 s before step 3"},
      {1, 4294967295u, "pause 0.001 s before step 4294967295"},
      {max_pause_ms, 2, "pause 86400.000 s before step 2"},
  };
  for (const pause_case& c : cases) {
    EXPECT_EQ(std::string(c.text) + "\n", format_ramp_pause_line(c.ms, c.next)) << c.text;
    for (const std::string& form : {std::string(c.text), std::string(c.text) + "\r\r"}) {
      int64_t ms = -1;
      uint32_t next = 0;
      ASSERT_TRUE(parse_ramp_pause_line(form, ms, next)) << c.text;
      EXPECT_EQ(c.ms, ms) << c.text;
      EXPECT_EQ(c.next, next) << c.text;
      ramp_step_line line;
      EXPECT_FALSE(parse_ramp_step_line(form, line)) << c.text;
      EXPECT_FALSE(parse_pause_line(form)) << c.text;
    }
  }
}

TEST(RampLines, LinesOfOtherForms) {
  const char* const good =
      "step 1: rate 1000/s, start 1.000000, numbers 1 to 2, sent 2, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all";
  ramp_step_line line;
  ASSERT_TRUE(parse_ramp_step_line(good, line)) << "the line the others are made from";
  // Each row is the good line with one part changed.
  const char* const lines[] = {
      "",
      "step 1: rate 1000/s, start 1.000000, numbers 1 to 2, sent 2, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all, cut ",
      "step 1: rate 1000/s, start 1.000000, numbers 1 to 2, sent 2, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all cut",
      "step 1: rate 1000/s, start 1.000000, numbers 1 to 2, sent 2, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all\n",
      "step 1: rate 1000/s, start 1.000000, numbers 1 to 2, sent 2, behind 0.000000 s at worst, "
      "blocked 0.000000 s",
      "step 1: rate 1000/s, start 1.000000, numbers 1 to 2, sent 2, behind 0.000000 s at worst",
      "step : rate 1000/s, start 1.000000, numbers 1 to 2, sent 2, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all",
      "step -1: rate 1000/s, start 1.000000, numbers 1 to 2, sent 2, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all",
      "step 4294967296: rate 1000/s, start 1.000000, numbers 1 to 2, sent 2, behind 0.000000 s at "
      "worst, blocked 0.000000 s in all",
      "step 01: rate 1000/s, start 1.000000, numbers 1 to 2, sent 2, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all",
      // A rate of none, beyond the highest, with a trailing zero, too fine, signed.
      "step 1: rate 0/s, start 1.000000, numbers 1 to 2, sent 2, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all",
      "step 1: rate 10000000.001/s, start 1.000000, numbers 1 to 2, sent 2, behind 0.000000 s at "
      "worst, blocked 0.000000 s in all",
      "step 1: rate 1.50/s, start 1.000000, numbers 1 to 2, sent 2, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all",
      "step 1: rate 1000./s, start 1.000000, numbers 1 to 2, sent 2, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all",
      "step 1: rate 1.0005/s, start 1.000000, numbers 1 to 2, sent 2, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all",
      "step 1: rate -1/s, start 1.000000, numbers 1 to 2, sent 2, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all",
      // A start without all its decimals, or with a leading zero.
      "step 1: rate 1000/s, start 1.0, numbers 1 to 2, sent 2, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all",
      "step 1: rate 1000/s, start 1, numbers 1 to 2, sent 2, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all",
      "step 1: rate 1000/s, start 01.000000, numbers 1 to 2, sent 2, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all",
      // Numbers that do not count the messages sent.
      "step 1: rate 1000/s, start 1.000000, numbers 1 to 3, sent 2, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all",
      "step 1: rate 1000/s, start 1.000000, numbers none, sent 2, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all",
      "step 1: rate 1000/s, start 1.000000, numbers 1 to 0, sent 0, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all",
      "step 1: rate 1000/s, start 1.000000, numbers 1 to 2147483648, sent 2, behind 0.000000 s at "
      "worst, blocked 0.000000 s in all",
      "step 1: rate 1000/s, start 1.000000, numbers 1 to 2, sent 02, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all",
      // Durations as no step line writes them.
      "step 1: rate 1000/s, start 1.000000, numbers 1 to 2, sent 2, behind 0 s at worst, "
      "blocked 0.000000 s in all",
      "step 1: rate 1000/s, start 1.000000, numbers 1 to 2, sent 2, behind 0.00001 s at worst, "
      "blocked 0.000000 s in all",
      "step 1: rate 1000/s, start 1.000000, numbers 1 to 2, sent 2, behind 0.000000 s at worst, "
      "blocked 0.0000001 s in all",
      "step 1: rate 1000/s, start 1.000000, numbers 1 to 2, sent 2, behind -1.000000 s at worst, "
      "blocked 0.000000 s in all",
      "step 1: rate 1000/s, start 1.000000, numbers 1 to 2, sent 2, behind 00.000000 s at worst, "
      "blocked 0.000000 s in all",
      "step 1: rate 1000/s, start 1.000000, numbers 1 to 2, sent 2, behind at worst 0.000000 s, "
      "blocked 0.000000 s in all",
      "Step 1: rate 1000/s, start 1.000000, numbers 1 to 2, sent 2, behind 0.000000 s at worst, "
      "blocked 0.000000 s in all",
      "pause 2.000 s",
      "pause 2.000 s before step 2 ",
      "pause 2.000 s before step ",
      "pause 2.000 s before step 02",
      "pause 2 s before step 2",
      "pause 2.0000 s before step 2",
      "pause -2.000 s before step 2",
      "pause .000 s before step 2",
      "2 messages sent in burst, total 2 messages sent",
      "test message 1",
  };
  for (const char* text : lines) {
    int64_t pause = 0;
    uint32_t next = 0;
    EXPECT_FALSE(parse_ramp_step_line(text, line)) << '"' << text << '"';
    EXPECT_FALSE(parse_ramp_pause_line(text, pause, next)) << '"' << text << '"';
  }
}

struct decimal_case {
  const char* text;
  int decimals;
  int64_t max;
  int64_t value;
};

TEST(RampLines, DecimalsRead) {
  const decimal_case cases[] = {
      {"10", 6, max_step_us, 10000000},
      {"0.25", 6, max_step_us, 250000},
      {"7.", 3, max_millirate, 7000},
      {"0.001", 3, max_millirate, 1},
      {"10000000", 3, max_millirate, max_millirate},
      {"86400", 6, max_step_us, max_step_us},
      {"007", 0, 100, 7},
      {"9223372036854775807", 0, INT64_MAX, INT64_MAX},
  };
  for (const decimal_case& c : cases) {
    int64_t value = -1;
    ASSERT_TRUE(parse_decimal(c.text, c.decimals, c.max, value)) << c.text;
    EXPECT_EQ(c.value, value) << c.text;
  }
}

TEST(RampLines, DecimalsRefused) {
  const decimal_case cases[] = {
      {"", 6, max_step_us, 0},
      {".5", 6, max_step_us, 0},
      {"-1", 6, max_step_us, 0},
      {"+1", 6, max_step_us, 0},
      {" 1", 6, max_step_us, 0},
      {"1 ", 6, max_step_us, 0},
      {"1e3", 6, max_step_us, 0},
      {"0x10", 6, max_step_us, 0},
      {"0.0000001", 6, max_step_us, 0},
      {"1.5", 0, 100, 0},
      {"86400.000001", 6, max_step_us, 0},
      {"10000000.001", 3, max_millirate, 0},
      {"9223372036854775808", 0, INT64_MAX, 0},
      {"99999999999999999999", 0, INT64_MAX, 0},
      {"1.2.3", 6, max_step_us, 0},
  };
  for (const decimal_case& c : cases) {
    int64_t value = -1;
    EXPECT_FALSE(parse_decimal(c.text, c.decimals, c.max, value)) << c.text;
    EXPECT_EQ(-1, value) << c.text;
  }
}

struct count_case {
  millirate rate;
  int64_t step_us;
  uint64_t messages;
};

TEST(RampLines, StepMessagesRoundHalfUp) {
  const count_case cases[] = {
      {1000000, 10000000, 10000}, {1500, 1000000, 2},  // 1.5 rounds up
      {1500, 333333, 0},                               // 0.4999995
      {1500, 333334, 1},                               // 0.500001
      {333333, 3000000, 1000},    {1, 500000000, 1},   // 0.5
      {1, 499999999, 0},          {max_millirate, max_step_us, 864000000000u},
      {max_millirate, 1, 10},     {400000000, 1000000, 400000},
  };
  for (const count_case& c : cases) {
    EXPECT_EQ(c.messages, step_messages(c.rate, c.step_us))
        << format_rate(c.rate) << "/s for " << c.step_us << " us";
  }
}

// Against exact arithmetic: rate*step_us/10^9 rounded half up, over random
// rates and steps within the limits.
TEST(RampLines, StepMessagesExact) {
  std::mt19937_64 random(1);
  for (int i = 0; i < 100000; ++i) {
    const millirate rate = static_cast<millirate>(random() % max_millirate) + 1;
    const int64_t step_us = static_cast<int64_t>(random() % (max_step_us + 1));
    const uint128 exact =
        (static_cast<uint128>(rate) * static_cast<uint128>(step_us) + 500000000u) / 1000000000u;
    ASSERT_EQ(static_cast<uint64_t>(exact), step_messages(rate, step_us))
        << format_rate(rate) << "/s for " << step_us << " us";
  }
}

struct offset_case {
  uint64_t k;
  millirate rate;
  int64_t ns;
};

TEST(RampLines, SendOffsets) {
  const offset_case cases[] = {
      {0, 1000, 0},
      {1, 1000, 1000000000},
      {1, 3000, 333333334},  // a third of a second, rounded up
      {3, 3000, 1000000000},
      {1, 1000000, 1000000},
      {999999, 1000000, 999999000000},
      {1, max_millirate, 100},
      {7, 7, 1000000000000},
      {8999999, 1, 8999999000000000000},
      {9000000, 1, INT64_MAX},
      {UINT64_MAX, 1, INT64_MAX},
  };
  for (const offset_case& c : cases) {
    EXPECT_EQ(c.ns, send_offset_ns(c.k, c.rate))
        << "message " << c.k << " at " << format_rate(c.rate) << "/s";
  }
}

// The smallest whole nanosecond at or after k/rate, for random messages of
// steps within the limits.
TEST(RampLines, SendOffsetsExact) {
  std::mt19937_64 random(2);
  for (int i = 0; i < 100000; ++i) {
    const millirate rate = static_cast<millirate>(random() % max_millirate) + 1;
    const uint64_t k = random() % (step_messages(rate, max_step_us) + 1);
    const uint128 scaled = static_cast<uint128>(k) * 1000000000000u;
    const uint128 exact = (scaled + static_cast<uint64_t>(rate) - 1) / static_cast<uint64_t>(rate);
    ASSERT_EQ(static_cast<int64_t>(exact), send_offset_ns(k, rate))
        << "message " << k << " at " << format_rate(rate) << "/s";
  }
}

}  // namespace
