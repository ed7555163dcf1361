// A line read once into its record: what the record says of each form the
// checker reads, and several senders' matchers asking one record, each
// getting what it gets from the line alone.
#include "check/line/line_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/line/line_matcher.h"

namespace {

const char* subject_name_of(notice_subject s) {
  switch (s) {
    case notice_subject::none:
      return "none";
    case notice_subject::pid:
      return "pid";
    case notice_subject::unit:
      return "unit";
    case notice_subject::source:
      break;
  }
  return "source";
}

const char* place_name(notice_place p) {
  switch (p) {
    case notice_place::syslog_daemon:
      return "daemon";
    case notice_place::journald_rate_limit:
      return "journald";
    case notice_place::journald_forwarding:
      break;
  }
  return "forwarding";
}

// What a record says, every field that count/ asks, in one text so that a
// row's difference shows in full: the kind and number, copies and
// dropped; the ident, pid, host (the fields'), header host and time text;
// for a notice whom it names, where the loss was and whether it began a
// window or is a running total; a journal entry's time.
std::string shown(line_record& r) {
  const parsed_line& p = record_parsed(r);
  const bool message = p.kind == line_kind::message || p.kind == line_kind::repeat ||
                       p.kind == line_kind::bad_repeat;
  std::string s = std::string(line_kind_name(p.kind)) +
                  (message ? " " + std::to_string(p.number) : std::string()) + " x" +
                  std::to_string(p.copies);
  if (p.kind == line_kind::drop_notice) {
    s += " dropped " + std::to_string(p.dropped) + " of " + subject_name_of(p.subject) + " '" +
         std::string(p.subject_name) + "' at " + place_name(p.place);
    if (!p.dropped_ident.empty())
      s += " began for '" + std::string(p.dropped_ident) + "'";
    if (p.begins)
      s += " begins";
    if (p.cumulative)
      s += " total of '" + std::string(p.counter) + "'";
  } else {
    s += " ident '" + std::string(record_ident(r)) + "' pid '" + std::string(r.pid) + "'";
    if (r.no_ident)
      s += " no ident";
  }
  s += " host '" + std::string(p.host) + "' header host '" + std::string(record_header_host(r)) +
       "' time '" + std::string(record_time_text(r)) + "'";
  if (!p.realtime.empty())
    s += " realtime " + std::string(p.realtime);
  return s;
}

struct record_case {
  const char* name;
  const char* line;
  const char* record;
};

TEST(LineRecord, EachForm) {
  const record_case cases[] = {
      {"classic", "Dec 22 02:29:50 vm load: test message 1",
       "message 1 x1 ident 'load' pid '' host '' header host 'vm' time 'Dec 22 02:29:50'"},
      {"classic with a pid", "Dec 22 02:40:01 vm load[4242]: test message 5",
       "message 5 x1 ident 'load' pid '4242' host '' header host 'vm' time 'Dec 22 02:40:01'"},
      {"RFC 3339", "2026-12-22T02:29:50.419762+00:00 vm load: test message 22",
       "message 22 x1 ident 'load' pid '' host '' header host 'vm' time "
       "'2026-12-22T02:29:50.419762+00:00'"},
      {"RFC 5424", "<134>1 2026-12-22T02:35:39+00:00 vm load 4242 - - test message -3",
       "message -3 x1 ident 'load' pid '4242' host 'vm' header host 'vm' time "
       "'2026-12-22T02:35:39+00:00'"},
      {"RFC 5424 octet-counted", "61 <134>1 2026-12-22T02:35:39Z vm load - - - test message 6",
       "message 6 x1 ident 'load' pid '' host 'vm' header host 'vm' time '2026-12-22T02:35:39Z'"},
      // busybox syslogd without a host: the word after the time is the ident.
      {"busybox", "<13>Dec 22 02:29:50 load: test message 3",
       "message 3 x1 ident 'load' pid '' host '' header host '' time 'Dec 22 02:29:50'"},
      {"journalctl -o cat", "test message 7",
       "message 7 x1 ident '' pid '' no ident host '' header host '' time ''"},
      {"journal JSON",
       "{\"__REALTIME_TIMESTAMP\":\"1766370939131566\",\"_HOSTNAME\":\"vm\","
       "\"SYSLOG_IDENTIFIER\":\"load\",\"_PID\":\"4242\",\"MESSAGE\":\"test message 10\"}",
       "message 10 x1 ident 'load' pid '4242' host 'vm' header host '' time '' realtime "
       "1766370939131566"},
      {"rsyslog repeat", "Dec 22 02:30:02 vm load: message repeated 2 times: [ test message 3]",
       "repeat 3 x2 ident 'load' pid '' host '' header host 'vm' time 'Dec 22 02:30:02'"},
      {"syslog-ng repeat",
       "Dec 22 02:35:47 vm load[5962]: Last message 'test message 4' repeated 3 times, "
       "suppressed by syslog-ng on vm",
       "repeat 4 x3 ident 'load' pid '5962' host '' header host 'vm' time 'Dec 22 02:35:47'"},
      {"repeat past a daemon's count", "a: message repeated 2147483648 times: [ test message 9]",
       "bad_repeat 9 x0 ident 'a' pid '' host '' header host '' time ''"},
      {"BSD repeat", "Dec 22 02:35:39 vm last message repeated 3 times",
       "repeat_previous x3 ident '' pid '' host '' header host 'vm' time 'Dec 22 02:35:39'"},
      {"rsyslog notice of a pid",
       "Dec 22 02:35:44 vm rsyslogd-2177: imuxsock lost 812 messages from pid 99 due to "
       "rate-limiting",
       "drop_notice x0 dropped 812 of pid '99' at daemon host 'vm' header host 'vm' time "
       "'Dec 22 02:35:44'"},
      {"rsyslog notice that a window began",
       "Jul 31 04:53:19 vm rsyslogd[3336]: imjournal from <vm:load[77]>: begin to drop messages "
       "due to rate-limiting",
       "drop_notice x0 dropped 0 of source 'imjournal' at daemon began for 'load[77]' begins "
       "host 'vm' header host 'vm' time 'Jul 31 04:53:19'"},
      {"journald notice",
       "Dec 22 02:40:02 vm systemd-journald[312]: Suppressed 40 messages from "
       "session-3.scope",
       "drop_notice x0 dropped 40 of unit 'session-3.scope' at journald host 'vm' header host "
       "'vm' time 'Dec 22 02:40:02'"},
      {"journald forwarding notice in the journal",
       "{\"MESSAGE\":\"Forwarding to syslog missed 12 messages.\",\"SYSLOG_IDENTIFIER\":"
       "\"systemd-journald\",\"_TRANSPORT\":\"driver\",\"_HOSTNAME\":\"vm\"}",
       "drop_notice x0 dropped 12 of none '' at forwarding host 'vm' header host '' time ''"},
      {"impstats",
       "Dec 24 13:57:28 vm rsyslogd-pstats: main Q: origin=core.queue size=5 "
       "discarded.full=3 discarded.nf=4 ",
       "drop_notice x0 dropped 7 of none '' at daemon total of 'main Q' host 'vm' header host "
       "'vm' time 'Dec 24 13:57:28'"},
      {"impstats in the journal",
       "{\"MESSAGE\":\"imuxsock: origin=imuxsock ratelimit.discarded=8\",\"SYSLOG_IDENTIFIER\":"
       "\"rsyslogd-pstats\",\"_HOSTNAME\":\"vm\",\"_TRANSPORT\":\"syslog\","
       "\"__REALTIME_TIMESTAMP\":\"1766370939131566\"}",
       "drop_notice x0 dropped 8 of source 'imuxsock' at daemon total of 'imuxsock' host 'vm' "
       "header host '' time '' realtime 1766370939131566"},
      {"another program's line", "Dec 22 02:30:02 vm CRON[123]: (root) CMD (message of the day)",
       "other x0 ident '' pid '' host '' header host 'vm' time 'Dec 22 02:30:02'"},
  };
  for (const record_case& c : cases) {
    line_record record = record_of_line(c.line);
    EXPECT_EQ(std::string(c.record), shown(record)) << c.name;
    // Asked again, the record gives the same: nothing it read is read anew
    // into another place.
    EXPECT_EQ(std::string(c.record), shown(record)) << c.name << ", asked again";
  }
}

// Every view a record gives is of its line, and the parse it holds is
// parse_log_line's.
TEST(LineRecord, ViewsAreOfTheLineAndTheParseIsTheParsers) {
  const std::string line = "Dec 22 02:40:01 vm load[4242]: test message 5";
  line_record record = record_of_line(line);
  EXPECT_FALSE(record.parsed_read);
  const parsed_line& p = record_parsed(record);
  EXPECT_TRUE(record.parsed_read);
  const parsed_line alone = parse_log_line(line);
  EXPECT_EQ(alone.header.data(), p.header.data());
  EXPECT_EQ(alone.header.size(), p.header.size());
  const auto inside = [&](std::string_view v) {
    return v.data() >= line.data() && v.data() + v.size() <= line.data() + line.size();
  };
  EXPECT_TRUE(inside(record.pid));
  EXPECT_TRUE(inside(record_ident(record)));
  EXPECT_TRUE(inside(record_header_host(record)));
  EXPECT_TRUE(inside(record_time_text(record)));
}

// The matcher's answer, all of it, for a difference to show in full.
std::string shown(const matched_line& m) {
  return std::string(line_kind_name(m.kind)) + " " + std::to_string(m.number) + " x" +
         std::to_string(m.copies) + " dropped " + std::to_string(m.dropped) +
         (m.ident_matched ? " of -t" : " not of -t") + (m.no_ident ? " no ident" : "") +
         " ident '" + std::string(m.ident) + "' pid '" + std::string(m.pid) + "' unit '" +
         std::string(m.unit) + "' host '" + std::string(m.host) + "' realtime '" +
         std::string(m.realtime) + "' subject '" + std::string(m.subject_name) + "'" +
         (m.dropped_ident_matched ? " began for -t" : "") + (m.begins ? " begins" : "") +
         (m.cumulative ? " total" : "");
}

struct senders_case {
  const char* name;
  const char* line;
};

// Several senders on one line: each matcher, in any order, gets from the
// one record what match_line_without_number gives it for the line alone
// (the general path, with the common repeat line's shortcut), whether the
// record was read for it or for a sender before it.
TEST(LineRecord, SeveralSendersAskOneRecord) {
  const senders_case cases[] = {
      {"message of app2", "Dec 22 02:40:01 vm app2[42]: test message 5"},
      {"message of nobody's", "Dec 22 02:40:01 vm other: test message 5"},
      {"message naming no ident", "test message 9"},
      {"RFC 5424 of app1", "<134>1 2026-12-22T02:35:39Z vm app1 77 - - test message 6"},
      {"journal entry of app3",
       "{\"_HOSTNAME\":\"vm\",\"SYSLOG_IDENTIFIER\":\"app3\",\"_PID\":\"3\","
       "\"_SYSTEMD_UNIT\":\"app3.service\",\"MESSAGE\":\"test message 10\"}"},
      {"rsyslog repeat of app1",
       "Dec 22 02:30:02 vm app1: message repeated 2 times: [ test message 3]"},
      {"rsyslog repeat of app1 with a pid",
       "Dec 22 02:30:02 vm app1[8]: message repeated 2 times: [ test message 3]"},
      {"notice that a window began for app2",
       "Jul 31 04:53:19 vm rsyslogd[3336]: imjournal from <vm:app2[77]>: begin to drop messages "
       "due to rate-limiting"},
      {"BSD repeat", "Dec 22 02:35:39 vm last message repeated 3 times"},
      {"impstats",
       "Dec 24 13:57:28 vm rsyslogd-pstats: main Q: origin=core.queue "
       "discarded.full=3 discarded.nf=4 "},
      {"another program's line", "Dec 22 02:30:02 vm CRON[123]: (root) CMD (message of the day)"},
  };
  std::vector<line_matcher_ptr> matchers;
  for (const char* tag : {"app1", "app2", "app3"})
    matchers.push_back(make_line_matcher(tag));
  matchers.push_back(make_line_matcher(nullptr));
  const std::vector<std::vector<size_t>> orders = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 0, 3, 2}};
  for (const senders_case& c : cases) {
    for (const std::vector<size_t>& order : orders) {
      line_record record = record_of_line(c.line);
      for (const size_t m : order) {
        EXPECT_EQ(shown(match_line_without_number(*matchers[m], c.line)),
                  shown(match_record_without_number(*matchers[m], record)))
            << c.name << ", matcher " << m << ", first " << order.front();
      }
      // The record the senders shared is the line's, however they asked it.
      line_record alone = record_of_line(c.line);
      EXPECT_EQ(shown(alone), shown(record)) << c.name << ", first " << order.front();
    }
  }
}

}  // namespace
