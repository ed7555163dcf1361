// When each burst's messages were written, read off the log's times.
#include "check/count/burst_times.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "check/count/report_reading.h"
#include "check/engine.h"
#include "scan_one.h"
#include "temp_file.h"

namespace {

// A line of rsyslog's RFC 3339 file format, written at microsecond us
// after 10:00:00.
std::string rfc3339_line(int64_t us, int32_t number) {
  // The minutes are not reduced to an hour, so us must stay below 3600000000. 61000005 is written
  // as 10:01:01.000005.
  char line[128];
  std::snprintf(line, sizeof line,
                "2026-12-22T10:%02lld:%02lld.%06lld+00:00 vm load: test message %d\n",
                static_cast<long long>(us / 60000000), static_cast<long long>(us / 1000000 % 60),
                static_cast<long long>(us % 1000000), number);
  return line;
}

std::string journal_line(int64_t us, int32_t number) {
  // The journal gives microseconds since the epoch as a quoted string. The tests compare
  // differences within one log, so the base itself does not matter.
  return "{\"__REALTIME_TIMESTAMP\":\"" + std::to_string(1766397600000000 + us) +
         "\",\"MESSAGE\":\"test message " + std::to_string(number) +
         "\",\"SYSLOG_IDENTIFIER\":\"load\"}\n";
}

std::string classic_line(int64_t us, int32_t number) {
  char line[96];
  // This form has no fraction, so anything below a second is dropped, and no minute is worked out:
  // us must be below 60000000.
  std::snprintf(line, sizeof line, "Dec 22 10:00:%02lld vm load: test message %d\n",
                static_cast<long long>(us / 1000000), number);
  return line;
}

// One log line. The order in a vector of these is the order of arrival, which need be neither that
// of the numbers nor that of the times.
struct arrival {
  int64_t us;
  int32_t number;
};

std::string log_of(const std::vector<arrival>& arrivals,
                   std::string (*line)(int64_t, int32_t) = rfc3339_line) {
  std::string log;
  for (const arrival& a : arrivals)
    log += line(a.us, a.number);
  return log;
}

// With one copy of each number, burst 1 is 1 to 5 and burst 2 is 6 to 10.
const std::string two_bursts_of_five =
    "5 messages sent in burst, total 5 messages sent\n"
    "1 iteration(s) remain; sleeping 1 sec.\n"
    "5 messages sent in burst, total 10 messages sent\n";

// Stands for a missing drain or a missing time after a range. It is not used for the time before a
// range, which can be negative.
constexpr int64_t unknown = -1;

// Microseconds from the first message written of the range's burst. before is negative when the
// last message ahead of the gap belongs to an earlier burst.
struct range_want {
  int64_t before;
  int64_t after;
};

struct timing_case {
  const char* name;
  std::string report;
  std::string log;
  time_resolution resolution;
  // Per burst of the report, then the unreported one: its drain, or unknown.
  std::vector<int64_t> drains;
  // Per kept missing range: the times on either side, from the burst's first.
  std::vector<range_want> ranges;
};

// The tally is started with a pointer to the plan, so the two are kept together; a copy's tally
// would still point at the plan of the original.
struct checked {
  check_tally tally;
  burst_plan plan;
};

void check_log(const std::string& report, const std::string& log, checked& c,
               int32_t max_identical = 0) {
  std::FILE* in = file_with(report);
  std::string error;
  ASSERT_TRUE(read_report(in, max_identical, c.plan, error)) << error;
  std::fclose(in);
  tally_start(c.tally, &c.plan, run_cycle_of(max_identical));
  check_settings settings;
  settings.tag = "load";
  in = file_with(log);
  uint64_t lines = 0;
  ASSERT_TRUE(scan_stream(in, settings, c.tally, lines));
  std::fclose(in);
  tally_finish(c.tally);
}

TEST(BurstTimes, DrainAndMissingRanges) {
  // In "a gap and a lost tail", 3 and 4 are lost between 2 at 10 and 5 at 50, and nothing follows
  // 8, so the second range has no time after it. In "a burst's head lost", 6 and 7 are missing
  // after 5 at 40; burst 2's first message is 8 at 2000, which puts the time before at 40 - 2000 =
  // -1960 and the time after at 0.
  const timing_case cases[] = {
      {"one burst in order",
       "5 messages sent in burst, total 5 messages sent\n",
       log_of({{0, 1}, {100, 2}, {200, 3}, {300, 4}, {400, 5}}),
       time_resolution::microsecond,
       {400, unknown},
       {}},
      {"a gap and a lost tail",
       two_bursts_of_five,
       log_of({{0, 1}, {10, 2}, {50, 5}, {1000, 6}, {1010, 7}, {1020, 8}}),
       time_resolution::microsecond,
       {50, 20, unknown},
       {{10, 50}, {20, unknown}}},
      {"a burst's head lost",
       two_bursts_of_five,
       log_of({{0, 1}, {10, 2}, {20, 3}, {30, 4}, {40, 5}, {2000, 8}, {2005, 9}, {2010, 10}}),
       time_resolution::microsecond,
       {40, 10, unknown},
       {{-1960, 0}}},
      {"a late message is its burst's last",
       two_bursts_of_five,
       log_of({{0, 1},
               {10, 2},
               {20, 4},
               {30, 5},
               {40, 6},
               {50, 7},
               {60, 8},
               {70, 9},
               {80, 10},
               {900, 3}}),
       time_resolution::microsecond,
       {900, 40, unknown},
       {}},
      {"journal entries",
       "5 messages sent in burst, total 5 messages sent\n",
       log_of({{0, 1}, {7, 2}, {9, 3}, {11, 5}}, journal_line),
       time_resolution::microsecond,
       {11, unknown},
       {{9, 11}}},
      {"whole seconds",
       two_bursts_of_five,
       log_of({{0, 1},
               {0, 2},
               {1000000, 3},
               {1000000, 4},
               {2000000, 5},
               {5000000, 6},
               {5000000, 7},
               {5000000, 8},
               {5000000, 9},
               {5000000, 10}},
              classic_line),
       time_resolution::second,
       {2000000, 0, unknown},
       {}},
      {"whole seconds across a new year",
       "5 messages sent in burst, total 5 messages sent\n",
       "Dec 31 23:59:58 vm load: test message 1\nDec 31 23:59:59 vm load: test message 2\n"
       "Jan  1 00:00:00 vm load: test message 3\nJan  1 00:00:03 vm load: test message 5\n",
       time_resolution::second,
       {5000000, unknown},
       {{2000000, 5000000}}},
      {"the unreported final burst",
       "5 messages sent in burst, total 5 messages sent\n1 iteration(s) remain; sleeping 1 sec.\n",
       log_of({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {700, 6}, {750, 7}, {790, 9}}),
       time_resolution::microsecond,
       {4, 90},
       {{50, 90}}},
  };
  for (const timing_case& c : cases) {
    checked r;
    check_log(c.report, c.log, r);
    const burst_times& t = r.tally.times;
    ASSERT_TRUE(t.active) << c.name;
    EXPECT_EQ(c.resolution, t.resolution) << c.name;
    // The expected drains have one entry more than the report has bursts, for the unreported
    // burst, even when nothing arrived for it.
    ASSERT_EQ(c.drains.size(), t.bursts.size()) << c.name;
    for (size_t b = 0; b < c.drains.size(); ++b) {
      EXPECT_EQ(c.drains[b] != unknown, t.bursts[b].seen) << c.name << " burst " << b + 1;
      // first and last are compared only for a burst that had a message; a drain of 0 is a real
      // result, as when a whole burst falls within one second.
      if (c.drains[b] != unknown) {
        EXPECT_EQ(c.drains[b], t.bursts[b].last - t.bursts[b].first)
            << c.name << " burst " << b + 1;
      }
    }
    // The tally counts every missing range but keeps only the first max_ranges, so the smaller of
    // the two is what can be looked at.
    ASSERT_EQ(c.ranges.size(), std::min<uint64_t>(r.tally.missing_range_count, max_ranges))
        << c.name;
    for (size_t i = 0; i < c.ranges.size(); ++i) {
      const number_range& range = r.tally.missing_ranges[i];
      // Every range in the table has a message ahead of it in the log, so before is expected to be
      // known each time; after is unknown when the loss runs to the end.
      const range_time rt = time_of_range(t, range.first, range.last);
      EXPECT_TRUE(rt.before_known) << c.name << " range " << i;
      EXPECT_EQ(c.ranges[i].before, rt.before) << c.name << " range " << i;
      EXPECT_EQ(c.ranges[i].after != unknown, rt.after_known) << c.name << " range " << i;
      if (c.ranges[i].after != unknown) {
        EXPECT_EQ(c.ranges[i].after, rt.after) << c.name << " range " << i;
      }
    }
  }
}

// A line of rsyslog's RFC 3339 file format with any message, written at
// microsecond us after 10:00:00.
std::string rfc3339_text(int64_t us, const std::string& message) {
  std::string line = rfc3339_line(us, 0);
  return line.substr(0, line.find("test message")) + message + "\n";
}

// With -i 2 a burst of 5 sends 1, 2 2, 3 3 and ends inside the run of 3;
// the next begins with 3 again: 3, 4 4, 5 5. Each copy of 3 is the first
// burst's for the two it sent, in log order, then the second's: no burst
// is timed from the end of the one before it, over the pause.
TEST(BurstTimes, ARunCutByABurstsEnd) {
  struct cut_case {
    const char* name;
    std::string report;
    std::string log;
    // Per burst of the report, then the unreported one.
    std::vector<int64_t> drains;
  };
  const std::string in_order_times = log_of({{0, 1},
                                             {10, 2},
                                             {20, 2},
                                             {30, 3},
                                             {40, 3},
                                             {1000, 3},
                                             {1010, 4},
                                             {1020, 4},
                                             {1030, 5},
                                             {1040, 5}});
  const cut_case cases[] = {
      {"in order", two_bursts_of_five, in_order_times, {40, 40, unknown}},
      {"journal entries",
       two_bursts_of_five,
       log_of({{0, 1},
               {10, 2},
               {20, 2},
               {30, 3},
               {40, 3},
               {1000, 3},
               {1010, 4},
               {1020, 4},
               {1030, 5},
               {1040, 5}},
              journal_line),
       {40, 40, unknown}},
      {"the first burst's last copy lost",
       two_bursts_of_five,
       log_of({{0, 1}, {10, 2}, {20, 2}, {30, 3}, {1010, 4}, {1020, 4}, {1030, 5}, {1040, 5}}),
       {30, 30, unknown}},
      // rsyslog's repeat reduction folds the copies on either side of the
      // pause into one line, written once 4 comes: the line is the second
      // burst's, whose copy is its last.
      {"a fold over the pause",
       two_bursts_of_five,
       log_of({{0, 1}, {10, 2}}) + rfc3339_text(20, "message repeated 1 times: [test message 2]") +
           log_of({{20, 3}}) + rfc3339_text(1000, "message repeated 2 times: [test message 3]") +
           log_of({{1000, 4}}) + rfc3339_text(1010, "message repeated 1 times: [test message 4]") +
           log_of({{1010, 5}, {1020, 5}}),
       {20, 20, unknown}},
      {"into the unreported final burst",
       "5 messages sent in burst, total 5 messages sent\n1 iteration(s) remain; sleeping 1 "
       "sec.\n",
       log_of({{0, 1}, {1, 2}, {2, 2}, {3, 3}, {4, 3}, {700, 3}, {710, 4}, {720, 4}}),
       {4, 20}},
  };
  for (const cut_case& c : cases) {
    checked r;
    check_log(c.report, c.log, r, 2);
    const burst_times& t = r.tally.times;
    ASSERT_TRUE(t.active) << c.name;
    ASSERT_EQ(c.drains.size(), t.bursts.size()) << c.name;
    for (size_t b = 0; b < c.drains.size(); ++b) {
      EXPECT_EQ(c.drains[b] != unknown, t.bursts[b].seen) << c.name << " burst " << b + 1;
      if (c.drains[b] != unknown) {
        EXPECT_EQ(c.drains[b], t.bursts[b].last - t.bursts[b].first)
            << c.name << " burst " << b + 1;
      }
    }
  }
}

TEST(BurstTimes, NothingTimedWithoutTimesOrAPlan) {
  checked untimed;
  // These lines carry no time, so timing is switched off although there is a plan, and the summary
  // must not mention a drain.
  check_log("5 messages sent in burst, total 5 messages sent\n",
            "test message 1\ntest message 2\ntest message 3\n", untimed);
  EXPECT_FALSE(untimed.tally.times.active);
  EXPECT_EQ(std::string::npos, format_summary(untimed.tally, 3).find("drain"));

  check_tally no_plan;
  // Without a plan there are no bursts to time, so timing is off from the start.
  tally_start(no_plan, nullptr, 1);
  EXPECT_FALSE(no_plan.times.active);
}

// The last message of a burst that a chunk of the reader ends with is
// timed after that chunk's memory has gone back to the reader: the line
// must have been read by then (AddressSanitizer tells a stale view).
TEST(BurstTimes, LinesAcrossTheReadersChunks) {
  std::string log;
  const int32_t total = 60000;  // about 4 MiB of lines
  // Messages come 3 microseconds apart, so the last is at 180000 and the whole log lies within one
  // second.
  for (int32_t n = 1; n <= total; ++n)
    log += rfc3339_line(int64_t{n} * 3, n);
  checked r;
  const std::string report =
      std::to_string(total / 2) + " messages sent in burst, total " + std::to_string(total / 2) +
      " messages sent\n1 iteration(s) remain; sleeping 1 sec.\n" + std::to_string(total / 2) +
      " messages sent in burst, total " + std::to_string(total) + " messages sent\n";
  check_log(report, log, r);
  // Two reported bursts and the entry for the unreported one.
  ASSERT_EQ(3u, r.tally.times.bursts.size());
  // A burst of 30000 messages has 29999 steps of 3 microseconds: 89997 for each of the two.
  EXPECT_EQ((total / 2 - 1) * 3, r.tally.times.bursts[0].last - r.tally.times.bursts[0].first);
  EXPECT_EQ((total / 2 - 1) * 3, r.tally.times.bursts[1].last - r.tally.times.bursts[1].first);
}

TEST(BurstTimes, SummaryAndJson) {
  checked r;
  check_log(two_bursts_of_five, log_of({{0, 1}, {10, 2}, {50, 5}, {1000, 6}, {1010, 7}, {1020, 8}}),
            r);
  const std::string summary = format_summary(r.tally, 6);
  EXPECT_NE(std::string::npos, summary.find("\nburst 1 drain: 0.000050 s\n")) << summary;
  EXPECT_NE(std::string::npos, summary.find("\nburst 2 drain: 0.000020 s\n")) << summary;
  EXPECT_NE(std::string::npos,
            summary.find("\nmissing 3-4 in burst 1: between the messages written 0.000010 s and "
                         "0.000050 s after the burst's first\n"))
      << summary;
  EXPECT_NE(std::string::npos,
            summary.find("\nmissing 9-10 in burst 2: after the message written 0.000020 s after "
                         "the burst's first, the run's last\n"))
      << summary;
  const std::string json = format_json(r.tally, 6, sender_checked{});
  EXPECT_NE(std::string::npos, json.find("\"drain\":0.000050}")) << json;
  EXPECT_NE(std::string::npos,
            json.find("\"unreported_drain\":null,\"time_resolution\":\"microsecond\","
                      "\"missing_range_times\":[{\"burst\":1,\"last_before\":0.000010,"
                      "\"first_after\":0.000050},{\"burst\":2,\"last_before\":0.000020,"
                      "\"first_after\":null}]"))
      << json;
}

}  // namespace

// Times at the ends of what each form reads, side by side in one run: a
// drain or a gap is a difference an int64 holds, or no time at all.
TEST(BurstTimes, TimesAtTheirLimits) {
  const std::string report = "3 messages sent in burst, total 3 messages sent\n";
  struct limit_case {
    const char* name;
    std::string log;
    const char* drain;  // in the JSON
  };
  std::string new_years;
  // More new years crossed than any RFC 3339 time spans.
  for (int year = 0; year < 10005; ++year) {
    new_years += "Dec 31 23:59:59 vm load: test message 1\n";
    new_years += "Jan  1 00:00:00 vm load: test message 1\n";
  }
  const limit_case cases[] = {
      {"the journal's last time beside the year 0000",
       "{\"MESSAGE\":\"test message 1\",\"SYSLOG_IDENTIFIER\":\"load\",\"__REALTIME_TIMESTAMP\":"
       "\"253402300799999999\"}\n"
       "{\"MESSAGE\":\"test message 2\",\"SYSLOG_IDENTIFIER\":\"load\",\"__REALTIME_TIMESTAMP\":"
       "\"253402300799999999\"}\n"
       "0000-01-01T00:00:00.000000Z vm load: test message 3\n",
       // Its last message written before its first: the times go back, and
       // give no drain.
       "\"drain\":null}"},
      {"a journal time past the year 9999, no time",
       "0000-01-01T00:00:00Z vm load: test message 1\n"
       "{\"MESSAGE\":\"test message 2\",\"SYSLOG_IDENTIFIER\":\"load\",\"__REALTIME_TIMESTAMP\":"
       "\"9223372036854775807\"}\n"
       "0000-01-01T00:00:01Z vm load: test message 3\n",
       "\"drain\":1}"},
      {"a classic log crossing ten thousand new years",
       new_years + "Dec 31 23:59:59 vm load: test message 2\nDec 31 23:59:59 vm load: test "
                   "message 3\n",
       "\"drain\":"},
  };
  for (const limit_case& c : cases) {
    checked r;
    check_log(report, c.log, r);
    const std::string json = format_json(r.tally, 3, sender_checked{});
    EXPECT_NE(std::string::npos, json.find(c.drain)) << c.name << ": " << json;
  }
}
