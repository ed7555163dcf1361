// The checker over whole logs: fixtures captured from real daemons, the
// summary and JSON forms, reading of long and unterminated lines, reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "check/count/report_reading.h"
#include "check/engine.h"
#include "scan_one.h"
#include "temp_file.h"

namespace {

// The sender's own report of one burst, from which read_report makes a plan: with no repeats
// allowed, the numbers 1 to 100 are expected. A log that lacks one of them has a loss, and a
// number past 100 is unexpected.
const std::string one_burst = "100 messages sent in burst, total 100 messages sent\n";
// The totals must follow from line to line: 100 and another 100 make 200, or read_report refuses
// the report. The pause line between the bursts adds no burst and, as a burst line follows it,
// does not mark the run as going on unreported.
const std::string two_bursts =
    "100 messages sent in burst, total 100 messages sent\n"
    "1 iteration(s) remain; sleeping 3 sec.\n"
    "100 messages sent in burst, total 200 messages sent\n";

sender_checked settings_of(const char* tag, const char* report, int32_t max_identical) {
  sender_checked settings;
  settings.tag = tag;
  settings.report = report;
  settings.max_identical = max_identical;
  return settings;
}

// What a check leaves behind. The plan is kept beside the tally because tally_start is given the
// plan's address, so both have to last until the results have been read.
struct run_result {
  check_tally tally;
  burst_plan plan;
  uint64_t lines = 0;
};

// Scans text as one log, without a plan, into a tally made for run_cycle;
// false when the scan reports a read error. lines counts the lines read.
bool scan_text(const std::string& text, check_tally& t, uint64_t& lines, uint64_t run_cycle = 1) {
  std::FILE* in = file_with(text);
  tally_start(t, nullptr, run_cycle);
  lines = 0;
  // Default settings name no tag, so messages of any ident count. The result is kept and not
  // returned at once: the stream must still be closed and the tally finished, even after a read
  // error.
  const bool read = scan_stream(in, check_settings{}, t, lines);
  std::fclose(in);
  tally_finish(t);
  return read;
}

// Checks a fixture file as the command line would; report may be empty (no -r).
void check_file(const std::string& name, const char* tag, const std::string& report,
                int32_t max_identical, run_result& r, const char* notices_of = nullptr) {
  check_settings settings;
  settings.tag = tag;
  settings.max_identical = max_identical;
  if (notices_of != nullptr)
    settings.loss.notices_of.emplace_back(notices_of);
  if (!report.empty()) {
    std::FILE* in = file_with(report);
    std::string error;
    ASSERT_TRUE(read_report(in, max_identical, r.plan, error)) << error;
    std::fclose(in);
  }
  const uint64_t cycle = max_identical > 0 ? static_cast<uint64_t>(max_identical) + 1 : 1;
  tally_start(r.tally, report.empty() ? nullptr : &r.plan, cycle);
  std::FILE* in = std::fopen((std::string(FIXTURE_DIR) + "/" + name).c_str(), "rb");
  ASSERT_NE(nullptr, in) << name;
  ASSERT_TRUE(scan_stream(in, settings, r.tally, r.lines)) << name;
  std::fclose(in);
  tally_finish(r.tally);
}

// One fixture, the options it is checked with and the counts expected. received includes the
// folded messages: 97 received with 57 folded means that 40 stood in the log as lines of their
// own. dropped adds up what the run's notices say, and need not equal missing.
struct fixture_case {
  const char* file;
  const char* tag;
  const std::string* report;
  int32_t max_identical;
  uint64_t lines, received, folded, missing, duplicated, drop_notices, dropped;
  const char* result;
  // -N, and the notices left to other senders.
  const char* notices_of = nullptr;
  uint64_t other_notices = 0;
};

// A fixture's saved report.
std::string fixture_report(const std::string& name) {
  std::FILE* in = std::fopen((std::string(FIXTURE_DIR) + "/" + name).c_str(), "rb");
  std::string text;
  // A file that cannot be opened gives an empty text, the same as an empty report. The caller has
  // to tell this from a check that wants no report, and does so before it uses the text.
  if (in == nullptr)
    return text;
  char buffer[4096];
  // fread returns 0 at the end of the file, or on an error, and that ends the loop. A short last
  // block is appended with the length really read, so nothing left over in the buffer from the
  // block before gets in.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
    text.append(buffer, n);
  std::fclose(in);
  return text;
}

TEST(Check, FixturesFromRealDaemons) {
  const std::string none;
  const std::string journal_report = fixture_report("journal.report");
  const std::string journal_limited = fixture_report("journal.limited.report");
  const std::string rsyslog_5424 = fixture_report("rsyslog_rfc5424.report");
  // Stops here if a saved report is empty. check_file takes an empty report to mean no -r, so the
  // rows would otherwise be checked without a plan and fail on their counts, with nothing to say
  // that the report was the cause.
  ASSERT_FALSE(journal_report.empty() || journal_limited.empty() || rsyslog_5424.empty());
  // The counts of a row can be checked against each other. rsyslog_repeat.log with -i 0 has 100
  // messages over the numbers 1 to 40: 41 to 100 make 60 missing, and 100 less 40 makes 60
  // duplicated. In journal_cat_real.log 200 were expected and 63 are missing, so 137 numbers
  // arrived; 277 messages less those 137 leave 140 duplicates.
  const fixture_case cases[] = {
      {"rsyslog_traditional.log", "load", &one_burst, 2, 201, 100, 0, 0, 0, 0, 0, "ok"},
      {"rsyslog_traditional.log", "", &one_burst, 0, 201, 100, 0, 0, 0, 0, 0, "ok"},
      // Two runs in one log, seen as one: the second repeats the first's numbers.
      {"rsyslog_traditional.log", nullptr, &none, 0, 201, 200, 0, 0, 100, 0, 0, "mismatch"},
      {"rsyslog_rfc3339.log", "load", &one_burst, 2, 201, 100, 0, 0, 0, 0, 0, "ok"},
      {"raw_rfc3164.log", "load", &one_burst, 2, 201, 100, 0, 0, 0, 0, 0, "ok"},
      {"raw_rfc3164.log", "load", &none, 2, 201, 100, 0, 0, 0, 0, 0, "ok"},
      {"rsyslog_repeat.log", "load", &one_burst, 3, 71, 100, 50, 0, 0, 0, 0, "ok"},
      // The wrong -i: the numbers stop at 40 where 100 were expected.
      {"rsyslog_repeat.log", "load", &one_burst, 0, 71, 100, 50, 60, 60, 0, 0, "loss"},
      {"rsyslog_ratelimit.log", "load", &two_bursts, 0, 64, 60, 0, 140, 0, 3, 70, "loss"},
      {"busybox.log", "load", &one_burst, 1, 102, 100, 0, 0, 0, 0, 0, "ok"},
      {"busybox.log", "other", &one_burst, 1, 102, 0, 0, 100, 0, 0, 0, "loss"},
      {"syslog_ng.log", "load", &one_burst, 3, 100, 100, 0, 0, 0, 0, 0, "ok"},
      {"syslog_ng_suppress.log", "load", &one_burst, 3, 69, 97, 57, 3, 0, 0, 0, "loss"},
      // journalctl -o short names the unit in the notice but not in the
      // messages: the notice is the run's only when the user says so.
      {"journal_short.log", "load", &one_burst, 0, 62, 60, 0, 40, 0, 0, 0, "loss", nullptr, 1},
      {"journal_short.log", "load", &one_burst, 0, 62, 60, 0, 40, 0, 1, 40, "loss",
       "session-3.scope", 0},
      {"journal_short.log", "load", &one_burst, 0, 62, 60, 0, 40, 0, 0, 0, "loss", "4242", 1},
      {"journal_cat.log", "load", &one_burst, 0, 99, 99, 0, 1, 0, 0, 0, "loss"},
      // The same journal in four of journalctl's forms: a run of two bursts
      // in the root cgroup, never limited, and one in load.service that
      // journald limited to 37 messages a window.
      {"journal_json.log", "load", &journal_report, 2, 282, 200, 0, 0, 0, 0, 0, "ok", nullptr, 2},
      {"journal_json.log", "limited", &journal_limited, 0, 282, 74, 0, 126, 0, 2, 126, "loss"},
      // Lines of another ident in the same unit: journald's notices may be theirs.
      {"journal_json.log", "other", &none, 0, 282, 3, 0, 0, 0, 2, 126, "loss"},
      {"journal_short_iso.log", "limited", &journal_limited, 0, 282, 74, 0, 126, 0, 0, 0, "loss",
       nullptr, 2},
      {"journal_short_iso.log", "limited", &journal_limited, 0, 282, 74, 0, 126, 0, 2, 126, "loss",
       "load.service", 0},
      {"journal_short_real.log", "load", &journal_report, 2, 282, 200, 0, 0, 0, 0, 0, "ok", nullptr,
       2},
      // No ident in the lines: every run's messages count.
      {"journal_cat_real.log", "limited", &journal_limited, 0, 282, 277, 0, 63, 140, 0, 0, "loss",
       nullptr, 2},
      {"journal_cat_real.log", "limited", &journal_limited, 0, 282, 277, 0, 63, 140, 2, 126, "loss",
       "load.service", 0},
      {"rsyslog_rfc5424.log", "load", &rsyslog_5424, 2, 201, 100, 0, 0, 0, 0, 0, "ok"},
      {"rsyslog_rfc5424.log", "", &one_burst, 0, 201, 100, 0, 0, 0, 0, 0, "ok"},
      {"syslog_ng_rfc5424.log", "load", &one_burst, 3, 100, 100, 0, 0, 0, 0, 0, "ok"},
      {"syslog_ng_syslog_tcp.log", "load", &one_burst, 3, 100, 100, 0, 0, 0, 0, 0, "ok"},
      {"bsd_repeat.log", "load", &one_burst, 3, 72, 100, 50, 0, 0, 0, 0, "ok"},
      {"bsd_repeat.log", "load", &none, 3, 72, 100, 50, 0, 0, 0, 0, "ok"},
      // imjournal's notices name only itself; its "begin to drop" line ties
      // it to the ident.
      {"rsyslog_imjournal.log", "load", &two_bursts, 0, 69, 58, 0, 142, 0, 4, 142, "loss"},
      {"journal_cat.log", nullptr, &none, 0, 99, 99, 0, 1, 0, 0, 0, "loss"},
  };
  for (const fixture_case& c : cases) {
    run_result r;
    check_file(c.file, c.tag, *c.report, c.max_identical, r, c.notices_of);
    // Names the row as its command line would read, since one fixture comes up in several rows
    // that differ only in -t, -i, -r or -N.
    const std::string row = std::string(c.file) + " -t " + (c.tag ? c.tag : "(any)") + " -i " +
                            std::to_string(c.max_identical) + (c.report->empty() ? "" : " -r") +
                            (c.notices_of ? std::string(" -N ") + c.notices_of : "");
    EXPECT_EQ(c.lines, r.lines) << row;
    EXPECT_EQ(c.received, r.tally.received) << row;
    EXPECT_EQ(c.folded, r.tally.folded) << row;
    EXPECT_EQ(c.missing, r.tally.missing) << row;
    EXPECT_EQ(c.duplicated, r.tally.duplicated) << row;
    EXPECT_EQ(c.drop_notices, r.tally.drop_notices) << row;
    EXPECT_EQ(c.dropped, r.tally.dropped_reported) << row;
    EXPECT_EQ(c.other_notices, r.tally.other_drop_notices) << row;
    EXPECT_STREQ(c.result, check_result(r.tally)) << row;
  }
}

TEST(Check, SummaryAndJsonOfALossyRun) {
  run_result r;
  check_file("rsyslog_ratelimit.log", "load", two_bursts, 0, r);
  EXPECT_EQ(
      "lines read: 64\n"
      "received: 60 messages, numbers 1 to 130 (0 folded by repeat reduction in 0 lines)\n"
      "sent: 200 messages in 2 bursts\n"
      "missing: 140 in 2 ranges: 31-100, 131-200\n"
      "duplicated: 0\n"
      "unexpected: 0\n"
      "out of order: 0 (late: 0)\n"
      "daemon drop notices: 3 (messages they give as dropped: 70)\n"
      "rsyslog's rate limit began dropping the run's messages from pid 5935 on vm at Dec 22 "
      "02:35:44 and never wrote how many: it writes a window's count only with the same "
      "process's next message after the window, which a finished run never sends and a new "
      "process cannot bring\n"
      "to count it: impstats' ratelimit.discarded of imuxsock, where this rsyslog counts a "
      "process's limit there (8.2302, Debian 12's, leaves it at 0): module(load=\"impstats\" "
      "log.syslog=\"on\") before the run, then check with -N imuxsock; or turn the limit off "
      "(SysSock.RateLimit.Interval=\"0\") to load the daemon without it\n"
      "missing 140, accounted for by daemon notices: 70, not accounted for: 70, put down to "
      "rsyslog's rate limit, size unknown\n"
      "burst 1: sent 100, received 30, missing 70, duplicated 0\n"
      "burst 1 drain: 0 s\n"
      "burst 2: sent 100, received 30, missing 70, duplicated 0\n"
      "burst 2 drain: 0 s\n"
      "missing 31-100 in burst 1: between the messages written 0 s and 3 s after the burst's "
      "first\n"
      "missing 131-200 in burst 2: after the message written 0 s after the burst's first, the "
      "run's last\n"
      "result: loss\n",
      format_summary(r.tally, r.lines));
  EXPECT_EQ(
      "{\"format\":1,\"lines\":64,\"cut_lines\":0,\"received\":60,\"folded\":0,"
      "\"fold_lines\":0,\"lowest\":1,\"highest\":130,"
      "\"sent\":200,\"unexpected\":0,\"bursts\":[{\"sent\":100,\"received\":30,\"missing\":70,"
      "\"duplicated\":0,\"out_of_order\":0,\"unexpected\":0,\"drain\":0},{\"sent\":100,"
      "\"received\":30,\"missing\":70,\"duplicated\":0,\"out_of_order\":0,\"unexpected\":0,"
      "\"drain\":0}],"
      "\"unreported_received\":0,\"unreported_missing\":0,\"unreported_duplicated\":0,"
      "\"unreported_out_of_order\":0,\"unreported_unexpected\":0,"
      "\"unreported_first\":null,\"unreported_last\":null,"
      "\"missing\":140,\"missing_range_count\":2,\"missing_ranges\":[[31,100],[131,200]],"
      "\"unreported_drain\":null,\"time_resolution\":\"second\",\"missing_range_times\":["
      "{\"burst\":1,\"last_before\":0,\"first_after\":3},"
      "{\"burst\":2,\"last_before\":0,\"first_after\":null}],"
      "\"duplicated\":0,\"out_of_order\":0,\"late\":0,\"drop_notices\":3,\"dropped_reported\":70,"
      "\"other_drop_notices\":0,\"other_dropped_reported\":0,\"unsettled_notices\":0,\"unsettled_"
      "dropped\":0,\"notice_book_full\":false,\"dropped_at\":{\"journald_rate_limit\":0,\"journald_"
      "forwarding\":0,\"syslog_daemon\":70},\"accounted_by_notices\":70,"
      "\"accounted_by_statistics\":null,\"accounted_by_kernel\":null,\"unaccounted\":70,\"no_"
      "ident\":0,"
      "\"runs\":0,\"run\":null,\"run_ranges\":[],\"lines_left_out\":0,"
      "\"settings\":{\"tag\":\"load\",\"host\":null,\"report\":\"report.txt\",\"max_identical\":0,"
      "\"notices_of\":[],\"kernel_drops\":null,\"run\":null,\"since\":null},"
      "\"hints\":{\"other_ident_messages\":null,\"other_idents\":null,\"closest_ident\":null,"
      "\"max_identical_fit\":null,\"max_identical_fit_checked\":false,"
      "\"max_identical_fit_or_higher\":false,\"longest_run\":null},"
      "\"result\":\"loss\"}\n",
      format_json(r.tally, r.lines, settings_of("load", "report.txt", 0)));
}

TEST(Check, SummaryWithoutAReport) {
  run_result r;
  check_file("rsyslog_repeat.log", "load", "", 3, r);
  // Without a report there is no line for sent, unexpected or single bursts, as nothing tells what
  // was sent. The 100 messages carry only 40 numbers, yet none is a duplicate: -i 3 allows a
  // number to come more than once, and 50 of the messages are copies that 20 repeat lines stand
  // for.
  EXPECT_EQ(
      "lines read: 71\n"
      "received: 100 messages, numbers 1 to 40 (50 folded by repeat reduction in 20 lines)\n"
      "missing: 0\n"
      "duplicated: 0\n"
      "out of order: 0 (late: 0)\n"
      "daemon drop notices: 0 (messages they give as dropped: 0)\n"
      "result: ok\n",
      format_summary(r.tally, r.lines));
}

// The numbers are given in the order they are received. With no plan, a number is missing only if
// it lies between two that arrived.
struct range_text_case {
  const char* name;
  std::vector<int32_t> received;
  const char* missing_line;
};

// The line "missing: ..." of the summary of a check without a report.
std::string missing_line(const std::vector<int32_t>& received) {
  check_tally t;
  tally_start(t, nullptr, 1);
  // The numbers go straight to the tally, each as one message, with no log to parse. That makes it
  // easy to reach numbers near the ends of int32_t.
  for (int32_t n : received)
    tally_message(t, n, 1);
  tally_finish(t);
  const std::string summary = format_summary(t, received.size());
  const size_t at = summary.find("missing: ");
  // A summary without the line gives "", so the row fails on the comparison. Passing npos on to
  // substr would throw instead, and end the test before the other rows had run.
  return at == std::string::npos ? "" : summary.substr(at, summary.find('\n', at) - at);
}

// A negative end must not read as a minus sign after the separator.
TEST(FormatSummary, MissingRanges) {
  // A range is written with "-" unless one of its ends is negative, and then with "..". -10 and -6
  // leave out -9, -8 and -7, written -9..-7. The wrapped row goes from 2147483645 to -2147483646:
  // between them lie 2147483646, 2147483647, -2147483648 and -2147483647, which are 4 numbers and
  // one range, as the count runs on past INT32_MAX.
  const range_text_case cases[] = {
      {"positive ends", {1, 5, 7, 9}, "missing: 5 in 3 ranges: 2-4, 6, 8"},
      {"both ends negative", {-10, -6}, "missing: 3 in 1 range: -9..-7"},
      {"a negative first end", {-3, 2}, "missing: 4 in 1 range: -2..1"},
      {"wrapped past INT32_MAX",
       {INT32_MAX - 2, INT32_MIN + 2},
       "missing: 4 in 1 range: 2147483646..-2147483647"},
      {"one negative number", {-3, -1}, "missing: 1 in 1 range: -2"},
      {"from zero", {-1, 3}, "missing: 3 in 1 range: 0-2"},
  };
  for (const range_text_case& c : cases)
    EXPECT_EQ(c.missing_line, missing_line(c.received)) << c.name;
}

TEST(ScanStream, ReadsEveryLineWhateverItsEndingOrLength) {
  const std::string long_line(3 << 20, 'x');
  // Five lines in one text: a message ending in CRLF, a line of 3 MiB, a message ending in a plain
  // newline, an empty line, and a message with no newline at its end. The long line has "test
  // message 99" at its far end, well past what is kept of a line.
  const std::string text = "a: test message 1\r\n" + long_line + " test message 99\n" +
                           "a: test message 2\n\n" + "a: test message 3";
  check_tally t;
  uint64_t lines = 0;
  ASSERT_TRUE(scan_text(text, t, lines));
  // Three messages and nothing missing show that the tail of the long line was not taken for a
  // line of its own: 99 would then be the highest number, and the ones from 4 to 98 would be
  // missing.
  EXPECT_EQ(3u, t.received);
  EXPECT_EQ(3, shown_number(t.highest));
  EXPECT_EQ(0u, t.missing);
  // The long line is cut at the buffer and counted once, as a cut line.
  EXPECT_EQ(5u, lines);
  EXPECT_EQ(1u, t.cut_lines);
}

struct stream_pair_case {
  const char* tag;
  int32_t first;
  int32_t count;
  int32_t every;  // of every so many numbers the middle one is not in the log; 0: none
  uint64_t received, missing;
  int32_t highest;
};

// Two logs checked at once on two threads, of several chunks each (the
// second's numbers of 10 digits, wrapping to negative ones): each count is
// of its own log alone.
TEST(ScanStream, TwoStreamsAtOnce) {
  // The second stream starts at 2147400000 and its last number is 149999 further, 2147549999; less
  // 2^32 that is -2147417297, the highest expected. One number in each 1000 is left out, which
  // makes 150 missing and 149850 received.
  const stream_pair_case cases[] = {
      {"load", 1, 120000, 0, 120000, 0, 120000},
      {"other", 2147400000, 150000, 1000, 149850, 150, -2147417297},
  };
  std::FILE* in[2];
  check_tally tally[2];
  uint64_t lines[2] = {0, 0};
  bool ok[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    const stream_pair_case& c = cases[i];
    std::string log;
    for (int32_t k = 0; k < c.count; ++k) {
      // Adds as unsigned and converts back, as the second stream runs past INT32_MAX and overflow
      // of a signed sum is undefined behaviour.
      const auto n =
          static_cast<int32_t>(static_cast<uint32_t>(c.first) + static_cast<uint32_t>(k));
      // The other case's ident too, which must not count here.
      log += std::string("Dec 22 02:30:02 vm ") + cases[1 - i].tag + ": test message 7\n";
      // Leaves out the number in the middle of each block, at k = 500, 1500 and so on, so the
      // first and last numbers of the stream are in the log. Without a plan a number left out at
      // either end would not be seen as missing, and the count of 150 would be wrong.
      if (c.every == 0 || k % c.every != c.every / 2)
        log += std::string("Dec 22 02:30:02 vm ") + c.tag + ": test message " + std::to_string(n) +
               "\n";
    }
    in[i] = file_with(log);
    ASSERT_NE(nullptr, in[i]) << c.tag;
    tally_start(tally[i], nullptr, 1);
  }
  // Runs on two threads at once. Each call writes only the elements at its own i of tally, lines
  // and ok and reads only its own stream, so the two need no lock. The gtest checks are left for
  // after the join, on the test's own thread.
  const auto scan = [&](int i) {
    check_settings settings;
    settings.tag = cases[i].tag;
    ok[i] = scan_stream(in[i], settings, tally[i], lines[i]);
    tally_finish(tally[i]);
  };
  // The second log is read on a new thread while this one reads the first, so that any state the
  // two scans shared would show up in the counts. The join has to come before the results are read
  // and the streams closed.
  std::thread second(scan, 1);
  scan(0);
  second.join();
  for (int i = 0; i < 2; ++i) {
    const stream_pair_case& c = cases[i];
    std::fclose(in[i]);
    EXPECT_TRUE(ok[i]) << c.tag;
    EXPECT_EQ(c.received, tally[i].received) << c.tag;
    EXPECT_EQ(c.missing, tally[i].missing) << c.tag;
    EXPECT_EQ(c.highest, shown_number(tally[i].highest)) << c.tag;
  }
}

// received is the number of messages the line stands for, not the number of lines: a repeat line
// that says 2 times counts 2, and a line of an ident other than the tag counts 0.
struct ident_line_case {
  const char* tag;
  const char* line;
  uint64_t received;
};

// Every line once as it is, where the shortcuts may take it, and once with a
// '\r' before its newline, which leaves it to the general path.
TEST(ScanStream, IdentsEndingInABracket) {
  // Only the last pair of brackets can be a pid, and the tag must match the whole ident.
  // "x[1][42]" is therefore the ident x[1] with pid 42: it counts for the tag x[1] and not for x.
  // "x[42]" counts for x but not for x[1], and "yx[1]" does not count for x[1] because the ident
  // does not start there.
  const ident_line_case cases[] = {
      {"x[1]", "Dec 22 02:29:50 vm x[1]: test message 1", 1},
      {"x[1]", "Dec 22 02:29:50 vm x[1][42]: test message 1", 1},
      {"x[1]", "Dec 22 02:29:50 vm x[1]: message repeated 2 times: [ test message 1]", 2},
      {"x[1]", "Dec 22 02:29:50 vm x[1][42]: message repeated 2 times: [ test message 1]", 2},
      {"x[1]", "Dec 22 02:29:50 vm x[42]: test message 1", 0},
      {"x[1]", "Dec 22 02:29:50 vm yx[1]: test message 1", 0},
      {"x", "Dec 22 02:29:50 vm x[42]: test message 1", 1},
      {"x", "Dec 22 02:29:50 vm x[1][42]: test message 1", 0},
      {"an-ident-longer-than-24-bytes[1]",
       "Dec 22 02:29:50 vm an-ident-longer-than-24-bytes[1]: test message 1", 1},
  };
  for (const ident_line_case& c : cases) {
    for (const char* ending : {"\n", "\r\n"}) {
      std::FILE* in = file_with(std::string(c.line) + ending);
      check_settings settings;
      settings.tag = c.tag;
      check_tally t;
      tally_start(t, nullptr, 2);
      uint64_t lines = 0;
      EXPECT_TRUE(scan_stream(in, settings, t, lines));
      std::fclose(in);
      tally_finish(t);
      EXPECT_EQ(c.received, t.received)
          << "-t " << c.tag << ": " << c.line << (ending[0] == '\r' ? " (CRLF)" : "");
    }
  }
}

// A log line to add after a full burst, and the counts it must lead to. received includes the 100
// messages of that burst.
struct bad_count_case {
  const char* name;
  std::string log;
  uint64_t received, unexpected, duplicated;
};

// Repeat counts no daemon writes, or that add up past any tally: never
// dropped, never wrapped round to a clean result.
TEST(Check, RepeatCountsOutOfRangeAreUnexpected) {
  // The log has just the numbers 1 to 100 that one_burst reports, so on its own it checks as ok.
  // Whatever the counts show beyond 100 received comes from the line a row adds.
  const std::string log = [] {
    std::string text;
    for (int n = 1; n <= 100; ++n)
      text += "vm load: test message " + std::to_string(n) + "\n";
    return text;
  }();
  // 9223372036854775808 is 2^63, so two such counts add up to 2^64, which is 0 in 64 bits. A tally
  // that added them up would show no trace of either line.
  const std::string beyond =
      "vm load: message repeated 9223372036854775808 times: [ test message 5000000]\n";
  const std::string sent =
      "vm load: message repeated 9223372036854775808 times: [ test message 100]\n";
  const std::string ng =
      "vm load: Last message 'test message 100' repeated 18446744073709551616 times, suppressed "
      "by syslog-ng on vm\n";
  const std::string largest =
      "vm load: message repeated 2147483647 times: [ test message 5000000]\n";
  // A count out of range is taken as one unexpected message, whether its number was sent or not:
  // 100 + 1 = 101 received, and 102 for two such lines. 2147483647 is the largest count taken as
  // it stands, so two of them add 4294967294 to received and to unexpected. For another ident,
  // even a count out of range adds nothing.
  const bad_count_case cases[] = {
      {"a count above an int, of a number never sent", beyond, 101, 1, 0},
      {"two such counts, whose sum wraps to 0", beyond + beyond, 102, 2, 0},
      {"a count above an int, of a number sent", sent, 101, 1, 0},
      {"syslog-ng's line with a count past 2^64", ng, 101, 1, 0},
      {"the largest count, twice, of a number never sent", largest + largest,
       100 + 2 * uint64_t{2147483647}, 2 * uint64_t{2147483647}, 0},
      {"of another ident",
       "vm other: message repeated 9223372036854775808 times: [ test message 5]\n", 100, 0, 0},
  };
  for (const bad_count_case& c : cases) {
    std::FILE* in = file_with(log + c.log);
    burst_plan plan;
    std::string error;
    std::FILE* report = file_with(one_burst);
    ASSERT_TRUE(read_report(report, 0, plan, error)) << error;
    std::fclose(report);
    check_settings settings;
    settings.tag = "load";
    check_tally t;
    tally_start(t, &plan, 1);
    uint64_t lines = 0;
    ASSERT_TRUE(scan_stream(in, settings, t, lines)) << c.name;
    std::fclose(in);
    tally_finish(t);
    EXPECT_EQ(c.received, t.received) << c.name;
    EXPECT_EQ(c.unexpected, t.unexpected) << c.name;
    EXPECT_EQ(c.duplicated, t.duplicated) << c.name;
    // An unexpected message alone makes the result "mismatch", although nothing is missing. That
    // leaves "ok" for the row whose line belongs to another ident.
    EXPECT_STREQ(c.unexpected > 0 ? "mismatch" : "ok", check_result(t)) << c.name;
  }
}

// lines counts every line, the cut ones too. A cut line adds to cut_lines and never to received,
// so the two fields together show how the long line of a row was taken.
struct buffer_edge_case {
  const char* name;
  std::string text;
  uint64_t lines;
  uint64_t cut_lines;
  uint64_t received;
  int32_t highest;
};

// A line is at most 1 MiB: lines that end at it, cross it or outgrow it,
// at the reader's chunk edges or inside a chunk (which holds more). A line
// longer than that is a cut line, never a message, whatever the bytes at
// the cut happen to read.
TEST(ScanStream, LinesAtTheBufferEdge) {
  // The limit counts the bytes of a line without its newline: 1048576 of them are still a whole
  // line, and one more makes it a cut line. The rows lie on both sides of that.
  const size_t buffer = size_t{1} << 20;
  // Short lines of no message, before a long line inside the first chunk
  // and after it over more chunks.
  std::string before;
  // 350000 lines of two bytes are 700000 bytes, which moves the long line away from the start of
  // what is read. The 1600000 lines after it are 3.2 million bytes, so reading has to go on well
  // beyond it.
  for (int i = 0; i < 350000; ++i)
    before += "y\n";
  std::string after;
  for (int i = 0; i < 1600000; ++i)
    after += "y\n";
  const std::string next = "a: test message 1\n";
  const std::string message_5 = "a: test message 5";
  // A line that ends in message_5 at the cut, or is message_5 exactly so long.
  const std::string up_to_cut = std::string(buffer - message_5.size(), 'x') + message_5;
  // With "0" after it, up_to_cut is message 50 in a line one byte too long, whose first 1048576
  // bytes read as message 5. It must count as cut: highest stays 1 and not 5. The large rows have
  // 350000 + 1600000 short lines, the long line and one message, 1950002 in all.
  const buffer_edge_case cases[] = {
      {"a line that fills the buffer with its newline", std::string(buffer - 1, 'x') + "\n" + next,
       2, 0, 1, 1},
      {"a line the size of the buffer", std::string(buffer, 'x') + "\n" + next, 2, 0, 1, 1},
      {"one byte more", std::string(buffer + 1, 'x') + "\n" + next, 2, 1, 1, 1},
      {"over two buffers", std::string(2 * buffer + 5, 'x') + "\n" + next, 2, 1, 1, 1},
      {"a message past the cut is not read",
       std::string(buffer, 'x') + " a: test message 5\n" + next, 2, 1, 1, 1},
      {"a cut line at the end, no newline", next + std::string(buffer + 10, 'x'), 2, 1, 1, 1},
      {"a message line ends where the buffer does",
       std::string(buffer - next.size() - 1, 'x') + "\n" + next + next, 3, 0, 2, 1},
      {"a message of exactly the buffer's size", next + up_to_cut + "\n", 2, 0, 2, 5},
      {"a message of exactly the buffer's size, at the end", next + up_to_cut, 2, 0, 2, 5},
      {"a cut line that reads as a message at the cut", next + up_to_cut + "0\n" + next, 3, 1, 2,
       1},
      {"the same at the end", next + up_to_cut + "0", 2, 1, 1, 1},
      {"the same, the cut in the second buffer",
       std::string(buffer / 2, 'y') + "\n" + up_to_cut + " 7\n" + next, 3, 1, 1, 1},
      {"a cut line inside a chunk, more chunks after",
       before + std::string(buffer + 1, 'x') + "\n" + next + after, 1950002, 1, 1, 1},
      {"a message of exactly the limit inside a chunk", before + up_to_cut + "\n" + next + after,
       1950002, 0, 2, 5},
      {"a cut line inside a chunk that reads as a message at the cut",
       before + up_to_cut + "0\n" + next + after, 1950002, 1, 1, 1},
  };
  for (const buffer_edge_case& c : cases) {
    check_tally t;
    uint64_t lines = 0;
    // A cycle of 2 goes with the rows where message 1 comes twice. The duplicates are not compared
    // here, only the lines, the cut lines, the messages and the highest number.
    EXPECT_TRUE(scan_text(c.text, t, lines, 2)) << c.name;
    EXPECT_EQ(c.lines, lines) << c.name;
    EXPECT_EQ(c.cut_lines, t.cut_lines) << c.name;
    EXPECT_EQ(c.received, t.received) << c.name;
    // The highest number means something only once a message has been received: for an empty tally
    // the JSON gives null for it.
    if (t.received > 0) {
      EXPECT_EQ(c.highest, shown_number(t.highest)) << c.name;
    }
  }
}

TEST(Check, SummaryAndJsonOfCutLines) {
  const std::string cut(size_t{3} << 20, 'x');
  check_tally t;
  uint64_t lines = 0;
  ASSERT_TRUE(scan_text(cut + "\n" + one_burst + cut + "\n", t, lines));
  EXPECT_EQ(
      "lines read: 3\n"
      "cut lines: 2 (longer than 1048576 bytes)\n"
      "received: 0 messages (0 folded by repeat reduction in 0 lines)\n"
      "missing: 0\n"
      "duplicated: 0\n"
      "out of order: 0 (late: 0)\n"
      "daemon drop notices: 0 (messages they give as dropped: 0)\n"
      "result: nothing received\n",
      format_summary(t, lines));
  EXPECT_EQ(
      "{\"format\":1,\"lines\":3,\"cut_lines\":2,\"received\":0,\"folded\":0,\"fold_lines\":0,"
      "\"lowest\":null,\"highest\":null,\"sent\":null,\"unexpected\":0,\"bursts\":[],"
      "\"unreported_received\":0,\"unreported_missing\":0,\"unreported_duplicated\":0,"
      "\"unreported_out_of_order\":0,\"unreported_unexpected\":0,"
      "\"unreported_first\":null,\"unreported_last\":null,"
      "\"missing\":0,\"missing_range_count\":0,\"missing_ranges\":[],"
      "\"unreported_drain\":null,\"time_resolution\":null,\"missing_range_times\":[],"
      "\"duplicated\":0,"
      "\"out_of_order\":0,\"late\":0,\"drop_notices\":0,\"dropped_reported\":0,"
      "\"other_drop_notices\":0,\"other_dropped_reported\":0,\"unsettled_notices\":0,\"unsettled_"
      "dropped\":0,\"notice_book_full\":false,\"dropped_at\":{\"journald_rate_limit\":0,\"journald_"
      "forwarding\":0,\"syslog_daemon\":0},\"accounted_by_notices\":0,"
      "\"accounted_by_statistics\":null,\"accounted_by_kernel\":null,\"unaccounted\":0,\"no_"
      "ident\":0,"
      "\"runs\":0,\"run\":null,\"run_ranges\":[],\"lines_left_out\":0,"
      "\"settings\":{\"tag\":null,\"host\":null,\"report\":null,\"max_identical\":0,\"notices_of\":"
      "[],\"kernel_"
      "drops\":null,\"run\":null,\"since\":null},"
      "\"hints\":{\"other_ident_messages\":null,\"other_idents\":null,\"closest_ident\":null,"
      "\"max_identical_fit\":null,\"max_identical_fit_checked\":false,"
      "\"max_identical_fit_or_higher\":false,\"longest_run\":null},"
      "\"result\":\"nothing_received\"}\n",
      format_json(t, lines, sender_checked{}));
}

// continues is about the last burst line of the report: it is true if a pause line comes anywhere
// after it.
struct report_continues_case {
  const char* text;
  size_t bursts;
  bool continues;
};

// A pause line after the last report line: the run went on to a burst it
// did not report.
TEST(ReadReport, ContinuesAfterAFinalPause) {
  // A pause before the first burst or between two does not count, as a burst line follows it. Any
  // other line after the final pause changes nothing, so "something else" leaves continues true.
  // The number of iterations left may be negative, and the lines may end in CRLF.
  const report_continues_case cases[] = {
      {"100 messages sent in burst, total 100 messages sent\n", 1, false},
      {"100 messages sent in burst, total 100 messages sent\n"
       "-1 iteration(s) remain; sleeping 1 sec.\n",
       1, true},
      {"100 messages sent in burst, total 100 messages sent\n"
       "1 iteration(s) remain; sleeping 1 sec.\n"
       "100 messages sent in burst, total 200 messages sent\n",
       2, false},
      {"100 messages sent in burst, total 100 messages sent\r\n"
       "-1 iteration(s) remain; sleeping 0 sec.\r\n"
       "100 messages sent in burst, total 200 messages sent\r\n"
       "-2 iteration(s) remain; sleeping 0 sec.\r\n",
       2, true},
      {"2 iteration(s) remain; sleeping 5 sec.\n"
       "100 messages sent in burst, total 100 messages sent\n",
       1, false},
      {"100 messages sent in burst, total 100 messages sent\n"
       "-1 iteration(s) remain; sleeping 1 sec.\n"
       "something else\n",
       1, true},
  };
  for (const report_continues_case& c : cases) {
    std::FILE* in = file_with(c.text);
    burst_plan plan;
    std::string error;
    EXPECT_TRUE(read_report(in, 0, plan, error)) << c.text;
    std::fclose(in);
    EXPECT_EQ(c.bursts, plan.bursts.size()) << c.text;
    EXPECT_EQ(c.continues, plan.continues) << c.text;
  }
}

TEST(Check, SummaryAndJsonOfAnUnreportedFinalBurst) {
  const std::string report =
      "100 messages sent in burst, total 100 messages sent\n"
      "-1 iteration(s) remain; sleeping 1 sec.\n";
  std::string log;
  for (int n = 1; n <= 130; ++n) {
    if (n != 120)
      log += "vm load: test message " + std::to_string(n) + "\n";
  }
  run_result r;
  std::FILE* in = file_with(report);
  std::string error;
  ASSERT_TRUE(read_report(in, 0, r.plan, error)) << error;
  std::fclose(in);
  tally_start(r.tally, &r.plan, 1);
  in = file_with(log);
  ASSERT_TRUE(scan_stream(in, check_settings{}, r.tally, r.lines));
  std::fclose(in);
  tally_finish(r.tally);
  EXPECT_EQ(
      "lines read: 129\n"
      "received: 129 messages, numbers 1 to 130 (0 folded by repeat reduction in 0 lines)\n"
      "sent: 100 messages in 1 burst\n"
      "missing: 1 in 1 range: 120\n"
      "duplicated: 0\n"
      "unexpected: 0\n"
      "out of order: 0 (late: 0)\n"
      "daemon drop notices: 0 (messages they give as dropped: 0)\n"
      "missing 1, accounted for by daemon notices: 0, not accounted for: 1\n"
      "burst 1: sent 100, received 100, missing 0, duplicated 0\n"
      "unreported final burst: received 29, missing 1, duplicated 0, numbers 101 to 130\n"
      "result: loss\n",
      format_summary(r.tally, r.lines));
  EXPECT_EQ(
      "{\"format\":1,\"lines\":129,\"cut_lines\":0,\"received\":129,\"folded\":0,"
      "\"fold_lines\":0,\"lowest\":1,\"highest\":130,\"sent\":100,\"unexpected\":0,"
      "\"bursts\":[{\"sent\":100,\"received\":100,\"missing\":0,\"duplicated\":0,"
      "\"out_of_order\":0,\"unexpected\":0,\"drain\":null}],\"unreported_received\":29,"
      "\"unreported_missing\":1,\"unreported_duplicated\":0,\"unreported_out_of_order\":0,"
      "\"unreported_unexpected\":0,\"unreported_first\":101,"
      "\"unreported_last\":130,\"missing\":1,\"missing_range_count\":1,"
      "\"missing_ranges\":[[120,120]],\"unreported_drain\":null,\"time_resolution\":null,"
      "\"missing_range_times\":[null],\"duplicated\":0,\"out_of_order\":0,\"late\":0,"
      "\"drop_notices\":0,\"dropped_reported\":0,\"other_drop_notices\":0,"
      "\"other_dropped_reported\":0,\"unsettled_notices\":0,\"unsettled_dropped\":0,\"notice_book_"
      "full\":false,\"dropped_at\":{\"journald_rate_limit\":0,\"journald_forwarding\":0,"
      "\"syslog_daemon\":0},\"accounted_by_notices\":0,\"accounted_by_statistics\":null,"
      "\"accounted_by_kernel\":null,"
      "\"unaccounted\":1,\"no_ident\":0,"
      "\"runs\":0,\"run\":null,\"run_ranges\":[],\"lines_left_out\":0,"
      "\"settings\":{\"tag\":null,\"host\":null,\"report\":\"-\",\"max_identical\":-1,\"notices_"
      "of\":[],\"kernel_"
      "drops\":null,\"run\":null,\"since\":null},"
      "\"hints\":{\"other_ident_messages\":null,\"other_idents\":null,\"closest_ident\":null,"
      "\"max_identical_fit\":null,\"max_identical_fit_checked\":false,"
      "\"max_identical_fit_or_higher\":false,\"longest_run\":null},"
      "\"result\":\"loss\"}\n",
      format_json(r.tally, r.lines, settings_of(nullptr, "-", -1)));
}

// error is the whole text that read_report must give, with the number of the line at fault where
// there is one.
struct report_error_case {
  const char* text;
  const char* error;
};

TEST(ReadReport, Rejected) {
  const report_error_case cases[] = {
      {"", "no burst report lines"},
      {"2 iteration(s) remain; sleeping 5 sec.\n", "no burst report lines"},
      {"100 messages sent in burst, total 100 messages sent\n"
       "100 messages sent in burst, total 300 messages sent\n",
       "line 2: the total does not follow from the line before"},
  };
  for (const report_error_case& c : cases) {
    std::FILE* in = file_with(c.text);
    burst_plan plan;
    std::string error;
    EXPECT_FALSE(read_report(in, 0, plan, error)) << c.text;
    EXPECT_EQ(c.error, error) << c.text;
    std::fclose(in);
  }
}

// The notices are counted in two groups, the run's and those of other senders, each with the
// messages it gives as dropped. A notice must appear in one of them, so a row that moves it from
// one group to the other changes both pairs of counts.
struct notice_attribution_case {
  const char* name;
  std::string log;
  const char* tag;
  std::vector<std::string> notices_of;
  uint64_t run_notices, run_dropped, other_notices, other_dropped;
  const char* result;
};

// Scans log with settings, no plan; the tally finished.
void scan_with(const std::string& log, const check_settings& settings, check_tally& t) {
  std::FILE* in = file_with(log);
  tally_start(t, nullptr, 1);
  uint64_t lines = 0;
  ASSERT_TRUE(scan_stream(in, settings, t, lines));
  std::fclose(in);
  tally_finish(t);
}

// This line names both the pid, 5935, and the ident, load, in <vm:load>. It is what ties the pid
// to the run. It counts as a notice although it gives no number of dropped messages.
const std::string imuxsock_begin =
    "Dec 22 02:35:41 vm rsyslogd: imuxsock[pid: 5935, name: /usr/bin/syslog-burst] from "
    "<vm:load>: begin to drop messages due to rate-limiting\n";
// Gives the count, 70, but names only the pid. Whose loss that is has to come from elsewhere: the
// begin line, a message of the run with the same pid, or -N.
const std::string imuxsock_lost =
    "Dec 22 02:35:44 vm rsyslogd: imuxsock[pid: 5935, name: /usr/bin/syslog-burst]: 70 messages "
    "lost due to rate-limiting (30 allowed within 2 seconds)\n";
// No pid and no unit here: these messages alone tie no notice to the run. Rows that need such a
// tie add it themselves. The numbers have no gap, so a result of "loss" can only come from a
// notice.
const std::string three_messages =
    "Dec 22 02:35:41 vm load: test message 1\nDec 22 02:35:41 vm load: test message 2\n"
    "Dec 22 02:35:41 vm load: test message 3\n";
// The entries carry _SYSTEMD_UNIT, which is what ties journald's notices about load.service to a
// run that is known by its ident, load.
const std::string journal_messages =
    "{\"MESSAGE\":\"test message 1\",\"SYSLOG_IDENTIFIER\":\"load\",\"_PID\":\"77\","
    "\"_SYSTEMD_UNIT\":\"load.service\"}\n"
    "{\"MESSAGE\":\"test message 2\",\"SYSLOG_IDENTIFIER\":\"load\",\"_PID\":\"77\","
    "\"_SYSTEMD_UNIT\":\"load.service\"}\n";

// A notice is the run's when the log ties it to the run or the user names
// its sender; the run's notices make a loss even where no number is missing.
TEST(Check, DropNoticesSettledAgainstTheRun) {
  const std::string journald =
      "{\"MESSAGE\":\"Suppressed 9 messages from load.service\",\"SYSLOG_IDENTIFIER\":"
      "\"systemd-journald\"}\n";
  const std::string journald_other =
      "{\"MESSAGE\":\"Suppressed 4 messages from other.service\",\"SYSLOG_IDENTIFIER\":"
      "\"systemd-journald\"}\n";
  const std::string imjournal =
      "Dec 22 02:35:44 vm rsyslogd: imjournal: 12 messages lost due to rate-limiting\n";
  const std::string imudp =
      "Dec 22 02:35:44 vm rsyslogd: imudp(*/514/IPv4): 3 messages lost due to rate-limiting\n";
  const notice_attribution_case cases[] = {
      {"imuxsock, tied by its begin line",
       three_messages + imuxsock_begin + imuxsock_lost,
       "load",
       {},
       2,
       70,
       0,
       0,
       "loss"},
      {"imuxsock, begun with another ident",
       three_messages +
           std::string(imuxsock_begin).replace(imuxsock_begin.find("vm:load"), 7, "vm:other") +
           imuxsock_lost,
       "load",
       {},
       0,
       0,
       2,
       70,
       "ok"},
      {"imuxsock, the pid of the run's messages",
       "Dec 22 02:35:41 vm load[5935]: test message 1\n" + imuxsock_lost,
       "load",
       {},
       1,
       70,
       0,
       0,
       "loss"},
      {"imuxsock, a pid the log does not tie",
       three_messages + imuxsock_lost,
       "load",
       {},
       0,
       0,
       1,
       70,
       "ok"},
      {"imuxsock, the pid named",
       three_messages + imuxsock_lost,
       "load",
       {"5935"},
       1,
       70,
       0,
       0,
       "loss"},
      {"older imuxsock, no pid",
       three_messages + "Dec 22 02:35:44 vm rsyslogd-2177: imuxsock lost 5 messages "
                        "due to rate-limiting\n",
       "load",
       {},
       1,
       5,
       0,
       0,
       "loss"},
      {"older imuxsock, the pid named",
       three_messages + "Dec 22 02:35:44 vm rsyslogd-2177: imuxsock lost 5 "
                        "messages from pid 8 due to rate-limiting\n",
       "load",
       {"8"},
       1,
       5,
       0,
       0,
       "loss"},
      {"journald, the unit of the run's entries",
       journald + journal_messages + journald_other,
       "load",
       {},
       1,
       9,
       1,
       4,
       "loss"},
      {"journald, a unit named",
       three_messages + journald + journald_other,
       "load",
       {"other.service"},
       1,
       4,
       1,
       9,
       "loss"},
      {"imjournal, not named", three_messages + imjournal + imudp, "load", {}, 0, 0, 2, 15, "ok"},
      {"imjournal and imudp named",
       three_messages + imjournal + imudp,
       "load",
       {"imjournal", "imudp"},
       2,
       15,
       0,
       0,
       "loss"},
      {"every ident checked",
       three_messages + imuxsock_lost + journald_other + imjournal,
       nullptr,
       {},
       3,
       86,
       0,
       0,
       "loss"},
  };
  for (const notice_attribution_case& c : cases) {
    check_settings settings;
    settings.tag = c.tag;
    settings.loss.notices_of = c.notices_of;
    check_tally t;
    scan_with(c.log, settings, t);
    EXPECT_EQ(c.run_notices, t.drop_notices) << c.name;
    EXPECT_EQ(c.run_dropped, t.dropped_reported) << c.name;
    EXPECT_EQ(c.other_notices, t.other_drop_notices) << c.name;
    EXPECT_EQ(c.other_dropped, t.other_dropped_reported) << c.name;
    EXPECT_STREQ(c.result, check_result(t)) << c.name;
  }
}

// A BSD daemon's repeat line stands for more copies of the line before it,
// whoever's that was, for as long as no other line comes between.
TEST(Check, LastMessageRepeatedCountsCopiesOfTheLineBefore) {
  // The first repeat line adds 2 copies of message 1. The 5 belong to another ident's message and
  // are not counted. The two lines after message 3 add 1 each, as a repeat line does not end the
  // effect of the one before. After syslogd's restart line the copies are of that line, so 4 and 6
  // add nothing.
  const std::string log =
      "Dec 22 02:35:39 vm load: test message 1\n"
      "Dec 22 02:35:39 vm last message repeated 2 times\n"
      "Dec 22 02:35:39 vm load: test message 2\n"
      "Dec 22 02:35:39 vm other: test message 9\n"
      "Dec 22 02:35:39 vm last message repeated 5 times\n"
      "Dec 22 02:35:39 vm load[7]: test message 3\n"
      "Dec 22 02:35:39 vm last message repeated 1 times\n"
      "Dec 22 02:35:39 vm --- last message repeated 1 times ---\n"
      "Dec 22 02:35:39 vm syslogd: restart\n"
      "Dec 22 02:35:39 vm last message repeated 4 times\n"
      "last message repeated 6 times\n";
  check_settings settings;
  settings.tag = "load";
  check_tally t;
  scan_with(log, settings, t);
  // Three messages stand as lines of their own and 2 + 1 + 1 = 4 are folded, which makes 7
  // received and 3 repeat lines that counted.
  EXPECT_EQ(7u, t.received);
  EXPECT_EQ(4u, t.folded);
  EXPECT_EQ(3u, t.fold_lines);
  EXPECT_EQ(3u, t.highest);
  EXPECT_EQ(0u, t.unexpected);
}

TEST(Check, MessagesWithoutAnIdentAreSaid) {
  check_settings settings;
  settings.tag = "load";
  check_tally t;
  // A journal entry without SYSLOG_IDENTIFIER names an empty ident.
  scan_with("test message 1\ntest message 2\n{\"MESSAGE\":\"test message 3\"}\n" + three_messages,
            settings, t);
  // The two bare lines and the three of load make 5. The journal entry is left out: its ident is
  // known to be empty and so is not load, while a bare line has no place for an ident and gets the
  // benefit of the doubt.
  EXPECT_EQ(5u, t.received);
  EXPECT_EQ(2u, t.no_ident);
  EXPECT_NE(
      std::string::npos,
      format_summary(t, 6, settings_of("load", nullptr, 0))
          .find("\nmessages without an ident: 2 (their lines name none: counted as load's)\n"));
  // Without a tag every ident counts, so there is no doubt about whose the message is, and
  // no_ident stays 0.
  check_tally any;
  scan_with("test message 1\n", check_settings{}, any);
  EXPECT_EQ(1u, any.received);
  EXPECT_EQ(0u, any.no_ident);
}

// The two flags tell a figure of 0 that was given from one that was not given at all. The by_
// fields and unaccounted must add up to missing.
struct account_case {
  const char* name;
  uint64_t missing, dropped_reported;
  bool has_statistics;
  uint64_t statistics;
  bool has_kernel;
  uint64_t kernel, by_notices, by_statistics, by_kernel, unaccounted;
};

TEST(AccountForLoss, Table) {
  const account_case cases[] = {
      {"all by notices", 100, 100, false, 0, false, 0, 100, 0, 0, 0},
      {"notices give more", 100, 150, false, 0, false, 0, 100, 0, 0, 0},
      {"part by notices", 100, 30, false, 0, false, 0, 30, 0, 0, 70},
      {"the rest by kernel drops", 100, 30, false, 0, true, 70, 30, 0, 70, 0},
      {"kernel drops give more", 100, 30, false, 0, true, 500, 30, 0, 70, 0},
      {"kernel drops alone", 100, 0, false, 0, true, 60, 0, 0, 60, 40},
      {"nothing missing", 0, 20, false, 0, true, 5, 0, 0, 0, 0},
      {"at the limits", UINT64_MAX, UINT64_MAX - 1, false, 0, true, UINT64_MAX, UINT64_MAX - 1, 0,
       1, 0},
      {"statistics alone", 100, 0, true, 60, false, 0, 0, 60, 0, 40},
      {"statistics after the notices", 100, 30, true, 50, false, 0, 30, 50, 0, 20},
      {"statistics give more", 100, 30, true, 500, false, 0, 30, 70, 0, 0},
      {"kernel drops after the statistics", 100, 30, true, 50, true, 40, 30, 50, 20, 0},
      {"statistics leave nothing for the kernel", 100, 30, true, 70, true, 40, 30, 70, 0, 0},
      {"statistics of 0 given", 100, 30, true, 0, true, 40, 30, 0, 40, 30},
      {"statistics, nothing missing", 0, 0, true, 9, false, 0, 0, 0, 0, 0},
      {"statistics at the limits", UINT64_MAX, 1, true, UINT64_MAX, true, UINT64_MAX, 1,
       UINT64_MAX - 1, 0, 0},
  };
  for (const account_case& c : cases) {
    check_tally t;
    t.missing = c.missing;
    t.dropped_reported = c.dropped_reported;
    loss_given given;
    given.has_daemon_drops = c.has_statistics;
    given.daemon_drops = c.statistics;
    given.has_kernel_drops = c.has_kernel;
    given.kernel_drops = c.kernel;
    sender_checked checked;
    checked.loss = &given;
    const loss_account a = account_for_loss(t, checked);
    EXPECT_EQ(c.by_notices, a.by_notices) << c.name;
    EXPECT_EQ(c.by_statistics, a.by_statistics) << c.name;
    EXPECT_EQ(c.by_kernel, a.by_kernel) << c.name;
    EXPECT_EQ(c.unaccounted, a.unaccounted) << c.name;
  }
}
}  // namespace

// A line counts only for what wrote it: a daemon's notice or repeat line
// beside the same line written by another program, by the run itself, by
// another host's daemon, or inside another line's message.
struct forged_case {
  // The logs differ in who wrote the line in question, so the rows are best read in groups: the
  // first of a group shows the line counting, and those after it show what makes it not count.
  const char* file;  // in fixtures/forged
  const char* host;  // -H, or nullptr
  const char* notices_of;
  // unaccounted is what the run's notices leave of missing: 4 missing with one notice of 4 leaves
  // 0, and the same line written by someone else leaves 4.
  uint64_t missing, drop_notices, dropped, other_notices, unaccounted;
  const char* result;
};

TEST(WhoWroteALine, Table) {
  const forged_case cases[] = {
      // Drop notices, classic.
      {"notice_rsyslog.log", nullptr, nullptr, 4, 1, 4, 0, 0, "loss"},
      {"notice_rsyslog_v8.log", nullptr, "77", 4, 1, 4, 0, 0, "loss"},
      {"notice_by_other_program.log", nullptr, nullptr, 4, 0, 0, 0, 4, "loss"},
      {"notice_by_the_run.log", nullptr, nullptr, 4, 0, 0, 0, 4, "loss"},
      {"notice_in_a_message.log", nullptr, nullptr, 4, 0, 0, 0, 4, "loss"},
      {"notice_of_another_host.log", nullptr, nullptr, 4, 0, 0, 1, 4, "loss"},
      {"notice_of_another_host.log", "vm", nullptr, 4, 0, 0, 0, 4, "loss"},
      {"notice_journald.log", nullptr, "load.service", 4, 1, 4, 0, 0, "loss"},
      {"notice_journald_by_other_program.log", nullptr, "load.service", 4, 0, 0, 0, 4, "loss"},
      {"notice_journald_by_rsyslog.log", nullptr, "load.service", 4, 0, 0, 0, 4, "loss"},
      // A count past any counter's: the most it holds, and a loss.
      {"notice_count_past_limit.log", nullptr, nullptr, 0, 1, UINT64_MAX, 0, 0, "loss"},
      // RFC 5424: the writer is the APP-NAME.
      {"notice_rfc5424.log", nullptr, nullptr, 4, 1, 4, 0, 0, "loss"},
      {"notice_rfc5424_by_other_program.log", nullptr, nullptr, 4, 0, 0, 0, 4, "loss"},
      {"notice_rfc5424_in_a_message.log", nullptr, nullptr, 4, 0, 0, 0, 4, "loss"},
      // The journal: journald's own entries are the driver's.
      {"notice_journal.log", nullptr, nullptr, 4, 1, 4, 0, 0, "loss"},
      {"notice_journal_by_other_program.log", nullptr, nullptr, 4, 0, 0, 0, 4, "loss"},
      {"notice_journal_by_the_run.log", nullptr, nullptr, 4, 0, 0, 0, 4, "loss"},
      {"notice_journal_of_another_host.log", nullptr, nullptr, 4, 0, 0, 1, 4, "loss"},
      // Repeat lines, each standing for the second copy of 6.
      {"repeat_rsyslog.log", nullptr, nullptr, 0, 0, 0, 0, 0, "ok"},
      {"repeat_rsyslog_in_a_message.log", nullptr, nullptr, 1, 0, 0, 0, 1, "loss"},
      {"repeat_bsd.log", nullptr, nullptr, 0, 0, 0, 0, 0, "ok"},
      {"repeat_bsd_of_another_host.log", nullptr, nullptr, 1, 0, 0, 0, 1, "loss"},
      {"repeat_bsd_by_other_program.log", nullptr, nullptr, 1, 0, 0, 0, 1, "loss"},
      {"repeat_bsd_by_the_run.log", nullptr, nullptr, 1, 0, 0, 0, 1, "loss"},
      {"repeat_syslog_ng.log", nullptr, nullptr, 0, 0, 0, 0, 0, "ok"},
      {"repeat_syslog_ng_of_another_host.log", nullptr, nullptr, 1, 0, 0, 0, 1, "loss"},
      {"repeat_syslog_ng_in_a_message.log", nullptr, nullptr, 1, 0, 0, 0, 1, "loss"},
      // Idents: the header's first, or RFC 5424's APP-NAME.
      {"ident_with_pid.log", nullptr, nullptr, 0, 0, 0, 0, 0, "ok"},
      {"ident_in_a_message.log", nullptr, nullptr, 1, 0, 0, 0, 1, "loss"},
      {"ident_rfc5424_app_name.log", nullptr, nullptr, 1, 0, 0, 0, 1, "loss"},
  };
  const std::string dir = std::string(FIXTURE_DIR) + "/forged/";
  for (const forged_case& c : cases) {
    const std::string row = std::string(c.file) + (c.host != nullptr ? " -H vm" : "") +
                            (c.notices_of != nullptr ? std::string(" -N ") + c.notices_of : "");
    check_settings settings;
    settings.tag = "load";
    settings.host = c.host;
    settings.max_identical = 1;
    const std::string report = dir + "report";
    settings.report = report.c_str();
    if (c.notices_of != nullptr)
      settings.loss.notices_of.emplace_back(c.notices_of);
    std::vector<burst_plan> plans(1);
    std::FILE* in = std::fopen(report.c_str(), "rb");
    ASSERT_NE(nullptr, in) << row;
    std::string error;
    ASSERT_TRUE(read_report(in, 1, plans[0], error)) << row << ": " << error;
    std::fclose(in);
    check_run run;
    start_check(run, settings, std::move(plans));
    in = std::fopen((dir + c.file).c_str(), "rb");
    ASSERT_NE(nullptr, in) << row;
    ASSERT_TRUE(read_log(in, run)) << row;
    std::fclose(in);
    finish_check(run);
    const check_tally& t = run.senders.front()->tally;
    EXPECT_EQ(c.missing, t.missing) << row;
    EXPECT_EQ(c.drop_notices, t.drop_notices) << row;
    EXPECT_EQ(c.dropped, t.dropped_reported) << row;
    EXPECT_EQ(c.other_notices, t.other_drop_notices) << row;
    EXPECT_EQ(c.unaccounted, account_for_loss(t, sender_checked{}).unaccounted) << row;
    EXPECT_STREQ(c.result, check_result(t)) << row;
  }
}

// Checks log against a run of one burst of ten messages, as the command
// line would with settings (its -t, -H, -N).
void check_ten(const std::string& log, const check_settings& settings, run_result& r) {
  // The plan expects 1 to 10, each once. A log with the first six therefore has 4 missing, 7 to
  // 10, which only the plan can tell, as no later number arrives.
  std::FILE* report = file_with("10 messages sent in burst, total 10 messages sent\n");
  std::string error;
  ASSERT_TRUE(read_report(report, 0, r.plan, error)) << error;
  std::fclose(report);
  tally_start(r.tally, &r.plan, 1);
  std::FILE* in = file_with(log);
  ASSERT_TRUE(scan_stream(in, settings, r.tally, r.lines));
  std::fclose(in);
  tally_finish(r.tally);
}

// Past max_notice_subjects senders, a notice is settled neither way: the
// run's loss is then not known to be explained, and never explained by it.
TEST(Check, ANoticeBookFullSettlesNoMore) {
  std::string log;
  for (int n = 1; n <= 6; ++n)
    log += "Dec 22 10:00:00 vm load[77]: test message " + std::to_string(n) + "\n";
  for (size_t k = 0; k < max_notice_subjects + 10; ++k) {
    log += "Dec 22 10:00:01 vm systemd-journald[1]: Suppressed 1 messages from u" +
           std::to_string(k) + ".service\n";
  }
  log +=
      "Dec 22 10:00:02 vm rsyslogd: imuxsock[pid: 77, name: /x]: 4 messages lost due to "
      "rate-limiting\n";
  run_result r;
  check_settings settings;
  settings.tag = "load";
  check_ten(log, settings, r);
  EXPECT_EQ(4u, r.tally.missing);
  EXPECT_EQ(0u, r.tally.drop_notices);
  EXPECT_EQ(max_notice_subjects, r.tally.other_drop_notices);
  EXPECT_EQ(11u, r.tally.full_notices);
  EXPECT_EQ(14u, r.tally.full_dropped);
  const loss_account a = account_for_loss(r.tally, sender_checked{});
  EXPECT_TRUE(a.unknown);
  EXPECT_EQ(4u, a.unaccounted);
  const std::string summary = format_summary(r.tally, r.lines, settings_of("load", nullptr, 0));
  EXPECT_NE(std::string::npos,
            summary.find("\ndrop notices not settled: 11 (messages they give as dropped: 14): "
                         "they came once the notice book was full, with 1024 senders\n"))
      << summary;
  EXPECT_NE(std::string::npos,
            summary.find("\nmissing 4, accounted for by daemon notices: 0, not accounted for: "
                         "unknown (at most 4: drop notices not settled)\n"))
      << summary;
  EXPECT_NE(std::string::npos, summary.find("\nresult: loss\n")) << summary;
  EXPECT_NE(std::string::npos,
            format_json(r.tally, r.lines, sender_checked{})
                .find("\"unsettled_notices\":11,\"unsettled_dropped\":14,\"notice_book_full\":"
                      "true,\"dropped_at\":{\"journald_rate_limit\":0,\"journald_forwarding\":0,"
                      "\"syslog_daemon\":0},\"accounted_by_notices\":0,\"accounted_by_statistics\":"
                      "null,\"accounted_by_kernel\":null,"
                      "\"unaccounted\":null,"));
}

// A notice of a host, when nothing of the run tells its host: whose it is
// is unknown, and with -H it is the run's.
TEST(Check, ANoticeOfAHostWhenTheRunNamesNone) {
  const std::string log =
      "Dec 22 10:00:01 vm rsyslogd-2177: imuxsock lost 10 messages due to rate-limiting\n";
  for (const char* host : {static_cast<const char*>(nullptr), "vm"}) {
    run_result r;
    check_settings settings;
    settings.tag = "load";
    settings.host = host;
    check_ten(log, settings, r);
    const std::string row = host == nullptr ? "no -H" : "-H vm";
    EXPECT_EQ(10u, r.tally.missing) << row;
    EXPECT_EQ(host == nullptr ? 0u : 1u, r.tally.drop_notices) << row;
    EXPECT_EQ(host == nullptr ? 1u : 0u, r.tally.hostless_notices) << row;
    EXPECT_EQ(host == nullptr, account_for_loss(r.tally, sender_checked{}).unknown) << row;
  }
}

// journald forwarding to rsyslog: the run's loss in rsyslog's file put
// down to where it happened, from the journal's notices read beside it --
// six not forwarded -- the journal's own copies of the messages not
// counted. journald forwards before its rate limit drops: its notice of
// three, the journal's loss, is none of rsyslog's.
TEST(Check, AChainsLossByPlace) {
  std::string file;
  for (int n = 1; n <= 4; ++n)
    file += "Dec 22 10:00:00 vm load[77]: test message " + std::to_string(n) + "\n";
  std::string journal;
  for (int n = 1; n <= 7; ++n) {
    journal += "{\"MESSAGE\":\"test message " + std::to_string(n) +
               "\",\"SYSLOG_IDENTIFIER\":\"load\",\"_PID\":\"77\",\"_SYSTEMD_UNIT\":\"load."
               "service\",\"_HOSTNAME\":\"vm\",\"_TRANSPORT\":\"syslog\"}\n";
  }
  journal +=
      "{\"MESSAGE\":\"Suppressed 3 messages from load.service\",\"SYSLOG_IDENTIFIER\":\"systemd-"
      "journald\",\"_HOSTNAME\":\"vm\",\"_TRANSPORT\":\"driver\"}\n"
      "{\"MESSAGE\":\"Forwarding to syslog missed 6 messages.\",\"SYSLOG_IDENTIFIER\":\"systemd-"
      "journald\",\"_HOSTNAME\":\"vm\",\"_TRANSPORT\":\"driver\"}\n";
  check_settings settings;
  settings.tag = "load";
  settings.report = "report.txt";
  std::vector<burst_plan> plans(1);
  std::FILE* report = file_with("10 messages sent in burst, total 10 messages sent\n");
  std::string error;
  ASSERT_TRUE(read_report(report, 0, plans[0], error)) << error;
  std::fclose(report);
  check_run run;
  start_check(run, settings, std::move(plans));
  std::FILE* in = file_with(file);
  ASSERT_TRUE(read_log(in, run));
  std::fclose(in);
  in = file_with(journal);
  ASSERT_TRUE(read_notices(in, run));
  std::fclose(in);
  finish_check(run);
  const check_tally& t = run.senders.front()->tally;
  EXPECT_EQ(4u, run.counts.lines);
  EXPECT_EQ(4u, t.received);
  EXPECT_EQ(6u, t.missing);
  EXPECT_EQ(1u, t.drop_notices);
  EXPECT_EQ(0u, t.dropped_at[static_cast<int>(notice_place::journald_rate_limit)]);
  EXPECT_EQ(6u, t.dropped_at[static_cast<int>(notice_place::journald_forwarding)]);
  const std::string summary = run_summary(run);
  EXPECT_NE(std::string::npos,
            summary.find("\ndropped by place: at journald's rate limit 0, on journald's way to the "
                         "syslog daemon 6, at the syslog daemon 0\nmissing 6, accounted for by "
                         "daemon notices: 6, not accounted for: 0\n"))
      << summary;

  // The journal read for its own loss: its rate limit's three, and none of
  // what it could not forward, which it holds.
  std::vector<burst_plan> again(1);
  report = file_with("10 messages sent in burst, total 10 messages sent\n");
  ASSERT_TRUE(read_report(report, 0, again[0], error)) << error;
  std::fclose(report);
  check_run journal_run;
  start_check(journal_run, settings, std::move(again));
  in = file_with(journal);
  ASSERT_TRUE(read_log(in, journal_run));
  std::fclose(in);
  finish_check(journal_run);
  const check_tally& j = journal_run.senders.front()->tally;
  EXPECT_EQ(3u, j.missing);
  EXPECT_EQ(3u, j.dropped_at[static_cast<int>(notice_place::journald_rate_limit)]);
  EXPECT_EQ(0u, j.dropped_at[static_cast<int>(notice_place::journald_forwarding)]);
  EXPECT_EQ(0u, account_for_loss(j, sender_checked{}).unaccounted);
}

// rsyslog's impstats: what a discard counter grew by during the log counts
// as a notice of those drops, the first line of a counter being where it
// stood; a queue's discards name nobody, and the lines count only as the
// daemon's own, of the run's host.
struct stats_case {
  const char* name;
  // Each row's lines come after the run's first six messages, so 4 are missing whatever the
  // statistics say.
  std::string lines;  // after the first six messages of ten
  uint64_t drop_notices, dropped, other_notices;
};

TEST(Check, DaemonStatisticsCountTheirDiscards) {
  const std::string queue = "Dec 22 10:00:01 vm rsyslogd-pstats: main Q: origin=core.queue size=5 ";
  const std::string before =
      queue + "enqueued=6 full=0 discarded.full=7 discarded.nf=0 maxqsize=5 \n";
  const std::string after =
      queue + "enqueued=99 full=1 discarded.full=10 discarded.nf=1 maxqsize=5 \n";
  const stats_case cases[] = {
      {"a queue's discards grew by 4", before + after, 1, 4, 0},
      {"the first line alone: where it stood", after, 0, 0, 0},
      {"a restart: the total again", after + before, 1, 7, 0},
      {"two queues apart",
       before + after +
           "Dec 22 10:00:01 vm rsyslogd-pstats: action-1 queue: origin=core.queue size=0 "
           "enqueued=9 full=0 discarded.full=5 discarded.nf=0 maxqsize=5 \n",
       1, 4, 0},
      {"an input's rate limit, named",
       "Dec 22 10:00:01 vm rsyslogd-pstats: imudp(*:514): origin=imudp submitted=9 "
       "ratelimit.discarded=1 \nDec 22 10:00:02 vm rsyslogd-pstats: imudp(*:514): origin=imudp "
       "submitted=99 ratelimit.discarded=3 \n",
       1, 2, 0},
      {"written by another program",
       "Dec 22 10:00:01 vm evil: " + before.substr(19) +
           "Dec 22 10:00:01 vm evil: " + after.substr(19),
       0, 0, 0},
      {"of another host",
       std::string("Dec 22 10:00:01 web ") + before.substr(19) + "Dec 22 10:00:01 web " +
           after.substr(19),
       0, 0, 1},
  };
  for (const stats_case& c : cases) {
    std::string log;
    for (int n = 1; n <= 6; ++n)
      log += "Dec 22 10:00:00 vm load: test message " + std::to_string(n) + "\n";
    log += c.lines;
    run_result r;
    check_settings settings;
    settings.tag = "load";
    settings.loss.notices_of.emplace_back("imudp");
    check_ten(log, settings, r);
    EXPECT_EQ(4u, r.tally.missing) << c.name;
    EXPECT_EQ(c.drop_notices, r.tally.drop_notices) << c.name;
    EXPECT_EQ(c.dropped, r.tally.dropped_reported) << c.name;
    EXPECT_EQ(c.other_notices, r.tally.other_drop_notices) << c.name;
  }
}
