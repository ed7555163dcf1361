// The trace of a sender's messages in time: the points it keeps of runs
// and gaps, its bound however long the log, the times it reads and the
// notices it settles.
#include "check/count/trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "check/count/burst_plan.h"

namespace {

// A line of the run written at microsecond us of 2026-12-22 10:00.
std::string line_at(uint64_t number, int64_t us) {
  char text[128];
  std::snprintf(text, sizeof text,
                "2026-12-22T10:00:%02lld.%06lld+00:00 vm load: test message %llu",
                static_cast<long long>(us / 1000000 % 60), static_cast<long long>(us % 1000000),
                static_cast<unsigned long long>(number));
  return text;
}

// Feeds numbers in order, the k-th written at k microseconds, and ends the
// trace; lines holds the lines, which the trace's views point into.
void feed(message_trace& t, const std::vector<uint64_t>& numbers, std::vector<std::string>& lines) {
  lines.clear();
  lines.reserve(numbers.size());
  for (size_t k = 0; k < numbers.size(); ++k)
    lines.push_back(line_at(numbers[k], static_cast<int64_t>(k)));
  for (size_t k = 0; k < numbers.size(); ++k)
    trace_message(t, numbers[k], lines[k]);
  check_tally tally;
  tally_start(tally, nullptr, 1, 16);
  trace_finish(t, tally);
}

struct point_case {
  const char* name;
  std::vector<uint64_t> numbers;
  // Each point kept: its number, and whether it is joined to the one before.
  std::vector<std::pair<uint64_t, bool>> points;
};

TEST(Trace, PointsOfRunsAndGaps) {
  const point_case cases[] = {
      {"one message", {7}, {{7, false}}},
      // Until the capacity is reached every message is a point.
      {"a run", {1, 2, 3}, {{1, false}, {2, true}, {3, true}}},
      {"copies go on a run", {1, 1, 2}, {{1, false}, {1, true}, {2, true}}},
      {"a gap", {1, 2, 5, 6}, {{1, false}, {2, true}, {5, false}, {6, true}}},
      {"a step back", {1, 2, 3, 2}, {{1, false}, {2, true}, {3, true}, {2, false}}},
      {"two gaps in a row", {1, 4, 9}, {{1, false}, {4, false}, {9, false}}},
  };
  for (const point_case& c : cases) {
    message_trace t;
    trace_start(t, nullptr);
    std::vector<std::string> lines;
    feed(t, c.numbers, lines);
    ASSERT_EQ(c.points.size(), t.points.size()) << c.name;
    for (size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_EQ(c.points[i].first, t.points[i].number) << c.name << ", point " << i;
      EXPECT_EQ(c.points[i].second, t.points[i].joined) << c.name << ", point " << i;
      // The k-th message was written at k microseconds.
      EXPECT_EQ(1797933600000000 + static_cast<int64_t>(i), t.points[i].time)
          << c.name << ", point " << i;
    }
    EXPECT_EQ(c.numbers.size(), t.messages) << c.name;
    EXPECT_TRUE(t.timed) << c.name;
    EXPECT_EQ(time_resolution::microsecond, t.resolution) << c.name;
  }
}

// The message of a run that the stride passed over is read back when a gap
// ends its run, and its time is its own.
TEST(Trace, TheMessageBeforeAGapIsKeptWithItsTime) {
  message_trace t;
  trace_start(t, nullptr);
  t.stride = 4;
  std::vector<std::string> lines;
  feed(t, {1, 2, 3, 4, 5, 6, 10, 11}, lines);
  // 1 (the first), 5 (stride), 6 (before the gap), 10 (after it), 11 (the last).
  const std::vector<uint64_t> want = {1, 5, 6, 10, 11};
  ASSERT_EQ(want.size(), t.points.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(want[i], t.points[i].number) << "point " << i;
  EXPECT_EQ(1797933600000005, t.points[2].time);
  EXPECT_FALSE(t.points[3].joined);
}

// A line's memory is reused after trace_hold: the last message's time must
// have been read by then.
TEST(Trace, HoldReadsTheLastMessagesTime) {
  message_trace t;
  trace_start(t, nullptr);
  t.stride = 100;
  std::string line = line_at(1, 0);
  trace_message(t, 1, line);
  line = line_at(2, 42);
  trace_message(t, 2, line);
  trace_hold(t);
  line.assign(line.size(), 'x');
  check_tally tally;
  tally_start(tally, nullptr, 1, 16);
  trace_finish(t, tally);
  ASSERT_EQ(2u, t.points.size());
  EXPECT_EQ(1797933600000042, t.points[1].time);
}

TEST(Trace, BoundedHoweverLongTheRun) {
  message_trace t;
  trace_start(t, nullptr);
  const std::string line = line_at(1, 0);
  const uint64_t n = 3000000;
  for (uint64_t k = 1; k <= n; ++k)
    trace_message(t, k, line);
  check_tally tally;
  tally_start(tally, nullptr, 1, 16);
  trace_finish(t, tally);
  EXPECT_LE(t.points.size(), trace_capacity);
  EXPECT_GE(t.points.size(), trace_capacity / 4);
  EXPECT_EQ(1u, t.points.front().number);
  EXPECT_EQ(n, t.points.back().number);
  EXPECT_EQ(n, t.messages);
  EXPECT_EQ(0u, t.merged_gaps);
  for (size_t i = 1; i < t.points.size(); ++i)
    ASSERT_TRUE(t.points[i].joined) << "point " << i;
}

// Whether the points hold a break from below first to above last.
bool has_break(const message_trace& t, uint64_t first, uint64_t last) {
  for (size_t i = 1; i < t.points.size(); ++i) {
    if (!t.points[i].joined && t.points[i - 1].number == first - 1 &&
        t.points[i].number == last + 1)
      return true;
  }
  return false;
}

TEST(Trace, EveryGapKeptWhileTheyFit) {
  message_trace t;
  trace_start(t, nullptr);
  const std::string line = line_at(1, 0);
  // 500 gaps of one number in a run of a million.
  uint64_t gaps = 0;
  for (uint64_t k = 1; k <= 1000001; ++k) {
    if (k % 2000 == 0) {
      ++gaps;
      continue;
    }
    trace_message(t, k, line);
  }
  check_tally tally;
  tally_start(tally, nullptr, 1, 16);
  trace_finish(t, tally);
  EXPECT_LE(t.points.size(), trace_capacity);
  EXPECT_EQ(0u, t.merged_gaps);
  uint64_t breaks = 0;
  for (size_t i = 1; i < t.points.size(); ++i)
    breaks += t.points[i].joined ? 0 : 1;
  EXPECT_EQ(gaps, breaks);
  for (uint64_t k = 2000; k <= 1000000; k += 2000)
    ASSERT_TRUE(has_break(t, k, k)) << "gap " << k;
}

// More gaps than points: the smaller ones are joined, the large kept.
TEST(Trace, TheLargestGapsOutliveMerging) {
  message_trace t;
  trace_start(t, nullptr);
  const std::string line = line_at(1, 0);
  uint64_t n = 1;
  // Every other number missing, with a gap of 1000 numbers every 50000.
  std::vector<uint64_t> large;
  for (int k = 0; k < 400000; ++k) {
    trace_message(t, n, line);
    if (k % 50000 == 49999 && k + 1 < 400000) {
      large.push_back(n + 1);
      n += 1001;
    } else {
      n += 2;
    }
  }
  check_tally tally;
  tally_start(tally, nullptr, 1, 16);
  trace_finish(t, tally);
  EXPECT_LE(t.points.size(), trace_capacity);
  EXPECT_GT(t.merged_gaps, 0u);
  for (const uint64_t first : large)
    EXPECT_TRUE(has_break(t, first, first + 999)) << "the gap from " << first;
}

// A pause skips few numbers but much time: it outlives the merging of
// gaps as a loss of many numbers does.
TEST(Trace, PausesOutliveMerging) {
  message_trace t;
  trace_start(t, nullptr);
  std::vector<std::string> lines;
  std::vector<uint64_t> pauses;
  int64_t us = 0;
  uint64_t n = 1;
  // Every other number missing, one microsecond apart, and a pause of 5 s
  // every 5000 messages.
  for (int k = 0; k < 40000; ++k) {
    lines.push_back(line_at(n, us));
    if (k % 5000 == 4999 && k + 1 < 40000) {
      pauses.push_back(n);
      us += 5000000;
    } else {
      us += 1;
    }
    n += 2;
  }
  n = 1;
  for (const std::string& line : lines) {
    trace_message(t, n, line);
    n += 2;
  }
  check_tally tally;
  tally_start(tally, nullptr, 1, 16);
  trace_finish(t, tally);
  EXPECT_LE(t.points.size(), trace_capacity);
  EXPECT_GT(t.merged_gaps, 0u);
  for (const uint64_t before : pauses)
    EXPECT_TRUE(has_break(t, before + 1, before + 1)) << "the pause after " << before;
}

TEST(Trace, ALogWithoutTimes) {
  message_trace t;
  trace_start(t, nullptr);
  const std::vector<std::string> lines = {"test message 1", "test message 2", "test message 4"};
  trace_message(t, 1, lines[0]);
  trace_message(t, 2, lines[1]);
  trace_message(t, 4, lines[2]);
  check_tally tally;
  tally_start(tally, nullptr, 1, 16);
  trace_finish(t, tally);
  EXPECT_FALSE(t.timed);
  EXPECT_EQ(3u, t.points.size());
  EXPECT_EQ(time_resolution::none, t.resolution);
}

struct time_case {
  const char* name;
  std::vector<std::string> lines;
  // The microseconds each reads as, from the first.
  std::vector<int64_t> after_first;
  time_resolution resolution;
};

TEST(Trace, LineTimes) {
  constexpr int64_t s = 1000000;
  const time_case cases[] = {
      {"classic, over a new year",
       {"Dec 31 23:59:59 vm load: test message 1", "Jan  1 00:00:01 vm load: test message 2"},
       {0, 2 * s},
       time_resolution::second},
      {"RFC 3339 with and without a fraction: the coarser",
       {"2026-12-22T10:00:00.250000+00:00 vm load: x", "2026-12-22T10:00:01+00:00 vm load: x"},
       {0, 750000},
       time_resolution::second},
      {"a journal entry's realtime",
       {R"({"MESSAGE":"test message 1","__REALTIME_TIMESTAMP":"1000000"})",
        R"({"__REALTIME_TIMESTAMP":"1000250","MESSAGE":"test message 2"})"},
       {0, 250},
       time_resolution::microsecond},
      {"RFC 5424, octet-counted",
       {"82 <140>1 2026-12-22T10:12:32+00:00 vm load - - - test message 1",
        "82 <140>1 2026-12-22T10:12:35+00:00 vm load - - - test message 2"},
       {0, 3 * s},
       time_resolution::second},
  };
  for (const time_case& c : cases) {
    message_trace t;
    trace_start(t, nullptr);
    const int64_t first = trace_line_time(t, c.lines[0]).microseconds;
    for (size_t i = 1; i < c.lines.size(); ++i) {
      const line_time lt = trace_line_time(t, c.lines[i]);
      EXPECT_NE(time_resolution::none, lt.resolution) << c.name << ", line " << i;
      EXPECT_EQ(c.after_first[i], lt.microseconds - first) << c.name << ", line " << i;
    }
    EXPECT_EQ(c.resolution, t.resolution) << c.name;
  }
}

struct number_case {
  const char* name;
  std::vector<int32_t> counted;
  uint64_t number;
};

TEST(Trace, NumberOfTheLastMessageCounted) {
  const number_case cases[] = {
      {"the highest", {1, 2, 3}, 3},
      {"behind the highest", {1, 5, 3}, 3},
      {"over the wrap", {INT32_MAX, INT32_MIN}, uint64_t{INT32_MAX} + 1},
      {"behind, over the wrap", {INT32_MAX, INT32_MIN, INT32_MAX}, uint64_t{INT32_MAX}},
  };
  for (const number_case& c : cases) {
    check_tally tally;
    tally_start(tally, nullptr, 1);
    for (const int32_t n : c.counted)
      tally_one(tally, n);
    EXPECT_EQ(c.number, trace_number(tally)) << c.name;
  }
}

struct counted_case {
  const char* name;
  // Each message as the tally counts it: its number and its copies (1 is
  // tally_one, which takes the inline step where it can).
  std::vector<std::pair<int32_t, uint64_t>> counted;
};

TEST(Trace, CountedMessageAsItsNumber) {
  const counted_case cases[] = {
      {"in order", {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {"copies and a fold", {{1, 1}, {1, 1}, {2, 3}, {3, 1}}},
      {"a gap, then in order", {{1, 1}, {9, 1}, {10, 1}, {11, 1}}},
      {"behind the highest", {{1, 1}, {5, 1}, {3, 1}, {4, 1}, {6, 1}}},
      {"over the wrap", {{INT32_MAX - 1, 1}, {INT32_MAX, 1}, {INT32_MIN, 1}, {INT32_MIN + 1, 1}}},
  };
  for (const counted_case& c : cases) {
    check_tally tally;
    tally_start(tally, nullptr, 1, 64);
    message_trace by_tally;
    message_trace by_number;
    trace_start(by_tally, nullptr);
    trace_start(by_number, nullptr);
    std::vector<std::string> lines;
    lines.reserve(c.counted.size());
    for (size_t k = 0; k < c.counted.size(); ++k) {
      const auto [number, copies] = c.counted[k];
      if (copies == 1)
        tally_one(tally, number);
      else
        tally_message(tally, number, copies);
      lines.push_back(line_at(static_cast<uint32_t>(number), static_cast<int64_t>(k) * 1000));
      trace_counted_message(by_tally, tally, lines.back());
      trace_message(by_number, trace_number(tally), lines.back());
    }
    trace_finish(by_tally, tally);
    trace_finish(by_number, tally);
    ASSERT_EQ(by_number.points.size(), by_tally.points.size()) << c.name;
    for (size_t i = 0; i < by_tally.points.size(); ++i) {
      EXPECT_EQ(by_number.points[i].number, by_tally.points[i].number) << c.name << ", point " << i;
      EXPECT_EQ(by_number.points[i].time, by_tally.points[i].time) << c.name << ", point " << i;
      EXPECT_EQ(by_number.points[i].joined, by_tally.points[i].joined) << c.name << ", point " << i;
    }
    EXPECT_EQ(by_number.messages, by_tally.messages) << c.name;
  }
}

TEST(Trace, FoldedCopiesPerBurst) {
  burst_plan plan = make_plan(3);
  ASSERT_TRUE(add_burst(plan, 100, 100));
  ASSERT_TRUE(add_burst(plan, 100, 200));
  message_trace t;
  trace_start(t, &plan);
  ASSERT_EQ(3u, t.folded.size());
  trace_fold(t, 2, 1, 1);
  trace_fold(t, plan.bursts[1].first, 3, 0);
  trace_fold(t, plan.bursts[1].first + 1, 2, 0);
  EXPECT_EQ(1u, t.folded[0]);
  EXPECT_EQ(5u, t.folded[1]);
  EXPECT_EQ(0u, t.folded[2]);
}

// With -i 2 a burst of 100 ends on one copy of a run of two, and the next
// begins with the same number: a fold of its copies is shared, the first
// burst's copies first, as the counts share them.
TEST(Trace, FoldedCopiesOfARunCutByABurstsEnd) {
  burst_plan plan = make_plan(2);
  ASSERT_TRUE(add_burst(plan, 100, 100));
  ASSERT_TRUE(add_burst(plan, 100, 200));
  ASSERT_EQ(1u, plan.bursts[0].partial);
  const uint64_t cut = plan.bursts[1].first;
  struct fold_case {
    const char* name;
    uint64_t copies;
    uint64_t counted_before;
    uint64_t first_burst;
    uint64_t second_burst;
  };
  const fold_case cases[] = {
      {"both copies in one fold", 2, 0, 1, 1},
      {"after the first burst's copy", 1, 1, 0, 1},
      {"the first burst's copy alone", 1, 0, 1, 0},
      {"copies over what was sent, the last burst's", 3, 1, 0, 3},
      {"a number settled long ago", 2, UINT64_MAX, 0, 2},
  };
  for (const fold_case& c : cases) {
    message_trace t;
    trace_start(t, &plan);
    trace_fold(t, cut, c.copies, c.counted_before);
    EXPECT_EQ(c.first_burst, t.folded[0]) << c.name;
    EXPECT_EQ(c.second_burst, t.folded[1]) << c.name;
  }
}

TEST(Trace, NoticesSettledByTheBook) {
  check_tally tally;
  tally_start(tally, nullptr, 1);
  tally.notices.check_hosts = false;
  book_run_ids(tally.notices, "21144", "", "vm");
  message_trace t;
  trace_start(t, nullptr);
  const char* line = "Dec 22 10:12:27 vm rsyslogd: imuxsock lost 63 messages from pid 21144";
  tally_drop_notice(
      tally,
      {notice_subject::pid, "21144", "vm", notice_place::syslog_daemon, 63, false, false, {}});
  trace_notice_line(t, line, 63,
                    last_notice_entry(tally.notices, notice_subject::pid, "21144", "vm"));
  // Another pid than the run's: settled as another's as it comes.
  tally_drop_notice(
      tally, {notice_subject::pid, "999", "vm", notice_place::syslog_daemon, 5, false, false, {}});
  trace_notice_line(t, line, 5, last_notice_entry(tally.notices, notice_subject::pid, "999", "vm"));
  trace_notice_line(t, "no time here", 1, SIZE_MAX);
  tally_finish(tally);
  trace_finish(t, tally);
  ASSERT_EQ(3u, t.notices.size());
  EXPECT_EQ(notice_owner::run, t.notices[0].owner);
  EXPECT_TRUE(t.notices[0].timed);
  EXPECT_EQ(63u, t.notices[0].dropped);
  EXPECT_EQ(notice_owner::other, t.notices[1].owner);
  EXPECT_EQ(notice_owner::unknown, t.notices[2].owner);
  EXPECT_FALSE(t.notices[2].timed);
}

// A notice whose sender is unknown stays so beside the notices the book
// settled as others' as they came.
TEST(Trace, AnUnknownNoticeBesideOthersSettledAtOnce) {
  check_tally tally;
  tally_start(tally, nullptr, 1);
  tally.notices.check_hosts = true;
  book_run_ids(tally.notices, "21144", "", "");
  message_trace t;
  trace_start(t, nullptr);
  const char* line = "Dec 22 10:12:27 web rsyslogd: imuxsock lost 5 messages from pid 21144";
  tally_drop_notice(
      tally, {notice_subject::pid, "999", "", notice_place::syslog_daemon, 5, false, false, {}});
  trace_notice_line(t, line, 5, last_notice_entry(tally.notices, notice_subject::pid, "999", ""));
  tally_drop_notice(
      tally,
      {notice_subject::pid, "21144", "web", notice_place::syslog_daemon, 5, false, false, {}});
  trace_notice_line(t, line, 5,
                    last_notice_entry(tally.notices, notice_subject::pid, "21144", "web"));
  tally_finish(tally);
  trace_finish(t, tally);
  ASSERT_EQ(2u, t.notices.size());
  EXPECT_EQ(notice_owner::other, t.notices[0].owner);
  EXPECT_EQ(notice_owner::unknown, t.notices[1].owner);
  EXPECT_EQ(1u, tally.hostless_notices);
}

// A kept entry that gives its place, once plainly another's, to a notice
// of the run's: the notices traced under it stay another's, though the
// run's entry now holds its place.
TEST(Trace, AnEntryThatGaveItsPlace) {
  check_tally tally;
  tally_start(tally, nullptr, 1);
  message_trace t;
  trace_start(t, nullptr);
  const char* line = "Dec 22 10:12:27 vm rsyslogd: imuxsock lost 1 messages from pid 1";
  // Traced as the engine traces a notice of the book.
  const auto notice = [&](const std::string& pid, bool began) {
    tally_drop_notice(
        tally, {notice_subject::pid, pid, "", notice_place::syslog_daemon, 1, began, false, {}});
    if (tally.notices.last_evicted != SIZE_MAX)
      trace_entry_settled_other(t, tally.notices.last_evicted);
    trace_notice_line(t, line, 1, last_notice_entry(tally.notices, notice_subject::pid, pid, ""));
  };
  for (size_t k = 0; k < max_notice_subjects; ++k)
    notice(std::to_string(1000 + k), false);
  // The run's pid, known from its notice: the first kept entry gives way.
  notice("77", true);
  tally_finish(tally);
  trace_finish(t, tally);
  // The trace holds the first max_trace_notices: the run's own is past them.
  ASSERT_EQ(max_trace_notices, t.notices.size());
  EXPECT_EQ(notice_owner::other, t.notices[0].owner);
  EXPECT_EQ(notice_owner::other, t.notices[1].owner);
  EXPECT_EQ(0u, notice_entry(tally.notices, notice_subject::pid, "77", ""));
  EXPECT_EQ(1u, tally.drop_notices);
  EXPECT_EQ(max_notice_subjects, tally.other_drop_notices);
}

TEST(Trace, NoticesPastTheirBoundAreCounted) {
  message_trace t;
  trace_start(t, nullptr);
  for (size_t i = 0; i < max_trace_notices + 3; ++i)
    trace_notice_line(t, "Dec 22 10:12:27 vm x: y", 1, SIZE_MAX);
  EXPECT_EQ(max_trace_notices, t.notices.size());
  EXPECT_EQ(3u, t.notices_left_out);
}

}  // namespace
