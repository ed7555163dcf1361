// A plan that grows while the log is read, as a follower reads a report
// being written: every line counted through the engine's line-at-a-time
// calls, a report line given only when a line waits for one (or sooner,
// on a schedule), must end in the same summary and JSON as a reading of
// the finished log against the finished report. And a notices file read
// beside the log a line at a time ends as the finished files do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "check/count/report_reading.h"
#include "check/engine.h"
#include "temp_file.h"

namespace {

// A log line of message number n at microsecond tick us.
std::string stamped(int64_t n, int us, const char* host = "vm", const char* tag = "load") {
  // The longest line built here stays well under 160 bytes; snprintf would cut a longer one short,
  // and with it the number at its end.
  char line[160];
  // The minute is fixed at 10:00, so a tick shows only as seconds and microseconds: 1400 gives
  // 00.001400, and 60 seconds wraps back to 00.
  std::snprintf(line, sizeof line, "2026-12-24T10:00:%02d.%06d+00:00 %s %s: test message %lld",
                us / 1000000 % 60, us % 1000000, host, tag, static_cast<long long>(n));
  return line;
}

std::string classic(int64_t n, int s) {
  char line[160];
  std::snprintf(line, sizeof line, "Dec 24 10:%02d:%02d vm load: test message %lld", s / 60 % 60,
                s % 60, static_cast<long long>(n));
  return line;
}

// The lines a plan's bursts sent, each number its copies, in order.
std::vector<std::string> as_sent(const std::string& report, int32_t max_identical,
                                 const char* host = "vm") {
  burst_plan plan;
  std::string error;
  std::FILE* in = file_with(report);
  // A function that returns a value can't use ASSERT_TRUE, so a report that fails to parse is
  // recorded here and the work goes on with whatever the plan holds.
  EXPECT_TRUE(read_report(in, max_identical, plan, error)) << error;
  std::fclose(in);
  std::vector<std::string> lines;
  int tick = 0;
  for (size_t b = 0; b < plan.bursts.size(); ++b) {
    // burst_end is one past the burst's last number. A number whose run is split between two
    // bursts is visited in both, each time with that burst's share of its copies.
    for (uint64_t n = plan.bursts[b].first; n < burst_end(plan.bursts[b]); ++n) {
      // Each copy takes a new tick, 7 microseconds on, so copies of one number differ in their
      // stamp but not in their text.
      for (uint64_t c = 0; c < expected_copies(plan, b, n); ++c)
        lines.push_back(stamped(static_cast<int64_t>(n), tick += 7, host));
    }
  }
  return lines;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // With no newline left, end is npos and the length is huge; substr clamps it to the rest of
    // the text, so an unfinished last line is kept whole.
    lines.push_back(text.substr(start, end - start));
    // Stepping past the newline means a text that ends in one yields no empty line after it.
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines)
    text += l + '\n';
  return text;
}

const std::string two =
    "100 messages sent in burst, total 100 messages sent\n"
    "1 iteration(s) remain; sleeping 1 sec.\n"
    "100 messages sent in burst, total 200 messages sent\n";
// The second burst ends at a total of 21, an odd number, so with runs of two copies one run is
// split between the second and third bursts.
const std::string three_cut =
    "10 messages sent in burst, total 10 messages sent\n"
    "2 iteration(s) remain; sleeping 1 sec.\n"
    "11 messages sent in burst, total 21 messages sent\n"
    "1 iteration(s) remain; sleeping 1 sec.\n"
    "8 messages sent in burst, total 29 messages sent\n";
// The report breaks off with an iteration still to come, so the messages after the 50th have no
// burst to belong to.
const std::string stopped =
    "50 messages sent in burst, total 50 messages sent\n"
    "1 iteration(s) remain; sleeping 1 sec.\n";

// The last two fields have defaults and may be left out of a row; a row that gives sent_report
// must also spell out every, as 0 if need be.
struct grow_case {
  const char* name;
  const std::string* report;
  int32_t max_identical;
  // The log: made from the lines as sent.
  std::function<std::vector<std::string>(std::vector<std::string>)> log;
  // When the plan grows: 0 only when a line waits for it; k > 0 also
  // before every k-th line.
  size_t every = 0;
  // The log as sent to change, from this report (the stopped run's log
  // goes on past it).
  const std::string* sent_report = nullptr;
};

using lines = std::vector<std::string>;

const grow_case grow_cases[] = {
    {"all arrived", &two, 0, [](lines l) { return l; }},
    {"all arrived, report early", &two, 0, [](lines l) { return l; }, 3},
    {"a loss in each burst", &two, 0,
     [](lines l) {
       // The later range goes first: erasing 20 to 24 before it would shift the second loss by
       // five places.
       l.erase(l.begin() + 150, l.begin() + 160);
       l.erase(l.begin() + 20, l.begin() + 25);
       return l;
     }},
    {"the first burst's last messages after the second's first", &two, 0,
     [](lines l) {
       std::rotate(l.begin() + 95, l.begin() + 100, l.begin() + 110);
       return l;
     }},
    {"duplicates across the bursts' boundary", &two, 0,
     [](lines l) {
       // The copy lands behind the second burst's first line, l[100]. The next insert copies that
       // copy, now at 101, so l[99] is in the log three times.
       l.insert(l.begin() + 101, l[99]);
       l.insert(l.begin() + 102, l[101]);
       return l;
     }},
    {"runs cut at the bursts' boundaries (-i 2)", &three_cut, 2, [](lines l) { return l; }},
    {"runs cut, report early (-i 2)", &three_cut, 2, [](lines l) { return l; }, 2},
    {"runs cut, a cut run's copies short and over (-i 2)", &three_cut, 2,
     [](lines l) {
       // This drops the first burst's last line and shifts the rest down by one, so l[19] is then
       // the second burst's last line, which is doubled.
       l.erase(l.begin() + 9);
       l.insert(l.begin() + 20, l[19]);
       return l;
     }},
    {"rsyslog's repeat lines and a BSD one", &two, 0,
     [](lines l) {
       // The first line of the second burst is replaced by a repeat line that quotes its message.
       // The BSD form below quotes none, so it can only refer to the line before it, l[149].
       l[100] =
           "2026-12-24T10:00:01.000000+00:00 vm load: message repeated 1 times: [ test "
           "message 100]";
       l.insert(l.begin() + 150,
                "2026-12-24T10:00:01.000001+00:00 vm last message repeated 2 times");
       return l;
     }},
    {"the run stopped in its second burst", &stopped, 0,
     [](lines l) {
       // The 80 lines kept come from the longer report's first burst of 100, so 30 of them run
       // past the 50 that the stopped report accounts for.
       l.resize(80);
       return l;
     },
     0, &two},
    {"a stray number far ahead and a message 0", &two, 0,
     [](lines l) {
       // Places count after earlier inserts. Both strays carry stamps earlier than their
       // neighbours', and 5000000 lies beyond any burst the report will ever give.
       l.insert(l.begin() + 10, stamped(0, 1));
       l.insert(l.begin() + 120, stamped(5000000, 2));
       return l;
     }},
    {"classic times", &two, 0,
     [](lines l) {
       // The number is read back from after the last space. Thirty lines share a second, so 200
       // lines span seconds 0 to 6.
       for (size_t i = 0; i < l.size(); ++i)
         l[i] = classic(std::stoll(l[i].substr(l[i].rfind(' ') + 1)), static_cast<int>(i / 30));
       return l;
     }},
    {"other traffic and notices", &two, 0,
     [](lines l) {
       // The number 500 is past both bursts, so counting this line despite its other tag would
       // show in the summary.
       l.insert(l.begin() + 5, "2026-12-24T10:00:00.000001+00:00 vm other: test message 500");
       l.insert(l.begin() + 130,
                "2026-12-24T10:00:00.000002+00:00 vm rsyslogd: imuxsock: begin to drop messages "
                "due to rate-limiting");
       return l;
     }},
};

// The summary (text, then JSON) of a reading of the finished log.
std::string whole_reading(const check_settings& settings, const std::vector<burst_plan>& plans,
                          const std::string& log) {
  std::string out;
  for (const bool json : {false, true}) {
    check_settings s = settings;
    s.json = json;
    // Each output form gets a run of its own, since the counts gathered in one must not carry into
    // the next.
    check_run run;
    start_check(run, s, plans);
    std::FILE* in = file_with(log);
    EXPECT_TRUE(read_log(in, run));
    std::fclose(in);
    finish_check(run);
    out += run_summary(run);
  }
  return out;
}

// The same, the reports given a line at a time as the log is read.
std::string growing_reading(const check_settings& settings,
                            const std::vector<std::vector<std::string>>& reports,
                            int32_t max_identical, const std::vector<std::string>& log,
                            size_t every) {
  std::string out;
  for (const bool json : {false, true}) {
    check_settings s = settings;
    s.json = json;
    check_run run;
    // The plans start with no report lines read; only max_identical is known up front, as it comes
    // from the settings and not from the report.
    std::vector<burst_plan> plans(reports.size(), make_plan(max_identical));
    start_check(run, s, plans);
    std::vector<report_reader> readers(reports.size());
    std::vector<size_t> given(reports.size(), 0);
    // Marking each plan open has to come before the first log line, so that a number past the plan
    // can wait for more of the report instead of being judged against what is there.
    for (size_t i = 0; i < reports.size(); ++i)
      run.senders[i]->plan_open = true;
    // Each sender's next report line; false when none is left.
    const auto grow = [&] {
      // One call gives one line to each sender that has any left, so reports of different lengths
      // run out at different calls.
      bool any = false;
      for (size_t i = 0; i < reports.size(); ++i) {
        if (given[i] == reports[i].size())
          continue;
        // The reader is kept per sender because it carries what it has seen from line to line. The
        // count is stepped here, so the check of plan_open below already includes this line.
        read_report_line(readers[i], run.senders[i]->plan, reports[i][given[i]++]);
        // The run must hear of the growth after the plan has changed and before another log line
        // is counted.
        plan_grew(run, i);
        run.senders[i]->plan_open = given[i] < reports[i].size();
        any = true;
      }
      return any;
    };
    for (size_t k = 0; k < log.size(); ++k) {
      if (every > 0 && k % every == 0)
        grow();
      const int64_t value = classify_log_line(run, log[k]);
      // One log line may need several report lines, such as the "remain" line and then the next
      // burst's, so the question is asked again after each growth.
      while (line_waits_for_report(run, log[k], value)) {
        if (!grow())
          ADD_FAILURE() << "line " << k << " waits with every report line given";
      }
      count_log_line(run, log[k], value);
      if (k % 5 == 4)
        log_lines_moved(run);
    }
    // Report lines that no log line waited for are given now, or bursts whose messages never
    // arrived would be absent from the summary.
    while (grow()) {
    }
    finish_check(run);
    out += run_summary(run);
  }
  return out;
}

TEST(GrowingPlan, EndsAsTheFinishedReportDoes) {
  for (const grow_case& c : grow_cases) {
    // The log is made from the report of what was sent, but both readings are judged against
    // c.report; they differ only for the stopped run.
    const std::string& sent = c.sent_report != nullptr ? *c.sent_report : *c.report;
    const std::vector<std::string> log = c.log(as_sent(sent, c.max_identical));
    check_settings settings;
    settings.tag = "load";
    settings.report = "report";
    settings.max_identical = c.max_identical;
    burst_plan plan;
    std::string error;
    std::FILE* in = file_with(*c.report);
    ASSERT_TRUE(read_report(in, c.max_identical, plan, error)) << c.name << ": " << error;
    std::fclose(in);
    const std::string whole = whole_reading(settings, {plan}, joined(log));
    EXPECT_EQ(whole,
              growing_reading(settings, {lines_of(*c.report)}, c.max_identical, log, c.every))
        << c.name;
  }
}

TEST(GrowingPlan, SeveralSendersEachWithItsOwnReport) {
  // Two hosts' runs interleaved, the second's one burst shorter.
  const std::string one = "150 messages sent in burst, total 150 messages sent\n";
  std::vector<std::string> a = as_sent(two, 0, "h1");
  std::vector<std::string> b = as_sent(one, 0, "h2");
  // The second host loses five messages, leaving 145 lines, so the last 55 lines of the log are
  // the first host's alone.
  b.erase(b.begin() + 40, b.begin() + 45);
  std::vector<std::string> log;
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i < a.size())
      log.push_back(a[i]);
    if (i < b.size())
      log.push_back(b[i]);
  }
  check_settings settings;
  // Both senders share a tag and are told apart by host. Their order here must match that of the
  // plans and reports, which are paired with them by index.
  for (const char* host : {"h1", "h2"}) {
    check_sender s;
    s.host = host;
    s.tag = "load";
    s.has_report = true;
    s.report = std::string(host) + ".report";
    settings.senders.push_back(s);
  }
  std::vector<burst_plan> plans(2);
  std::string error;
  std::FILE* in = file_with(two);
  ASSERT_TRUE(read_report(in, 0, plans[0], error));
  std::fclose(in);
  in = file_with(one);
  ASSERT_TRUE(read_report(in, 0, plans[1], error));
  std::fclose(in);
  for (const size_t every : {size_t{0}, size_t{7}}) {
    EXPECT_EQ(whole_reading(settings, plans, joined(log)),
              growing_reading(settings, {lines_of(two), lines_of(one)}, 0, log, every))
        << "every " << every;
  }
}

TEST(GrowingPlan, ABurstSoFar) {
  // Burst 2 of two: what has come of it, before and after its last
  // messages, and one of them twice.
  check_settings settings;
  settings.tag = "load";
  settings.report = "report";
  burst_plan plan;
  std::string error;
  std::FILE* in = file_with(two);
  ASSERT_TRUE(read_report(in, 0, plan, error));
  std::fclose(in);
  check_run run;
  // The plan is complete from the start, so lines are counted directly, without asking whether
  // they wait for the report.
  start_check(run, settings, {plan});
  const std::vector<std::string> log = as_sent(two, 0);
  struct step {
    const char* name;
    size_t lines;  // counted by then
    uint64_t received, missing, duplicated;
  };
  const step steps[] = {
      {"burst 2 not begun", 100, 0, 100, 0},
      {"half of burst 2", 150, 50, 50, 0},
      {"all of burst 2", 200, 100, 0, 0},
  };
  // The count carries over from step to step: each step adds only the lines up to its own total,
  // on the same run.
  size_t counted = 0;
  for (const step& s : steps) {
    for (; counted < s.lines; ++counted)
      count_log_line(run, log[counted], classify_log_line(run, log[counted]));
    // Bursts are indexed from 0, so 1 is the second. At 150 lines it has 50 received and 50
    // missing out of 100 expected.
    const burst_tally so_far = tally_burst_so_far(run.senders[0]->tally, 1);
    EXPECT_EQ(s.received, so_far.received) << s.name;
    EXPECT_EQ(s.missing, so_far.missing) << s.name;
    EXPECT_EQ(s.duplicated, so_far.duplicated) << s.name;
    EXPECT_EQ(100u, so_far.expected) << s.name;
  }
  count_log_line(run, log[199], classify_log_line(run, log[199]));
  EXPECT_EQ(1u, tally_burst_so_far(run.senders[0]->tally, 1).duplicated) << "a copy over";
}

// Notices read beside the log (--notices-from), as a follower reads them:
// each line of either file counted as it comes must end in the summary of
// a reading of the finished log and then the finished notices file. order
// gives, for each line in turn, whether it is the notices file's next (n)
// or the log's (l).
struct beside_case {
  const char* name;
  std::vector<std::string> log;
  std::vector<std::string> notices;
  const char* order;
};

TEST(NoticesBeside, EndAsTheFinishedFilesDo) {
  const std::string entry_without_host =
      "{\"MESSAGE\":\"test message 1\",\"SYSLOG_IDENTIFIER\":\"load\",\"_PID\":\"77\","
      "\"_SYSTEMD_UNIT\":\"load.service\",\"_TRANSPORT\":\"syslog\"}";
  const std::string missed =
      "{\"MESSAGE\":\"Forwarding to syslog missed 4 messages.\",\"SYSLOG_IDENTIFIER\":\"systemd-"
      "journald\",\"_HOSTNAME\":\"vm\",\"_TRANSPORT\":\"driver\"}";
  const lines log = {classic(1, 0), classic(2, 0),
                     "Dec 24 10:00:00 vm last message repeated 2 times", classic(7, 1),
                     classic(8, 1)};
  const beside_case cases[] = {
      {"the notices first: an entry that names no host does not stand for the log's first message",
       log,
       {entry_without_host, missed},
       "nnlllll"},
      {"a notice between a message and the daemon's repeat line of it", log, {missed}, "llnlll"},
      {"an entry and a notice between the log's lines",
       log,
       {entry_without_host, missed},
       "lnlllnl"},
      {"the notices last, as the finished files are read",
       log,
       {entry_without_host, missed},
       "lllllnn"},
  };
  for (const beside_case& c : cases) {
    check_settings settings;
    settings.tag = "load";
    check_run finished;
    start_check(finished, settings, {});
    std::FILE* in = file_with(joined(c.log));
    ASSERT_TRUE(read_log(in, finished)) << c.name;
    std::fclose(in);
    in = file_with(joined(c.notices));
    ASSERT_TRUE(read_notices(in, finished)) << c.name;
    std::fclose(in);
    finish_check(finished);

    check_run followed;
    start_check(followed, settings, {});
    size_t next_log = 0;
    size_t next_notice = 0;
    for (const char* o = c.order; *o != '\0'; ++o) {
      if (*o == 'n') {
        ASSERT_LT(next_notice, c.notices.size()) << c.name;
        count_notice_line(followed, c.notices[next_notice], next_notice + 1);
        ++next_notice;
      } else {
        ASSERT_LT(next_log, c.log.size()) << c.name;
        const std::string& line = c.log[next_log++];
        count_log_line(followed, line, classify_log_line(followed, line));
      }
    }
    ASSERT_EQ(c.log.size(), next_log) << c.name;
    ASSERT_EQ(c.notices.size(), next_notice) << c.name;
    log_lines_moved(followed);
    finish_check(followed);
    EXPECT_EQ(run_summary(finished), run_summary(followed)) << c.name;
  }
}

// Reads c's finished log, then its finished notices file, into finished,
// and c's lines one at a time in c.order into followed.
void read_both_ways(const beside_case& c, const check_settings& settings, check_run& finished,
                    check_run& followed) {
  start_check(finished, settings, {});
  std::FILE* in = file_with(joined(c.log));
  ASSERT_TRUE(read_log(in, finished)) << c.name;
  std::fclose(in);
  in = file_with(joined(c.notices));
  ASSERT_TRUE(read_notices(in, finished)) << c.name;
  std::fclose(in);
  finish_check(finished);
  start_check(followed, settings, {});
  size_t next_log = 0;
  size_t next_notice = 0;
  for (const char* o = c.order; *o != '\0'; ++o) {
    if (*o == 'n') {
      ASSERT_LT(next_notice, c.notices.size()) << c.name;
      count_notice_line(followed, c.notices[next_notice], next_notice + 1);
      ++next_notice;
    } else {
      ASSERT_LT(next_log, c.log.size()) << c.name;
      const std::string& line = c.log[next_log++];
      count_log_line(followed, line, classify_log_line(followed, line));
    }
  }
  ASSERT_EQ(c.log.size(), next_log) << c.name;
  ASSERT_EQ(c.notices.size(), next_notice) << c.name;
  log_lines_moved(followed);
  finish_check(followed);
}

// A notice naming a pid is the run's, or another's, by that pid only while
// the run is known by one: when the run's ident comes from two pids, which
// of them is read first must not decide whose the notice is, so it is
// settled neither way and the loss is unknown.
TEST(NoticesBeside, APidSettlesNothingWhenTheRunHasTwo) {
  const std::string entry_of_21144 =
      "{\"_PID\":\"21144\",\"__REALTIME_TIMESTAMP\":\"1797934344922973\",\"_TRANSPORT\":"
      "\"syslog\",\"SYSLOG_IDENTIFIER\":\"load\",\"_HOSTNAME\":\"vm\",\"MESSAGE\":\"test message "
      "78\"}";
  const std::string lost_70 =
      "Dec 24 13:57:31 vm rsyslogd: imuxsock[pid: 20259, name: /x]: 70 messages lost due to "
      "rate-limiting (30 allowed within 2 seconds)";
  const std::string began =
      "Dec 24 13:57:31 vm rsyslogd: imuxsock[pid: 20259, name: /x] from <vm:load>: begin to "
      "drop messages due to rate-limiting";
  struct pid_case {
    beside_case lines;
    // The notices settled as the run's and as another's, and whether the
    // loss is unknown for notices settled neither way.
    uint64_t run_notices;
    uint64_t other_notices;
    bool unsettled;
  };
  const pid_case cases[] = {
      {{"another host's pid began to drop the ident before the run's host was known",
        {"Dec 24 10:00:00 vm load[77]: test message 1",
         "Dec 24 10:00:00 vm load[77]: test message 5"},
        {"Dec 24 10:00:00 web rsyslogd: imuxsock[pid: 99, name: /x] from <web:load>: begin to drop "
         "messages due to rate-limiting",
         "Dec 24 10:00:01 vm rsyslogd: imuxsock[pid: 77, name: /x]: 3 messages lost due to "
         "rate-limiting"},
        "nlnl"},
       1,
       1,
       false},
      {{"the log's notice began a window, the notices file's gave a count, and its entry another "
        "pid",
        {"Dec 24 13:57:31 vm load: test message 1", began,
         "Dec 24 13:57:32 vm load: test message 5"},
        {lost_70, entry_of_21144},
        "lnlnl"},
       0,
       0,
       true},
      {{"one pid: the log's notice began a window, the notices file's gave a count",
        {"Dec 24 13:57:31 vm load[20259]: test message 1", began},
        {lost_70},
        "lnl"},
       2,
       0,
       false},
      {{"the run's pid learned from the notice that began to drop it, then another from a "
        "message",
        {"Dec 24 13:57:31 vm load: test message 1", entry_of_21144},
        {lost_70, began},
        "lnnl"},
       0,
       0,
       true},
      {{"two pids in the messages of a plain file, and a notice of one of them",
        {"Dec 24 10:00:00 vm load[77]: test message 1",
         "Dec 24 10:00:00 vm load[78]: test "
         "message 6",
         "Dec 24 10:00:01 vm rsyslogd: imuxsock[pid: 77, name: /x]: 5 messages lost due to "
         "rate-limiting"},
        {},
        "lll"},
       0,
       0,
       true},
      {{"one pid: its notice is the run's, another pid's is another's",
        {"Dec 24 10:00:00 vm load[77]: test message 1",
         "Dec 24 10:00:00 vm load[77]: test "
         "message 9",
         "Dec 24 10:00:01 vm rsyslogd: imuxsock[pid: 99, name: /y]: 3 messages lost due to "
         "rate-limiting"},
        {"Dec 24 10:00:01 vm rsyslogd: imuxsock[pid: 77, name: /x]: 7 messages lost due to "
         "rate-limiting"},
        "lnll"},
       1,
       1,
       false},
  };
  for (const pid_case& c : cases) {
    const char* name = c.lines.name;
    check_settings settings;
    settings.tag = "load";
    check_run finished;
    check_run followed;
    read_both_ways(c.lines, settings, finished, followed);
    EXPECT_EQ(run_summary(finished), run_summary(followed)) << name;
    for (const check_run* run : {&finished, &followed}) {
      ASSERT_EQ(1u, run->senders.size()) << name;
      const check_tally& t = run->senders[0]->tally;
      EXPECT_EQ(c.run_notices, t.drop_notices) << name;
      EXPECT_EQ(c.other_notices, t.other_drop_notices) << name;
      EXPECT_EQ(c.unsettled, tally_has_unsettled_notices(t)) << name;
      EXPECT_EQ(c.unsettled, account_for_loss(t, sender_checked{}).unknown) << name;
    }
  }
}

}  // namespace
