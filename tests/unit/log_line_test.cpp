// Recognising message, repeat and drop-notice lines in every form daemons write.
#include "check/log_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The kind has to be looked at first, since the other fields have no value that marks them as
// unused: 0 is the number of a drop notice but also that of the real line "test message 0".
struct line_case {
  const char* line;
  line_kind kind;
  // The full 32-bit range is valid, INT32_MIN and INT32_MAX included.
  int32_t number;
  // 1 for a plain message and the count read from a repeat line. It is 0 for a drop notice and for
  // a bad_repeat, whose count is not usable.
  uint64_t copies;
  // The loss a drop notice states. A notice that only says dropping begins has 0 here, the same as
  // a line that is no notice.
  uint64_t dropped;
  // What stands ahead of the message, its closing ": " included, so that the ident can be matched
  // against it. It is empty when the message opens the line, and for drop notices.
  const char* header;
};

// A repeat line yields the number inside it and how many copies it stands for: "repeated 12 times:
// [test message 30]" gives number 30 and 12 copies. When one repeat line is wrapped in another,
// the innermost count is taken, 5 and not 2, and the outer text becomes part of the header. A
// count of 2147483647 is still good, while one more makes the line a bad_repeat that keeps its
// number. A carriage return at the end is ignored.
TEST(ParseLogLine, Recognised) {
  const line_case cases[] = {
      {"Dec 22 02:29:50 vm load: test message 1", line_kind::message, 1, 1, 0,
       "Dec 22 02:29:50 vm load: "},
      {"2026-12-22T02:29:50.419762+00:00 vm load: test message 22", line_kind::message, 22, 1, 0,
       "2026-12-22T02:29:50.419762+00:00 vm load: "},
      {"<134>Dec 22 02:29:50 load: test message 3", line_kind::message, 3, 1, 0,
       "<134>Dec 22 02:29:50 load: "},
      {"Dec 22 02:30:03 vm local3.debug load: test message 4", line_kind::message, 4, 1, 0,
       "Dec 22 02:30:03 vm local3.debug load: "},
      {"Dec 22 02:40:01 vm load[4242]: test message 5", line_kind::message, 5, 1, 0,
       "Dec 22 02:40:01 vm load[4242]: "},
      {"Dec 22 02:29:50 vm : test message 6", line_kind::message, 6, 1, 0, "Dec 22 02:29:50 vm : "},
      {"test message 7", line_kind::message, 7, 1, 0, ""},
      {"test message 0", line_kind::message, 0, 1, 0, ""},
      {"a: test message 12", line_kind::message, 12, 1, 0, "a: "},
      {"a: test message 1234567", line_kind::message, 1234567, 1, 0, "a: "},
      {"a: test message 12345678", line_kind::message, 12345678, 1, 0, "a: "},
      {"a: test message 123456789", line_kind::message, 123456789, 1, 0, "a: "},
      {"a: test message 1000000000", line_kind::message, 1000000000, 1, 0, "a: "},
      {"a: test message 90817263", line_kind::message, 90817263, 1, 0, "a: "},
      {"a: test message -7654321", line_kind::message, -7654321, 1, 0, "a: "},
      {"test message 8\r", line_kind::message, 8, 1, 0, ""},
      {"x: test message -2147483648", line_kind::message, INT32_MIN, 1, 0, "x: "},
      {"x: test message 2147483647", line_kind::message, INT32_MAX, 1, 0, "x: "},
      {"Dec 22 02:30:02 vm load: message repeated 2 times: [ test message 3]", line_kind::repeat, 3,
       2, 0, "Dec 22 02:30:02 vm load: "},
      {"Dec 22 02:30:02 vm load: message repeated 12 times: [test message 30]", line_kind::repeat,
       30, 12, 0, "Dec 22 02:30:02 vm load: "},
      {"message repeated 3 times: [   test message -30]", line_kind::repeat, -30, 3, 0, ""},
      {"a: message repeated 2 times: [ b: message repeated 5 times: [ test message 1]",
       line_kind::repeat, 1, 5, 0, "a: message repeated 2 times: [ b: "},
      {"Dec 22 02:35:47 vm load[5962]: Last message 'test message 4' repeated 3 times, suppressed "
       "by syslog-ng on vm",
       line_kind::repeat, 4, 3, 0, "Dec 22 02:35:47 vm load[5962]: "},
      // Counts up to the largest a daemon's int holds, and above it.
      {"a: message repeated 2147483647 times: [ test message 9]", line_kind::repeat, 9, 2147483647,
       0, "a: "},
      {"a: message repeated 2147483648 times: [ test message 9]", line_kind::bad_repeat, 9, 0, 0,
       "a: "},
      {"a: message repeated 9223372036854775808 times: [ test message 5000000]",
       line_kind::bad_repeat, 5000000, 0, 0, "a: "},
      {"a: message repeated 184467440737095516160000 times: [ test message 5]",
       line_kind::bad_repeat, 5, 0, 0, "a: "},
      {"Last message 'test message 5' repeated 2147483647 times, suppressed by syslog-ng on vm",
       line_kind::repeat, 5, 2147483647, 0, ""},
      {"a: Last message 'test message 5' repeated 99999999999999999999 times, suppressed by "
       "syslog-ng on vm",
       line_kind::bad_repeat, 5, 0, 0, "a: "},
      {"Last message 'test message 5' repeated 2 times, suppressed by syslog-ng on vm",
       line_kind::repeat, 5, 2, 0, ""},
      {"Dec 22 02:35:47 vm syslog-ng[7]: Last message 'test message -6' repeated 4 times, "
       "suppressed by syslog-ng on vm.example.org\r",
       line_kind::repeat, -6, 4, 0, "Dec 22 02:35:47 vm syslog-ng[7]: "},
      {"Dec 22 02:35:44 vm rsyslogd: imuxsock[pid: 5935, name: /usr/bin/syslog-burst]: 70 messages "
       "lost due to rate-limiting (30 allowed within 2 seconds)",
       line_kind::drop_notice, 0, 0, 70, ""},
      {"Dec 22 02:35:41 vm rsyslogd: imuxsock[pid: 5935, name: /usr/bin/syslog-burst] from "
       "<vm:load>: begin to drop messages due to rate-limiting",
       line_kind::drop_notice, 0, 0, 0, ""},
      {"Dec 22 02:35:44 vm rsyslogd-2177: imuxsock lost 812 messages from pid 99 due to "
       "rate-limiting",
       line_kind::drop_notice, 0, 0, 812, ""},
      {"Dec 22 02:35:44 vm rsyslogd-2177: imuxsock begins to drop messages from pid 99 due to "
       "rate-limiting",
       line_kind::drop_notice, 0, 0, 0, ""},
      {"Dec 22 02:40:02 vm systemd-journald[312]: Suppressed 40 messages from session-3.scope",
       line_kind::drop_notice, 0, 0, 40, ""},
  };
  for (const line_case& c : cases) {
    const parsed_line p = parse_log_line(c.line);
    EXPECT_EQ(c.kind, p.kind) << c.line;
    EXPECT_EQ(c.number, p.number) << c.line;
    EXPECT_EQ(c.copies, p.copies) << c.line;
    EXPECT_EQ(c.dropped, p.dropped) << c.line;
    // The row's header is a plain pointer, so both sides are made strings to compare the text and
    // not an address.
    EXPECT_EQ(std::string(c.header), std::string(p.header)) << c.line;
  }
}

// Near misses that must not be counted as messages. A number has to be in its shortest form, so
// 00, 07 and -0 are refused, and it has to fit 32 bits: 2147483648 makes a message line other,
// whereas the same value as a repeat count makes a bad_repeat. The message must open the line or
// follow ": ", which rules out "load:test message 1" and "a test message 1". A repeat line needs
// its brackets and the words between them exactly, so even a space before the closing bracket is
// too much.
TEST(ParseLogLine, NotCounted) {
  const char* lines[] = {
      "",
      "Dec 22 02:29:50 vm rsyslogd: [origin software=\"rsyslogd\"] start",
      "Dec 22 02:29:50 vm load: test message",
      "Dec 22 02:29:50 vm load: test message 1x",
      "Dec 22 02:29:50 vm load: test message 2147483648",
      "Dec 22 02:29:50 vm load: test message 99999999999",
      "Dec 22 02:29:50 vm load: test message --1",
      "Dec 22 02:29:50 vm load: test message 00",
      "Dec 22 02:29:50 vm load: test message 07",
      "Dec 22 02:29:50 vm load: test message -0",
      "Dec 22 02:29:50 vm load: message repeated 2 times: [ test message 03]",
      "Dec 22 02:29:50 vm load: a test message 1",
      "Dec 22 02:29:50 vm load:test message 1",
      "Dec 22 02:29:50 vm load: message repeated 2 times: [ other message 3]",
      "Dec 22 02:29:50 vm load: message repeated x times: [ test message 3]",
      "Dec 22 02:29:50 vm load: message repeated  times: [ test message 3]",
      "Dec 22 02:29:50 vm load: message repeated 2 times: [ test message 3 ]",
      "Dec 22 02:29:50 vm load: message repeated 2 times: test message 3]",
      "Dec 22 02:29:50 vm load:message repeated 2 times: [ test message 3]",
      "Dec 22 02:29:50 vm load: message repeated 2 times: [ test message ]",
      "Last message 'test message 4' repeated many times, suppressed by syslog-ng on vm",
      // syslog-ng's repeat line only as the whole message, its host one word.
      "Dec 22 02:35:47 vm load: garbageLast message 'test message 4' repeated 3 times, "
      "suppressed by syslog-ng on vm",
      "Dec 22 02:35:47 vm load: x Last message 'test message 4' repeated 3 times, suppressed by "
      "syslog-ng on vm",
      "garbageLast message 'test message 4' repeated 3 times, suppressed by syslog-ng on vm",
      "Dec 22 02:35:47 vm load: Last message 'test message 4' repeated 3 times, suppressed by "
      "syslog-ng on vm and more",
      "Dec 22 02:35:47 vm load: Last message 'test message 4' repeated 3 times, suppressed by "
      "syslog-ng on ",
      "Dec 22 02:35:47 vm load: Last message 'a test message 4' repeated 3 times, suppressed by "
      "syslog-ng on vm",
      "Dec 22 02:35:47 vm load: Last message 'test message 4' repeated 3 times, suppressed by "
      "syslog-ng on vm' repeated 2 times, suppressed by syslog-ng on vm",
      "Dec 22 02:35:44 vm rsyslogd: action 'omfile' suspended",
  };
  for (const char* line : lines) {
    // Only the kind is checked, so these rows promise nothing about the other fields of a line
    // that is not recognised.
    EXPECT_EQ(line_kind::other, parse_log_line(line).kind) << line;
  }
}

// When syslog-ng writes the repeat line under its own name, the header holds "syslog-ng[7]" and
// says nothing of the sender's tag. Matching that header against the tag would lose the copies, so
// any_ident marks the line as fitting whichever tag is asked for. Under the sender's own ident the
// flag stays false and the header decides.
TEST(ParseLogLine, SyslogNgRepeatUnderItsOwnIdentMatchesAnyTag) {
  const parsed_line own = parse_log_line(
      "Dec 22 02:35:47 vm syslog-ng[7]: Last message 'test message 4' repeated 3 times, "
      "suppressed by syslog-ng on vm");
  EXPECT_EQ(line_kind::repeat, own.kind);
  EXPECT_TRUE(own.any_ident);
  const parsed_line other = parse_log_line(
      "Dec 22 02:35:47 vm load[7]: Last message 'test message 4' repeated 3 times, "
      "suppressed by syslog-ng on vm");
  EXPECT_FALSE(other.any_ident);
}

// The header has the form that ParseLogLine expects in its rows: the text before the message, up
// to and including ": ".
struct ident_case {
  const char* header;
  const char* tag;
  bool matches;
};

// The tag must end right before ": ", or before a pid in brackets that holds digits only, so
// load[123] matches load but load[12a] does not. It must also begin at the start of the header,
// after a space or after the priority's ">", which keeps overload from matching load and x[1] from
// matching "1]". An ident may itself end in a bracket: x[1][42] matches x[1] with 42 as the pid,
// and a plain x[1] matches x[1] as a whole. An empty tag matches only where no ident stands before
// the colon, while an empty header matches the tag load.
TEST(IdentMatches, Table) {
  const ident_case cases[] = {
      {"Dec 22 02:29:50 vm load: ", "load", true},
      {"Dec 22 02:29:50 vm load[123]: ", "load", true},
      {"<134>Dec 22 02:29:50 load: ", "load", true},
      {"load: ", "load", true},
      {"<13>load: ", "load", true},
      {"", "load", true},
      {"Dec 22 02:29:50 vm overload: ", "load", false},
      {"Dec 22 02:29:50 vm load2: ", "load", false},
      {"Dec 22 02:29:50 vm load[12a]: ", "load", false},
      {"Dec 22 02:29:50 vm : ", "", true},
      {"<14>Dec 22 02:30:12 : ", "", true},
      {"Dec 22 02:29:50 vm load: ", "", false},
      {"Dec 22 02:29:50 vm test: ", "test", true},
      {"Dec 22 02:29:50 vm a b: ", "a b", true},
      // An ident that itself ends in ']', with and without a pid after it.
      {"Dec 22 02:29:50 vm x[1]: ", "x[1]", true},
      {"Dec 22 02:29:50 vm x[1][42]: ", "x[1]", true},
      {"Dec 22 02:29:50 vm x[42]: ", "x", true},
      {"Dec 22 02:29:50 vm x[42]: ", "x[1]", false},
      {"Dec 22 02:29:50 vm x[1]: ", "1]", false},
      {"Dec 22 02:29:50 vm y x[1]: ", "x[1]", true},
      {"Dec 22 02:29:50 vm pid]: ", "pid]", true},
      {"Dec 22 02:29:50 vm x[a]: ", "x[a]", true},
      {"Dec 22 02:29:50 vm x[a][7]: ", "x[a]", true},
      {"Dec 22 02:29:50 vm x[a]: ", "x", false},
  };
  for (const ident_case& c : cases) {
    EXPECT_EQ(c.matches, ident_matches(c.header, c.tag))
        << "header \"" << c.header << "\" tag \"" << c.tag << "\"";
  }
}

}  // namespace
