// Whose a daemon's drop notice or statistics line is, over whole logs in
// every form the checker reads: a line counts only when the daemon wrote
// it, on the run's host; the notice book and the table of counters stay
// sound past their bounds; and rsyslog's last rate-limit window, whose
// count it never writes, is said to be so.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "check/count/report_reading.h"
#include "check/engine.h"
#include "scan_one.h"
#include "temp_file.h"

namespace {

// The forms of a log line the checker reads, each writing a line of host's
// daemon under ident with text as its message.
enum class form { classic, rfc3339, rsyslog_5424, syslog_ng_5424, octet_counted, journal, busybox };

struct form_name {
  form f;
  const char* name;
};

const form_name forms[] = {
    {form::classic, "classic"},
    {form::rfc3339, "RFC 3339"},
    {form::rsyslog_5424, "rsyslog's RFC 5424"},
    {form::syslog_ng_5424, "syslog-ng's RFC 5424"},
    {form::octet_counted, "octet-counted"},
    {form::journal, "journal JSON"},
    {form::busybox, "busybox"},
};

// The time each form writes for second s of the run (0 to 9).
std::string time_in(form f, int s) {
  const std::string sec = "0" + std::to_string(s);
  switch (f) {
    case form::classic:
    case form::busybox:
      return "Dec 22 10:00:" + sec;
    case form::rfc3339:
    case form::rsyslog_5424:
    case form::octet_counted:
      return "2026-12-22T10:00:" + sec + ".000001+00:00";
    case form::syslog_ng_5424:
      return "2026-12-22T10:00:" + sec + "+00:00";
    case form::journal:
      break;
  }
  // 2026-12-22T10:00:0s UTC in microseconds.
  return std::to_string(1797933600LL + s) + "000000";
}

// A line of form, written at second s on host under ident (a journal
// entry's transport given, "" for none), its message text.
std::string line_in(form f, int s, const std::string& host, const std::string& ident,
                    const std::string& text, const std::string& transport = "syslog") {
  const std::string t = time_in(f, s);
  switch (f) {
    case form::classic:
    case form::rfc3339:
      return t + " " + host + " " + ident + ": " + text + "\n";
    case form::busybox:
      return t + " " + host + " syslog.info " + ident + ": " + text + "\n";
    case form::rsyslog_5424:
      return "<46>1 " + t + " " + host + " " + ident + " - - - " + text + "\n";
    case form::syslog_ng_5424:
      return "<46>1 " + t + " " + host + " " + ident + " - - [meta sequenceId=\"1\"] " + text +
             "\n";
    case form::octet_counted: {
      const std::string frame = "<46>1 " + t + " " + host + " " + ident + " - - - " + text;
      return std::to_string(frame.size()) + " " + frame + "\n";
    }
    case form::journal:
      break;
  }
  return "{\"__REALTIME_TIMESTAMP\":\"" + t + "\",\"MESSAGE\":\"" + text +
         "\",\"SYSLOG_IDENTIFIER\":\"" + ident + "\",\"_HOSTNAME\":\"" + host + "\"" +
         (transport.empty() ? "" : ",\"_TRANSPORT\":\"" + transport + "\"") + "}\n";
}

// The run's first six messages of ten, on vm.
std::string six_of_ten(form f) {
  std::string log;
  for (int n = 1; n <= 6; ++n)
    log += line_in(f, 0, "vm", "load", "test message " + std::to_string(n));
  return log;
}

struct checked {
  check_tally tally;
  burst_plan plan;
  uint64_t lines = 0;
};

// Checks log against a run of one burst of ten messages, -t tag (nullptr:
// none) and -H host (nullptr: none).
void check_log(const std::string& log, const char* tag, const char* host, checked& r) {
  std::FILE* report = file_with("10 messages sent in burst, total 10 messages sent\n");
  std::string error;
  ASSERT_TRUE(read_report(report, 0, r.plan, error)) << error;
  std::fclose(report);
  tally_start(r.tally, &r.plan, 1);
  check_settings settings;
  settings.tag = tag;
  settings.host = host;
  std::FILE* in = file_with(log);
  ASSERT_TRUE(scan_stream(in, settings, r.tally, r.lines));
  std::fclose(in);
  tally_finish(r.tally);
}

std::string summary_of(const checked& r) {
  sender_checked checked;
  checked.tag = "load";
  return format_summary(r.tally, r.lines, checked);
}

const std::string stats_before =
    "main Q: origin=core.queue size=5 enqueued=6 full=0 discarded.full=7 discarded.nf=0 ";
const std::string stats_after =
    "main Q: origin=core.queue size=5 enqueued=99 full=1 discarded.full=10 discarded.nf=1 ";

struct writer_case {
  const char* name;
  // The two statistics lines, or the notice, of form f.
  std::string (*lines)(form f);
  uint64_t drop_notices, dropped, other_notices;
};

// impstats' two readings of the main queue: its discards grew by 4.
std::string stats_by_rsyslog(form f) {
  return line_in(f, 1, "vm", "rsyslogd-pstats", stats_before) +
         line_in(f, 2, "vm", "rsyslogd-pstats", stats_after);
}
// The same text in another program's message, after its own ident.
std::string stats_in_a_message(form f) {
  return line_in(f, 1, "vm", "evil", "rsyslogd-pstats: " + stats_before) +
         line_in(f, 2, "vm", "evil", "rsyslogd-pstats: " + stats_after);
}
// The same text after a word of another program's message.
std::string stats_after_a_word(form f) {
  return line_in(f, 1, "vm", "evil", "x rsyslogd-pstats: " + stats_before) +
         line_in(f, 2, "vm", "evil", "x rsyslogd-pstats: " + stats_after);
}
// Written by another program that calls itself impstats' ident too, but
// whose form tells it apart: for the journal, a unit's standard output.
std::string stats_as_a_units_output(form f) {
  if (f != form::journal)
    return stats_in_a_message(f);
  return line_in(f, 1, "vm", "rsyslogd-pstats", stats_before, "stdout") +
         line_in(f, 2, "vm", "rsyslogd-pstats", stats_after, "stdout");
}
// impstats of another host's daemon.
std::string stats_of_another_host(form f) {
  return line_in(f, 1, "web", "rsyslogd-pstats", stats_before) +
         line_in(f, 2, "web", "rsyslogd-pstats", stats_after);
}

TEST(WhoWroteAStatisticsLine, EveryForm) {
  const writer_case cases[] = {
      {"impstats' own", stats_by_rsyslog, 1, 4, 0},
      {"in another program's message", stats_in_a_message, 0, 0, 0},
      {"after a word of another program's message", stats_after_a_word, 0, 0, 0},
      {"another program's under impstats' ident", stats_as_a_units_output, 0, 0, 0},
      {"of another host", stats_of_another_host, 0, 0, 1},
  };
  for (const form_name& fn : forms) {
    for (const writer_case& c : cases) {
      for (const char* tag : {"load", static_cast<const char*>(nullptr)}) {
        const std::string row =
            std::string(fn.name) + ", " + c.name + (tag == nullptr ? ", no -t" : ", -t load");
        checked r;
        check_log(six_of_ten(fn.f) + c.lines(fn.f), tag, nullptr, r);
        EXPECT_EQ(4u, r.tally.missing) << row;
        EXPECT_EQ(c.drop_notices, r.tally.drop_notices) << row;
        EXPECT_EQ(c.dropped, r.tally.dropped_reported) << row;
        EXPECT_EQ(c.other_notices, r.tally.other_drop_notices) << row;
        EXPECT_EQ(c.dropped == 0 ? 4u : 0u, account_for_loss(r.tally, sender_checked{}).unaccounted)
            << row;
      }
    }
  }
}

const std::string lost_4 = "imuxsock[pid: 77, name: /x]: 4 messages lost due to rate-limiting";

const std::string lost_4_of_anyone = "imuxsock lost 4 messages due to rate-limiting";

// A notice, without -t as with it, counts only from the run's host: the -H
// host, or the host of the run's first message. Without -t one naming a
// pid is the run's from that host alone; with -t one naming nobody.
TEST(WhoWroteANotice, OnlyTheRunsHostWithoutAnIdent) {
  struct host_case {
    const char* notice_host;
    const char* tag;
    const char* host;
    uint64_t drop_notices, other_notices;
  };
  const host_case cases[] = {
      {"vm", nullptr, nullptr, 1, 0}, {"web", nullptr, nullptr, 0, 1},
      {"vm", "load", nullptr, 1, 0},  {"web", "load", nullptr, 0, 1},
      {"vm", nullptr, "vm", 1, 0},    {"web", nullptr, "vm", 0, 0},
  };
  for (const form_name& fn : forms) {
    for (const host_case& c : cases) {
      const std::string row = std::string(fn.name) + ", a notice of " + c.notice_host +
                              (c.tag == nullptr ? ", no -t" : ", -t load") +
                              (c.host == nullptr ? "" : ", -H vm");
      const std::string& notice = c.tag == nullptr ? lost_4 : lost_4_of_anyone;
      checked r;
      check_log(six_of_ten(fn.f) + line_in(fn.f, 1, c.notice_host, "rsyslogd", notice), c.tag,
                c.host, r);
      EXPECT_EQ(4u, r.tally.missing) << row;
      EXPECT_EQ(c.drop_notices, r.tally.drop_notices) << row;
      EXPECT_EQ(c.drop_notices * 4, r.tally.dropped_reported) << row;
      EXPECT_EQ(c.other_notices, r.tally.other_drop_notices) << row;
    }
  }
  // With nothing of the run arrived, a host's notice is no one's known.
  checked r;
  check_log(line_in(form::classic, 1, "web", "rsyslogd", lost_4), nullptr, nullptr, r);
  EXPECT_EQ(0u, r.tally.drop_notices);
  EXPECT_EQ(1u, r.tally.hostless_notices);
  EXPECT_TRUE(account_for_loss(r.tally, sender_checked{}).unknown);
}

// Busy neighbours after the run's own notice: each plainly another's, by a
// pid or unit not the run's, settled at once; the run's later notices still
// find their place, and the run's loss stays accounted for.
TEST(NoticeBook, PlainNeighboursDoNotFillIt) {
  const size_t neighbours = max_notice_subjects + 76;
  struct neighbour_case {
    const char* name;
    form f;
    // The run's first notice, a neighbour's (k), the run's last.
    std::string (*first)(form f);
    std::string (*neighbour)(form f, size_t k);
    std::string (*last)(form f);
  };
  const neighbour_case cases[] = {
      {"imuxsock's pids, classic", form::classic,
       [](form f) {
         return line_in(f, 1, "vm", "rsyslogd",
                        "imuxsock[pid: 77, name: /x] from <vm:load>: begin to drop messages due to "
                        "rate-limiting");
       },
       [](form f, size_t k) {
         return line_in(f, 2, "vm", "rsyslogd",
                        "imuxsock[pid: " + std::to_string(1000 + k) +
                            ", name: /y]: 1 messages lost due to rate-limiting");
       },
       [](form f) { return line_in(f, 3, "vm", "rsyslogd", lost_4); }},
      {"imuxsock's pids, RFC 5424", form::rsyslog_5424,
       [](form f) {
         return line_in(f, 1, "vm", "rsyslogd",
                        "imuxsock[pid: 77, name: /x] from <vm:load>: begin to drop messages due to "
                        "rate-limiting");
       },
       [](form f, size_t k) {
         return line_in(f, 2, "vm", "rsyslogd",
                        "imuxsock begins to drop messages from pid " + std::to_string(1000 + k) +
                            " due to rate-limiting");
       },
       [](form f) { return line_in(f, 3, "vm", "rsyslogd", lost_4); }},
      {"journald's units", form::journal,
       [](form f) { return std::string(line_in(f, 1, "vm", "x", "nothing")); },
       [](form f, size_t k) {
         return line_in(f, 2, "vm", "systemd-journald",
                        "Suppressed 1 messages from u" + std::to_string(k) + ".service", "driver");
       },
       [](form f) {
         return line_in(f, 3, "vm", "systemd-journald", "Suppressed 4 messages from load.service",
                        "driver");
       }},
  };
  for (const neighbour_case& c : cases) {
    std::string log;
    for (int n = 1; n <= 6; ++n) {
      // The journal's entries carry the run's unit.
      std::string line = line_in(c.f, 0, "vm", "load", "test message " + std::to_string(n));
      if (c.f == form::journal)
        line.insert(line.size() - 2, ",\"_SYSTEMD_UNIT\":\"load.service\"");
      log += line;
    }
    log += c.first(c.f);
    for (size_t k = 0; k < neighbours; ++k)
      log += c.neighbour(c.f, k);
    log += c.last(c.f);
    checked r;
    check_log(log, "load", nullptr, r);
    EXPECT_EQ(4u, r.tally.missing) << c.name;
    EXPECT_EQ(4u, r.tally.dropped_reported) << c.name;
    EXPECT_EQ(neighbours, r.tally.other_drop_notices) << c.name;
    EXPECT_EQ(0u, r.tally.full_notices) << c.name;
    const loss_account a = account_for_loss(r.tally, sender_checked{});
    EXPECT_FALSE(a.unknown) << c.name;
    EXPECT_EQ(0u, a.unaccounted) << c.name;
  }
}

// Neighbours kept before the run was known give way, once it is, to a
// notice of the run's when the book is full.
TEST(NoticeBook, KeptNeighboursGiveWayToTheRun) {
  std::string log = six_of_ten(form::classic);
  for (size_t k = 0; k < max_notice_subjects + 5; ++k) {
    log += line_in(form::classic, 1, "vm", "rsyslogd",
                   "imuxsock[pid: " + std::to_string(1000 + k) +
                       ", name: /y]: 1 messages lost due to rate-limiting");
  }
  log += line_in(form::classic, 2, "vm", "rsyslogd",
                 "imuxsock[pid: 77, name: /x] from <vm:load>: begin to drop messages due to "
                 "rate-limiting");
  log += line_in(form::classic, 3, "vm", "rsyslogd", lost_4);
  checked r;
  check_log(log, "load", nullptr, r);
  EXPECT_EQ(4u, r.tally.dropped_reported);
  // The five past the bound came before anyone was known to be another.
  EXPECT_EQ(5u, r.tally.full_notices);
  EXPECT_EQ(max_notice_subjects, r.tally.other_drop_notices);
  EXPECT_FALSE(account_for_loss(r.tally, sender_checked{}).unknown);
}

// A reading of counter name on host (impstats' main queue form) with
// discarded.full at total.
std::string queue_reading(const std::string& host, const std::string& name, int total) {
  return line_in(form::classic, 1, host, "rsyslogd-pstats",
                 name + ": origin=core.queue size=0 discarded.full=" + std::to_string(total) +
                     " discarded.nf=0 ");
}

// A counter first seen once the table is full never counts its running
// total: one that may be the run's is left out, and the summary says so;
// one plainly another host's gives way to the run's.
TEST(DaemonStatistics, PastTheTableOfCounters) {
  struct table_case {
    const char* name;
    const char* filler_host;
    uint64_t drop_notices, dropped, left_out;
    bool unknown;
  };
  const table_case cases[] = {
      {"the run's host's counters fill it", "vm", 0, 0, 2, true},
      {"a collector's other hosts fill it", "web", 1, 3, 0, false},
  };
  for (const table_case& c : cases) {
    std::string log = six_of_ten(form::classic);
    for (size_t k = 0; k < max_counters; ++k)
      log += queue_reading(c.filler_host, "action-" + std::to_string(k) + " queue", 5);
    log += queue_reading("vm", "main Q", 7) + queue_reading("vm", "main Q", 10);
    checked r;
    check_log(log, "load", nullptr, r);
    EXPECT_EQ(c.drop_notices, r.tally.drop_notices) << c.name;
    EXPECT_EQ(c.dropped, r.tally.dropped_reported) << c.name;
    EXPECT_EQ(c.left_out, r.tally.counters_left_out) << c.name;
    const loss_account a = account_for_loss(r.tally, sender_checked{});
    EXPECT_EQ(c.unknown, a.unknown) << c.name;
    EXPECT_EQ(4u - c.dropped, a.unaccounted) << c.name;
    const std::string summary = summary_of(r);
    EXPECT_EQ(c.unknown,
              summary.find("\ndaemon statistics not read: 2 lines: their counters came "
                           "once 1024 were followed, and what they count is unknown\n") !=
                  std::string::npos)
        << c.name << "\n"
        << summary;
    EXPECT_EQ(c.unknown,
              summary.find(", not accounted for: unknown (at most 4: daemon statistics not "
                           "read)\n") != std::string::npos)
        << c.name << "\n"
        << summary;
  }
}

// rsyslog's last rate-limit window of the run: it began dropping, and the
// count never came. The summary says when and from whom, that the size is
// unknown, and where a count may be had; never ok.
TEST(RateLimitWindow, TheLastOneNeverGetsItsCount) {
  const std::string begin_77 =
      "imuxsock[pid: 77, name: /x] from <vm:load>: begin to drop messages due to rate-limiting";
  struct window_case {
    const char* name;
    std::string notices;  // after the run's six messages, in form f
    bool open;
  };
  for (const form_name& fn : forms) {
    const form f = fn.f;
    const window_case cases[] = {
        {"begun, never counted", line_in(f, 3, "vm", "rsyslogd", begin_77), true},
        {"begun and counted",
         line_in(f, 3, "vm", "rsyslogd", begin_77) + line_in(f, 5, "vm", "rsyslogd", lost_4),
         false},
        {"counted, then begun again",
         line_in(f, 1, "vm", "rsyslogd", begin_77) +
             line_in(f, 2, "vm", "rsyslogd",
                     "imuxsock[pid: 77, name: /x]: 2 messages lost due to rate-limiting") +
             line_in(f, 3, "vm", "rsyslogd", begin_77),
         true},
        {"another ident's window",
         line_in(f, 3, "vm", "rsyslogd",
                 "imuxsock[pid: 99, name: /y] from <vm:other>: begin to drop messages due to "
                 "rate-limiting"),
         false},
        {"another host's window", line_in(f, 3, "web", "rsyslogd", begin_77), false},
        {"in another program's message", line_in(f, 3, "vm", "evil", "rsyslogd: " + begin_77),
         false},
    };
    for (const window_case& c : cases) {
      const std::string row = std::string(fn.name) + ", " + c.name;
      checked r;
      check_log(six_of_ten(f) + c.notices, "load", nullptr, r);
      EXPECT_EQ(c.open ? 1u : 0u, r.tally.open_windows) << row;
      const std::string summary = summary_of(r);
      EXPECT_NE(std::string::npos, summary.find("\nresult: loss\n")) << row;
      const std::string time = f == form::journal ? "2026-12-22T10:00:03.000000Z" : time_in(f, 3);
      const std::string line =
          "\nrsyslog's rate limit began dropping the run's messages from pid 77 on vm at " + time +
          " and never wrote how many: it writes a window's count only with the same process's "
          "next message after the window, which a finished run never sends and a new process "
          "cannot bring\nto count it: impstats' ratelimit.discarded of imuxsock";
      EXPECT_EQ(c.open, summary.find(line) != std::string::npos) << row << "\n" << summary;
      const uint64_t counted = r.tally.dropped_reported;
      const std::string loss =
          "\nmissing 4, accounted for by daemon notices: " + std::to_string(counted) +
          ", not accounted for: " + std::to_string(4 - counted) +
          (c.open ? ", put down to rsyslog's rate limit, size unknown\n" : "\n");
      EXPECT_NE(std::string::npos, summary.find(loss)) << row << "\n" << summary;
    }
  }
}

// An input's window (imjournal's) is closed by anyone's next message
// through it: the summary says so. The older wording names the pid alone.
TEST(RateLimitWindow, AnInputsAndTheOlderWording) {
  checked r;
  check_log(six_of_ten(form::classic) +
                line_in(form::classic, 3, "vm", "rsyslogd",
                        "imjournal from <vm:load>: begin to drop messages due to rate-limiting"),
            "load", nullptr, r);
  const std::string summary = summary_of(r);
  EXPECT_NE(std::string::npos,
            summary.find("\nrsyslog's rate limit began dropping the run's messages of its input "
                         "imjournal on vm at Dec 22 10:00:03 and never wrote how many: it writes a "
                         "window's count only with the same input's next message after the "
                         "window\nto count it: log anything through imjournal once the window is "
                         "over (a flush run does), then check the log again\n"))
      << summary;

  // The older wording: the run's pid known from its own lines' headers.
  std::string log;
  for (int n = 1; n <= 6; ++n)
    log += line_in(form::classic, 0, "vm", "load[77]", "test message " + std::to_string(n));
  log += line_in(form::classic, 3, "vm", "rsyslogd-2177",
                 "imuxsock begins to drop messages from pid 77 due to rate-limiting");
  checked old;
  check_log(log, "load", nullptr, old);
  EXPECT_EQ(1u, old.tally.open_windows);
  EXPECT_EQ("77", old.tally.open_window_name);
  EXPECT_EQ("Dec 22 10:00:03", old.tally.open_window_time);
}

}  // namespace
