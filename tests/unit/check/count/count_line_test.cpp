// count_general_line on its own: whose each line of a short log is, what it
// adds to the tally, and what the scan remembers for the next line (a
// "last message repeated" counts only straight after a message of the run
// from the same host). Each row is a log of a few lines, read in order as a
// reading loop does, and what its last line did.
#include "check/count/count_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/line/line_matcher.h"

namespace {

struct count_case {
  const char* name;
  const char* tag;  // nullptr: no -t
  bool notices_only;
  std::vector<std::string> lines;
  // What the last line gave, and the tally after all of them.
  line_owner owner;
  uint64_t received;
  uint64_t folded;
  int64_t previous;  // the scan's previous after the last line
  const char* other_ident;
  uint64_t notice_dropped;
};

const char* owner_name(line_owner owner) {
  switch (owner) {
    case line_owner::other:
      return "other";
    case line_owner::run:
      return "run";
    case line_owner::other_ident:
      return "other_ident";
    case line_owner::notice:
      return "notice";
    case line_owner::new_run:
      return "new_run";
  }
  return "?";
}

constexpr int64_t none = no_message_number;

TEST(CountGeneralLine, Table) {
  const count_case cases[] = {
      {"a message of the run",
       "load",
       false,
       {"Dec 22 10:00:00 vm load[42]: test message 5"},
       line_owner::run,
       1,
       0,
       5,
       "",
       0},
      {"another ident's message",
       "load",
       false,
       {"Dec 22 10:00:00 vm other[7]: test message 5"},
       line_owner::other_ident,
       0,
       0,
       none,
       "other",
       0},
      {"a repeat line of the run",
       "load",
       false,
       {"Dec 22 10:00:00 vm load: message repeated 3 times: [ test message 9]"},
       line_owner::run,
       3,
       3,
       none,
       "",
       0},
      {"last message repeated after the run's message",
       "load",
       false,
       {"Dec 22 10:00:00 vm load[42]: test message 5",
        "Dec 22 10:00:00 vm last message repeated 3 times"},
       line_owner::run,
       4,
       3,
       5,
       "",
       0},
      {"last message repeated after another host's message",
       "load",
       false,
       {"Dec 22 10:00:00 vm load[42]: test message 5",
        "Dec 22 10:00:00 db last message repeated 3 times"},
       line_owner::other_ident,
       1,
       0,
       none,
       "",
       0},
      {"last message repeated after another program's line",
       "load",
       false,
       {"Dec 22 10:00:00 vm load[42]: test message 5", "Dec 22 10:00:00 vm cron[9]: job done",
        "Dec 22 10:00:00 vm last message repeated 3 times"},
       line_owner::other_ident,
       1,
       0,
       none,
       "",
       0},
      {"a drop notice",
       "load",
       false,
       {"Dec 22 02:35:44 vm rsyslogd-2177: imuxsock lost 812 messages from pid 99 due to "
        "rate-limiting"},
       line_owner::notice,
       0,
       0,
       none,
       "",
       812},
      {"another program's line",
       "load",
       false,
       {"Dec 22 10:00:00 vm cron[9]: job done"},
       line_owner::other,
       0,
       0,
       none,
       "",
       0},
      {"a log read for its notices: the run's message counts nothing",
       "load",
       true,
       {"Dec 22 10:00:00 vm load[42]: test message 5"},
       line_owner::other,
       0,
       0,
       none,
       "",
       0},
      {"a log read for its notices: a syslog daemon's notice",
       "load",
       true,
       {"Dec 22 02:35:44 vm rsyslogd-2177: imuxsock lost 812 messages from pid 99 due to "
        "rate-limiting"},
       line_owner::notice,
       0,
       0,
       none,
       "",
       812},
      {"a log read for its notices: journald's rate limit, the journal's own loss",
       "load",
       true,
       {"Dec 22 02:40:02 vm systemd-journald[312]: Suppressed 40 messages from session-3.scope"},
       line_owner::other,
       0,
       0,
       none,
       "",
       0},
      {"a log read whole: journald's rate limit",
       "load",
       false,
       {"Dec 22 02:40:02 vm systemd-journald[312]: Suppressed 40 messages from session-3.scope"},
       line_owner::notice,
       0,
       0,
       none,
       "",
       40},
      {"without -t, any ident's message",
       nullptr,
       false,
       {"Dec 22 10:00:00 vm other[7]: test message 5"},
       line_owner::run,
       1,
       0,
       5,
       "",
       0},
  };
  for (const count_case& c : cases) {
    const line_matcher_ptr matcher = make_line_matcher(c.tag);
    check_tally tally;
    tally_start(tally, nullptr, 1);
    scan_state state;
    state.notices_only = c.notices_only;
    line_owner owner = line_owner::other;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      state.at = i;
      owner = count_general_line(c.lines[i], *matcher, tally, state);
    }
    EXPECT_STREQ(owner_name(c.owner), owner_name(owner)) << c.name;
    EXPECT_EQ(c.received, tally.received) << c.name;
    EXPECT_EQ(c.folded, tally.folded) << c.name;
    EXPECT_EQ(c.previous, state.previous) << c.name;
    if (owner == line_owner::other_ident) {
      EXPECT_EQ(std::string(c.other_ident), std::string(state.other_ident)) << c.name;
    }
    if (owner == line_owner::notice) {
      EXPECT_EQ(c.notice_dropped, state.notice_dropped) << c.name;
    }
  }
}

// The run's pid, read from its messages, tells a notice of another pid
// from the run's own, in a log read whole and in one read for its notices.
TEST(CountGeneralLine, RunPidSettlesNotices) {
  for (const bool notices_only : {false, true}) {
    const line_matcher_ptr matcher = make_line_matcher("load");
    check_tally tally;
    tally_start(tally, nullptr, 1);
    scan_state state;
    state.notices_only = notices_only;
    const std::string lines[] = {
        "Dec 22 10:00:00 vm load[42]: test message 1",
        "Dec 22 10:00:01 vm rsyslogd-2177: imuxsock lost 7 messages from pid 99 due to "
        "rate-limiting",
        "Dec 22 10:00:01 vm rsyslogd-2177: imuxsock lost 5 messages from pid 42 due to "
        "rate-limiting",
    };
    for (size_t i = 0; i < 3; ++i) {
      state.at = i;
      count_general_line(lines[i], *matcher, tally, state);
    }
    const notice_totals t = settle_notices(tally.notices);
    EXPECT_EQ(1u, t.run_notices) << "notices only: " << notices_only;
    EXPECT_EQ(5u, t.run_dropped) << "notices only: " << notices_only;
    EXPECT_EQ(1u, t.other_notices) << "notices only: " << notices_only;
    EXPECT_EQ(7u, t.other_dropped) << "notices only: " << notices_only;
  }
}

// Several senders counting one line from one record, as the engine's
// reading does: each sender's tally and scan end as they do when each
// reads the line alone. The lines are those whose record reads more than
// its parse: a "last message repeated" (the header's host, against the
// message before it), a notice that a window began (its header's time),
// a message of the third sender's ident (the other senders ask its ident).
TEST(CountGeneralLine, SendersShareOneRecord) {
  const std::vector<std::string> log = {
      "Dec 22 10:00:00 vm app1[42]: test message 1",
      "Dec 22 10:00:00 vm last message repeated 2 times",
      "Dec 22 10:00:01 vm rsyslogd: imuxsock[pid: 42, name: /x] from <vm:app1>: begin to drop "
      "messages due to rate-limiting",
      "Dec 22 10:00:02 vm rsyslogd: imuxsock[pid: 42, name: /x]: 5 messages lost due to "
      "rate-limiting",
      "Dec 22 10:00:03 vm app3: test message 1",
      "Dec 22 10:00:04 vm app2[7]: message repeated 3 times: [ test message 1]",
  };
  struct sender {
    line_matcher_ptr matcher;
    check_tally tally;
    scan_state state;
    std::vector<line_owner> owners;
  };
  const char* const tags[] = {"app1", "app2", "app3"};
  sender shared[3];
  sender alone[3];
  for (int k = 0; k < 3; ++k) {
    for (sender* s : {&shared[k], &alone[k]}) {
      s->matcher = make_line_matcher(tags[k]);
      tally_start(s->tally, nullptr, 1);
    }
  }
  for (size_t i = 0; i < log.size(); ++i) {
    line_record record = record_of_line(log[i]);
    for (int k = 0; k < 3; ++k) {
      shared[k].state.at = i;
      shared[k].owners.push_back(
          count_general_line(record, *shared[k].matcher, shared[k].tally, shared[k].state));
      alone[k].state.at = i;
      alone[k].owners.push_back(
          count_general_line(log[i], *alone[k].matcher, alone[k].tally, alone[k].state));
    }
  }
  for (int k = 0; k < 3; ++k) {
    for (size_t i = 0; i < log.size(); ++i) {
      EXPECT_STREQ(owner_name(alone[k].owners[i]), owner_name(shared[k].owners[i]))
          << tags[k] << ", line " << i;
    }
    EXPECT_EQ(alone[k].tally.received, shared[k].tally.received) << tags[k];
    EXPECT_EQ(alone[k].tally.folded, shared[k].tally.folded) << tags[k];
    const notice_totals a = settle_notices(alone[k].tally.notices);
    const notice_totals b = settle_notices(shared[k].tally.notices);
    EXPECT_EQ(a.run_notices, b.run_notices) << tags[k];
    EXPECT_EQ(a.run_dropped, b.run_dropped) << tags[k];
    EXPECT_EQ(a.other_notices, b.other_notices) << tags[k];
  }
  // What the log is to each: app1 has its message and the two copies the
  // daemon folded, app2 its repeat line, app3 its message.
  EXPECT_EQ(3u, shared[0].tally.received);
  EXPECT_EQ(2u, shared[0].tally.folded);
  EXPECT_EQ(3u, shared[1].tally.received);
  EXPECT_EQ(1u, shared[2].tally.received);
  EXPECT_STREQ("other_ident", owner_name(shared[0].owners[4]));
  EXPECT_STREQ("other_ident", owner_name(shared[0].owners[5]));
  EXPECT_EQ(std::string("app2"), std::string(shared[0].state.other_ident));
}

}  // namespace
