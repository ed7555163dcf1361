// Several runs of the tool in one log: where the numbers start again at 1,
// what is counted by default and with --run and --since, and that a run
// counted together with others is never ok.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "check/count/report_reading.h"
#include "check/engine.h"
#include "check/report/outcome.h"
#include "temp_file.h"

namespace {

// Two bursts of 5 at -i 2: 1, 2 2, 3 3 | 3, 4 4, 5 5.
const char two_bursts[] =
    "5 messages sent in burst, total 5 messages sent\n"
    "1 iteration(s) remain; sleeping 1 sec.\n"
    "5 messages sent in burst, total 10 messages sent\n";
const int32_t one_run[] = {1, 2, 2, 3, 3, 3, 4, 4, 5, 5};

// RFC 3339 lines of ident load, the first written at second, each a
// millisecond after the one before it.
std::string timed_lines(const std::vector<int32_t>& numbers, int second) {
  std::string log;
  int64_t ms = 0;
  for (const int32_t n : numbers) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "2026-12-22T10:00:%02d.%03lld000+00:00 vm load: test message %d\n", second,
                  static_cast<long long>(ms++), n);
    log += line;
  }
  return log;
}

// The same as journal entries (read by the general path, not the shortcut).
std::string journal_lines(const std::vector<int32_t>& numbers, int second) {
  std::string log;
  int64_t us = (int64_t{1766397600} + second) * 1000000;
  for (const int32_t n : numbers) {
    log += "{\"__REALTIME_TIMESTAMP\":\"" + std::to_string(us) + "\",\"MESSAGE\":\"test message " +
           std::to_string(n) + "\",\"SYSLOG_IDENTIFIER\":\"load\"}\n";
    us += 1000;
  }
  return log;
}

// Lines of no time (journalctl -o cat).
std::string bare_lines(const std::vector<int32_t>& numbers) {
  std::string log;
  for (const int32_t n : numbers)
    log += "test message " + std::to_string(n) + "\n";
  return log;
}

std::vector<int32_t> numbers_of(std::initializer_list<std::vector<int32_t>> parts) {
  std::vector<int32_t> all;
  for (const auto& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

const std::vector<int32_t> run(one_run, one_run + 10);

struct run_case {
  const char* name;
  std::string log;
  // --run: every_run, last_run or N; --since, or nullptr.
  int64_t choice;
  const char* since;
  // The runs found, the one counted (0: all, or none), what was received,
  // duplicated and out of order, and the outcome.
  uint64_t runs;
  uint64_t counted;
  uint64_t received;
  uint64_t duplicated;
  uint64_t out_of_order;
  check_outcome outcome;
};

void check(const run_case& c, check_run& r) {
  check_settings settings;
  settings.tag = "load";
  settings.report = "report.txt";
  settings.max_identical = 2;
  settings.run = c.choice;
  if (c.since != nullptr) {
    settings.since_text = c.since;
    settings.since = read_line_time(c.since);
  }
  std::vector<burst_plan> plans(1);
  std::FILE* report = file_with(two_bursts);
  std::string error;
  ASSERT_TRUE(read_report(report, 2, plans[0], error)) << error;
  std::fclose(report);
  start_check(r, settings, std::move(plans));
  std::FILE* in = file_with(c.log);
  ASSERT_TRUE(read_log(in, r));
  std::fclose(in);
  finish_check(r);
}

TEST(Runs, WhereANewRunStartsAndWhatIsCounted) {
  const std::string twice = timed_lines(run, 0) + timed_lines(run, 5);
  const run_case cases[] = {
      {"one run", timed_lines(run, 0), every_run, nullptr, 1, 0, 10, 0, 0, check_outcome::ok},
      {"the same run twice, counted together", twice, every_run, nullptr, 2, 0, 20, 10, 8,
       check_outcome::mismatch},
      {"the second counted (--run=last)", twice, last_run, nullptr, 2, 2, 10, 0, 0,
       check_outcome::ok},
      {"the first counted (--run=1)", twice, 1, nullptr, 2, 1, 10, 0, 0, check_outcome::ok},
      {"a run that is not there (--run=3)", twice, 3, nullptr, 2, 0, 0, 0, 0, check_outcome::loss},
      {"from a time on (--since)", twice, every_run, "2026-12-22T10:00:05Z", 1, 0, 10, 0, 0,
       check_outcome::ok},
      {"three runs, the last", twice + timed_lines(run, 9), last_run, nullptr, 3, 3, 10, 0, 0,
       check_outcome::ok},
      {"three runs, the middle one", twice + timed_lines(run, 9), 2, nullptr, 3, 2, 10, 0, 0,
       check_outcome::ok},
      {"journal entries twice, the last", journal_lines(run, 0) + journal_lines(run, 5), last_run,
       nullptr, 2, 2, 10, 0, 0, check_outcome::ok},
      {"lines without times twice, the last", bare_lines(run) + bare_lines(run), last_run, nullptr,
       2, 2, 10, 0, 0, check_outcome::ok},
      // A 1 that comes late, after higher numbers, is the same run's: its
      // own 1 had not come.
      {"a late 1 of the same run", timed_lines(numbers_of({{2, 2, 3, 3, 1}, {3, 4, 4, 5, 5}}), 0),
       last_run, nullptr, 1, 1, 10, 0, 1, check_outcome::mismatch},
      // A relay that sends the run again with the times it had: no new run,
      // every copy duplicated.
      {"a run sent again with its own times", timed_lines(run, 5) + timed_lines(run, 5), last_run,
       nullptr, 1, 1, 20, 10, 8, check_outcome::mismatch},
      // A copy of 1 again a moment after an earlier burst's numbers (a
      // relay's retry) is the same run's, duplicated.
      {"a copy of 1 again in the first burst",
       timed_lines(numbers_of({{1, 2, 2, 1}, {3, 3, 3, 4, 4, 5, 5}}), 0), last_run, nullptr, 1, 1,
       11, 1, 1, check_outcome::mismatch},
      // A second run after a first that lost its last burst: a pause tells it.
      {"a second run after a lost burst", timed_lines({1, 2, 2}, 0) + timed_lines(run, 5), last_run,
       nullptr, 2, 2, 10, 0, 0, check_outcome::ok},
      {"a second run whose 1 was lost", timed_lines(run, 0) + timed_lines({2, 2, 3, 3}, 5),
       last_run, nullptr, 1, 1, 14, 4, 4, check_outcome::mismatch},
  };
  for (const run_case& c : cases) {
    check_run r;
    check(c, r);
    const check_tally& t = r.senders.front()->tally;
    EXPECT_EQ(c.runs, t.runs.count) << c.name;
    EXPECT_EQ(c.counted, t.runs.counted) << c.name;
    EXPECT_EQ(c.received, t.received) << c.name;
    EXPECT_EQ(c.duplicated, t.duplicated) << c.name;
    EXPECT_EQ(c.out_of_order, t.out_of_order) << c.name;
    EXPECT_EQ(c.outcome, run_outcome(r)) << c.name << "\n" << run_summary(r);
  }
}

// The runs' lines of the summary, and a drain of one run, not of both.
// A drop notice counts only from the run's host, with -t or without; the
// run that --run chose is held to that as the first run is.
TEST(Runs, AChosenRunTakesNoticesOnlyFromItsHost) {
  struct notice_case {
    const char* name;
    const char* tag;
    int64_t choice;
  };
  const notice_case cases[] = {
      {"-t load, every run", "load", every_run},
      {"-t load, the second run", "load", last_run},
      {"no -t, every run", nullptr, every_run},
      {"no -t, the second run", nullptr, last_run},
  };
  const std::string notice =
      "2026-12-22T10:00:06.000000+00:00 web rsyslogd: imuxsock[pid: 77, name: /x]: 4 messages "
      "lost due to rate-limiting\n";
  for (const notice_case& c : cases) {
    check_settings settings;
    settings.tag = c.tag;
    settings.run = c.choice;
    check_run r;
    start_check(r, settings, {});
    std::FILE* in = file_with(timed_lines(run, 0) + timed_lines(run, 5) + notice);
    ASSERT_NE(nullptr, in);
    ASSERT_TRUE(read_log(in, r)) << c.name;
    std::fclose(in);
    finish_check(r);
    const check_tally& t = r.senders.front()->tally;
    EXPECT_EQ(0u, t.drop_notices) << c.name;
    EXPECT_EQ(0u, t.dropped_reported) << c.name;
  }
}

TEST(Runs, SummarySaysWhichLinesAreWhichRun) {
  const std::string twice = timed_lines(run, 0) + timed_lines(run, 5);
  check_run together;
  check({"", twice, every_run, nullptr, 0, 0, 0, 0, 0, check_outcome::ok}, together);
  const std::string summary = run_summary(together);
  EXPECT_NE(std::string::npos,
            summary.find(
                "\nruns: the log holds 2 runs of ident load: run 1 lines 1-10 "
                "(2026-12-22T10:00:00.000000Z to 2026-12-22T10:00:00.009000Z), run 2 lines 11-20 "
                "(2026-12-22T10:00:05.000000Z to 2026-12-22T10:00:05.009000Z)\ncounted: every run "
                "together, so the counts below mix them and the result cannot be ok; to "
                "count one run give --run=last or --run=N, or --since=TIME for the lines "
                "from a time on\n"))
      << summary;
  // A drain across runs is no drain.
  EXPECT_EQ(std::string::npos, summary.find("drain")) << summary;

  check_run last;
  check({"", twice, last_run, nullptr, 0, 0, 0, 0, 0, check_outcome::ok}, last);
  const std::string chosen = run_summary(last);
  EXPECT_NE(std::string::npos, chosen.find("\ncounted: run 2 alone; the other runs are left out\n"))
      << chosen;
  EXPECT_NE(std::string::npos, chosen.find("\nburst 1 drain: 0.004000 s\n")) << chosen;
  EXPECT_NE(std::string::npos, chosen.find("\nburst 2 drain: 0.004000 s\n")) << chosen;
}

// Counts that add up are still not one run's when runs are mixed.
TEST(Runs, MixedRunsAreNeverOk) {
  check_tally t;
  tally_start(t, nullptr, 1);
  tally_one(t, 1);
  tally_finish(t);
  ASSERT_EQ(check_outcome::ok, check_outcome_of(t));
  t.runs.count = 2;
  EXPECT_EQ(check_outcome::mismatch, check_outcome_of(t));
  t.runs.chosen = last_run;
  EXPECT_EQ(check_outcome::ok, check_outcome_of(t));
}

}  // namespace
