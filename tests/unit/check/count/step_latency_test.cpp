// The latency's inline step against its general one: the cursor's
// intended times, added message by message, are those of the direct
// formula over rates with fractions of a message a second, the largest
// rate and the steps' edges; the stamp reads a line's time as the line
// reader does, or declines; and a log's latencies measured through the
// inline step (duplicates, steps back, negative and large latencies, a
// step whose numbers cross 2^32) are those measured by the general path.
#include "check/count/step_latency.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A cursor set on message k of step through latency_cursor_at.
latency_cursor cursor_on(const planned_burst& step, uint64_t k) {
  latency_cursor c;
  c.step_first = step.first;
  c.step_end = step.first + step.sent;
  c.step_start_us = step.start_us;
  c.step_rate = static_cast<uint64_t>(step.rate);
  latency_cursor_at(c, k);
  return c;
}

struct cursor_row {
  const char* name;
  millirate rate;
  uint64_t first;
  uint64_t sent;
  // Where the cursor is set, and how many messages it then walks.
  uint64_t from;
  uint64_t walk;
};

// Rates in thousandths of a message a second.
const cursor_row cursor_rows[] = {
    {"a thousandth a second", 1, 1, 50, 0, 50},
    {"2.5 a second", 2500, 6, 4000, 0, 4000},
    {"7 thousandths, a remainder each time", 7, 1, 3000, 0, 3000},
    {"333.333 a second", 333333, 1, 100000, 0, 100000},
    {"100,000 a second", 100000000, 1, 100000, 0, 100000},
    {"a rate that leaves a remainder of rate - 1", 999999999, 1, 20000, 0, 20000},
    {"the largest rate, under a microsecond apart", max_millirate, 1, 100000, 0, 100000},
    {"numbers across 2^32", 3000, (uint64_t{1} << 32) - 5, 100, 0, 100},
    {"the last messages of a step of 2^32 - 1", 1000, 1, (uint64_t{1} << 32) - 1,
     (uint64_t{1} << 32) - 2000, 1999},
    {"set in the middle of a step", 123457, 1000, 1000000, 777777, 1000},
    {nullptr, 0, 0, 0, 0, 0},
};

TEST(StepLatency, CursorAddsWhatTheFormulaGives) {
  for (const cursor_row* row = cursor_rows; row->name != nullptr; ++row) {
    planned_burst step;
    step.first = row->first;
    step.sent = row->sent;
    step.rate = row->rate;
    step.start_us = int64_t{1798969800123456};
    latency_cursor l = cursor_on(step, row->from);
    for (uint64_t k = row->from; k < row->from + row->walk; ++k) {
      ASSERT_EQ(l.next, step.first + k) << row->name << ", k " << k;
      ASSERT_EQ(latency_cursor_intended(l), ramp_intended_us(step, k)) << row->name << ", k " << k;
      latency_cursor_advance(l);
    }
    // The cursor walked past the last message it was given stays where a
    // fresh one set there is.
    const latency_cursor fresh = cursor_on(step, row->from + row->walk);
    EXPECT_EQ(l.next_whole_us, fresh.next_whole_us) << row->name;
    EXPECT_EQ(l.next_rest, fresh.next_rest) << row->name;
  }
}

// A run_latency that measures steps; the stamp and the cursor start empty.
run_latency measuring(const burst_plan& plan) {
  run_latency l;
  latency_start(l, &plan);
  return l;
}

// An RFC 3339 line with a microsecond time, in the form of the stamp.
std::string stamped(const char* time, uint64_t number) {
  return std::string(time) + " vm ramp: test message " + std::to_string(number);
}

struct stamp_row {
  const char* name;
  std::string line;
  // The stamp reads it (the time is then read_line_time's).
  bool read;
};

TEST(StepLatency, StampReadsTheLinesOfItsTime) {
  const std::string kept = stamped("2027-01-03T09:50:00.000150+00:00", 1);
  const std::vector<stamp_row> rows = {
      {"another fraction", stamped("2027-01-03T09:50:00.999999+00:00", 2), true},
      {"a fraction of zeros", stamped("2027-01-03T09:50:00.000000+00:00", 2), true},
      {"another second", stamped("2027-01-03T09:50:01.000150+00:00", 2), false},
      {"another day", stamped("2027-01-04T09:50:00.000150+00:00", 2), false},
      {"another offset", stamped("2027-01-03T09:50:00.000150+01:00", 2), false},
      {"a letter in the fraction", stamped("2027-01-03T09:50:00.00a150+00:00", 2), false},
      {"a colon in the fraction (one past '9')", stamped("2027-01-03T09:50:00.:00150+00:00", 2),
       false},
      {"a slash in the fraction (one below '0')", stamped("2027-01-03T09:50:00.00015/+00:00", 2),
       false},
      {"seven digits", "2027-01-03T09:50:00.0001501+00:00 vm ramp: test message 2", false},
      {"no space after the time", "2027-01-03T09:50:00.000150+00:00vm ramp: test message 2", false},
      {"the line ends at the time's space", "2027-01-03T09:50:00.000150+00:00 ", true},
      {"too short to hold the stamp", "2027-01-03T09:50:00.000150+00:00", false},
  };
  latency_cursor l;
  // The general path keeps the stamp of the line it reads.
  const line_time lt = read_log_line_time(kept, l.memo);
  ASSERT_EQ(lt.resolution, time_resolution::microsecond);
  l.stamp[0] = load_word(kept.data());
  l.stamp[1] = load_word(kept.data() + 8);
  l.stamp[2] = load_word(kept.data() + 12);
  l.stamp[3] = step_latency_detail::stamp_tail(kept.data());
  l.stamp_us = lt.microseconds - 150;
  for (const stamp_row& row : rows) {
    int64_t fraction = -1;
    const bool read = step_latency_detail::stamp_fraction(l, row.line, fraction);
    EXPECT_EQ(read, row.read) << row.name;
    if (read) {
      const line_time direct = read_line_time(row.line);
      EXPECT_EQ(direct.resolution, time_resolution::microsecond) << row.name;
      EXPECT_EQ(l.stamp_us + fraction, direct.microseconds) << row.name;
    }
  }
  // Nothing kept: no line is read.
  const latency_cursor empty;
  int64_t fraction = 0;
  EXPECT_FALSE(step_latency_detail::stamp_fraction(empty, kept, fraction));
}

// The time of a microsecond offset from 2027-01-03T09:50:00Z as a line's.
std::string line_at(int64_t offset_us, uint64_t number) {
  const int64_t second = offset_us / 1000000;
  char time[64];
  std::snprintf(time, sizeof time, "2027-01-03T09:%02lld:%02lld.%06lld+00:00",
                static_cast<long long>(50 + second / 60), static_cast<long long>(second % 60),
                static_cast<long long>(offset_us % 1000000));
  return stamped(time, number);
}

struct log_entry {
  // The unwrapped number, and its line's time from the step's start.
  uint64_t number;
  int64_t written_us;
};

// Feeds the entries through latency_note (the inline step where it can)
// and, into reference, through latency_note_slow alone.
void feed(run_latency& inline_path, run_latency& reference, const std::vector<log_entry>& log) {
  uint64_t highest = 0;
  for (const log_entry& e : log) {
    highest = std::max(highest, e.number);
    const std::string line = line_at(e.written_us, e.number);
    latency_note(inline_path, static_cast<int32_t>(static_cast<uint32_t>(e.number)), highest, line,
                 {});
    latency_note_slow(reference, e.number, line, {});
  }
}

void expect_same(const run_latency& a, const run_latency& b, const char* name) {
  ASSERT_EQ(a.steps.size(), b.steps.size()) << name;
  for (size_t s = 0; s < a.steps.size(); ++s) {
    const step_latency& x = a.steps[s];
    const step_latency& y = b.steps[s];
    EXPECT_EQ(x.histogram.count, y.histogram.count) << name << ", step " << s;
    EXPECT_EQ(x.histogram.over_range, y.histogram.over_range) << name << ", step " << s;
    EXPECT_EQ(x.histogram.max, y.histogram.max) << name << ", step " << s;
    EXPECT_EQ(x.negative, y.negative) << name << ", step " << s;
    EXPECT_EQ(x.most_negative, y.most_negative) << name << ", step " << s;
    EXPECT_EQ(x.whole_seconds, y.whole_seconds) << name << ", step " << s;
    EXPECT_EQ(x.untimed, y.untimed) << name << ", step " << s;
    for (const uint64_t q : {1u, 50000u, 90000u, 99000u, 99900u, 100000u})
      EXPECT_EQ(step_percentile(x, q), step_percentile(y, q)) << name << ", step " << s;
  }
}

TEST(StepLatency, InlineStepMeasuresAsTheGeneralPath) {
  // Step 1: 100,000 a second from the start; step 2 from 2 s later at
  // 300.007 a second (10^9 / rate leaves a remainder), its numbers across
  // 2^32.
  const uint64_t wrap = uint64_t{1} << 32;
  const auto first_two = static_cast<uint32_t>(wrap - 3);
  burst_plan plan = make_plan(0);
  plan.ramp = true;
  ASSERT_TRUE(add_burst(plan, first_two - 1, first_two - 1));
  ASSERT_TRUE(add_burst(plan, 600, first_two + 599));
  ASSERT_EQ(plan.bursts[1].first, wrap - 3);
  plan.bursts[0].rate = 100000000;
  plan.bursts[0].start_us = int64_t{1798969800000000};
  plan.bursts[1].rate = 300007;
  plan.bursts[1].start_us = int64_t{1798969802000000};

  std::vector<log_entry> log;
  // In order, 150 to 1149 µs late, then one 5 ms late (past the exact
  // values), one 20 µs early (negative), a duplicate, a step back.
  for (uint64_t k = 0; k < 3000; ++k)
    log.push_back({1 + k, static_cast<int64_t>(k * 10 + 150 + (k * 7919) % 1000)});
  log.push_back({3001, 30000 + 5000});
  log.push_back({3002, 30010 - 20});
  log.push_back({3002, 30010 + 400});
  log.push_back({2990, 29900 + 300});
  log.push_back({3003, 30020 + 1});
  // Step 2, 1 ms late each, one copy twice, over 2^32.
  for (uint64_t k = 0; k < 600; ++k) {
    const int64_t intended = ramp_intended_us(plan.bursts[1], k) - plan.bursts[0].start_us;
    const int64_t written = intended + 1000;
    log.push_back({wrap - 3 + k, written});
    if (k == 3)
      log.push_back({wrap - 3 + k, written + 10});
  }
  run_latency inline_path = measuring(plan);
  run_latency reference = measuring(plan);
  feed(inline_path, reference, log);
  expect_same(inline_path, reference, "a ramp of two steps");
  EXPECT_EQ(inline_path.steps[0].negative, 1u);
  EXPECT_EQ(inline_path.steps[0].histogram.count, 3004u);
  EXPECT_EQ(inline_path.steps[0].histogram.max, 5000u);
  EXPECT_EQ(inline_path.steps[1].histogram.count, 601u);
  EXPECT_EQ(inline_path.steps[1].histogram.max, 1010u);
}

}  // namespace
