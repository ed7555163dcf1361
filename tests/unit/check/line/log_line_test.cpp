// Recognising message, repeat and drop-notice lines in every form daemons write.
#include "check/line/log_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row holds a raw line and what parse_log_line must make of it. All the fields are compared
// whatever the kind, so a row also spells out the zeros and the empty header that go with kinds
// which carry no such value.
struct line_case {
  const char* line;
  line_kind kind;
  // The signed N of "test message N". It is 0 both for "test message 0" and for rows with no
  // number to give, so only the kind tells those apart; a bad_repeat row still has its number.
  int32_t number;
  // How many messages the line stands for: 1 for a message, the daemon's count for a repeat, and 0
  // for a bad_repeat, whose count could not be used.
  uint64_t copies;
  // The count a drop notice states. It is 0 as well for a notice that only says dropping begins,
  // so 0 with kind drop_notice means that no count was given.
  uint64_t dropped;
  // Everything before the message, with its closing ": ", so "a: test message 12" gives "a: ". It
  // is empty when the line starts with the message, and in the rows for drop notices and other
  // lines.
  const char* header;
};

// The accepted wordings, taken to their limits: numbers at both ends of int32, a trailing carriage
// return, and repeat counts on both sides of the largest one allowed. A count that is too large
// changes the kind to bad_repeat but does not lose the line, whose number and header are still
// reported.
TEST(ParseLogLine, Recognised) {
  // As an example, "message repeated 12 times: [test message 30]" gives number 30 and copies 12,
  // with the header ending at "load: ". The rows have no space, one space and three spaces after
  // the bracket, and all of them read. A count of 2147483647 is a repeat with that many copies;
  // 2147483648 is a bad_repeat with copies 0.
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
      // A repeat line inside another line's message is no daemon's: the
      // header's first ": " is a's.
      {"a: message repeated 2 times: [ b: message repeated 5 times: [ test message 1]",
       line_kind::other, 0, 0, 0, ""},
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
  // EXPECT and not ASSERT, so that one failing row does not hide those after it; the line is
  // printed with each failure because the loop gives no other clue to the row.
  for (const line_case& c : cases) {
    const parsed_line p = parse_log_line(c.line);
    EXPECT_EQ(c.kind, p.kind) << c.line;
    EXPECT_EQ(c.number, p.number) << c.line;
    EXPECT_EQ(c.copies, p.copies) << c.line;
    EXPECT_EQ(c.dropped, p.dropped) << c.line;
    // Turned into std::string on both sides, so that the texts are compared and not pointers, and
    // a failure prints both.
    EXPECT_EQ(std::string(c.header), std::string(p.header)) << c.line;
  }
}

// Lines that come close to an accepted form, or have nothing to do with one, must be
// line_kind::other and so add nothing to a count. A message number that does not fit int32 lands
// here, unlike a repeat count that is too large, which Recognised expects as bad_repeat:
// 2147483648 as a number must not wrap round to a valid one.
TEST(ParseLogLine, NotCounted) {
  // A number has one spelling, so "07", "00" and "-0" are refused, also inside a repeat's
  // brackets. The row with two "repeated" parts fails however it is split: cut at the first, the
  // host is more than one word; cut at the last, the quoted text is more than "test message 4".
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
    EXPECT_EQ(line_kind::other, parse_log_line(line).kind) << line;
  }
}

// When syslog-ng writes the repeat line under its own name, the header says nothing of who sent
// the message, so any_ident must be set and the tag cannot rule the line out. Under the client's
// name the header does tell, and the flag must stay false, or another program's repeats would be
// counted for the tag.
TEST(ParseLogLine, SyslogNgRepeatUnderItsOwnIdentMatchesAnyTag) {
  // The ident carries a pid here, so it must be recognised as syslog-ng with "[7]" after it.
  const parsed_line own = parse_log_line(
      "Dec 22 02:35:47 vm syslog-ng[7]: Last message 'test message 4' repeated 3 times, "
      "suppressed by syslog-ng on vm");
  EXPECT_EQ(line_kind::repeat, own.kind);
  EXPECT_TRUE(own.any_ident);
  const parsed_line other = parse_log_line(
      "Dec 22 02:35:47 vm load[7]: Last message 'test message 4' repeated 3 times, "
      "suppressed by syslog-ng on vm");
  // Only the ident differs from the line above, so the flag can depend on nothing else.
  EXPECT_FALSE(other.any_ident);
}

// A header in the shape parse_log_line gives it, with its closing ": ", and the tag that was asked
// for.
struct ident_case {
  const char* header;
  const char* tag;
  bool matches;
};

// The tag has to end right before ": ", or before a "[digits]" pid that stands there, and has to
// begin at the header's start, after a space or after the ">" of a priority. So "overload" does
// not match "load", since an "r" comes before it. An empty header matches "load" because it names
// nobody who could differ.
TEST(IdentMatches, Table) {
  // Tags may contain spaces and brackets, as "a b" and "x[1]" do, so the header cannot simply be
  // split at its last space or bracket; the tag has to be tried against its end. "x[1][42]: "
  // matches "x[1]" once the pid 42 is set aside, while "x[a]: " does not match "x", since "a" is
  // no pid. An empty tag matches only where nothing stands before the ": ".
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
    // Quoted in the failure text, since headers end in a space and either string may be empty.
    EXPECT_EQ(c.matches, ident_matches(c.header, c.tag))
        << "header \"" << c.header << "\" tag \"" << c.tag << "\"";
  }
}

// For RFC 5424 and journal JSON lines, where the sender is spread over named or numbered fields.
// An empty string in a row means that the field is "-" or is not in the line.
struct field_case {
  const char* line;
  line_kind kind;
  int32_t number;
  uint64_t copies;
  const char* ident;
  // Kept as text, as the line has it, and empty where there is none, so no number has to stand for
  // "no pid".
  const char* pid;
  const char* host;
  // Comes only from the journal's _SYSTEMD_UNIT; the RFC 5424 rows expect it empty.
  const char* unit;
  // The digits of __REALTIME_TIMESTAMP, not converted. It stays empty for RFC 5424 rows even
  // though they have a time of their own in the line.
  const char* realtime;
};

// Forms whose ident, pid, host and unit are fields of their own.
TEST(ParseLogLine, FieldForms) {
  // The row with two structured data elements has an escaped "]" inside a quoted value, which must
  // not end the element; the message starts only after the second one. In the JSON rows the keys
  // come in different orders, and the values of other keys, null, arrays and nested objects among
  // them, have to be stepped over.
  const field_case cases[] = {
      {"<134>1 2026-12-22T02:35:39.131566+00:00 vm load - - - test message 1", line_kind::message,
       1, 1, "load", "", "vm", "", ""},
      // rsyslog's %msg% keeps the space the client put after "load:".
      {"<134>1 2026-12-22T02:35:39.131566+00:00 vm load - - -  test message 2", line_kind::message,
       2, 1, "load", "", "vm", "", ""},
      {"<134>1 2026-12-22T02:35:39+00:00 vm load 4242 - - test message -3", line_kind::message, -3,
       1, "load", "4242", "vm", "", ""},
      {"<134>1 2026-12-22T02:35:39Z vm load 4242 ID47 [x@1 a=\"b\\]c\"][y@2] test message 4",
       line_kind::message, 4, 1, "load", "4242", "vm", "", ""},
      {"<134>1 2026-12-22T02:35:39Z vm load - - - \xEF\xBB\xBFtest message 5", line_kind::message,
       5, 1, "load", "", "vm", "", ""},
      // Octet-counted, as syslog() over TCP frames it.
      {"61 <134>1 2026-12-22T02:35:39Z vm load - - - test message 6", line_kind::message, 6, 1,
       "load", "", "vm", "", ""},
      {"<11>1 - - - - - - test message 7", line_kind::message, 7, 1, "", "", "", "", ""},
      {"<134>1 2026-12-22T02:35:39Z vm load - - - message repeated 4 times: [ test message 8]",
       line_kind::repeat, 8, 4, "load", "", "vm", "", ""},
      {"<134>1 2026-12-22T02:35:39Z vm syslog-ng 7 - - Last message 'test message 9' repeated 2 "
       "times, suppressed by syslog-ng on vm",
       line_kind::repeat, 9, 2, "syslog-ng", "7", "vm", "", ""},
      {"{\"__CURSOR\":\"s=1;i=2\",\"__REALTIME_TIMESTAMP\":\"1766370939131566\","
       "\"_HOSTNAME\":\"vm\",\"SYSLOG_IDENTIFIER\":\"load\",\"_PID\":\"4242\","
       "\"_SYSTEMD_UNIT\":\"load.service\",\"MESSAGE\":\"test message 10\",\"_CMDLINE\":null,"
       "\"X\":[\"a\",\"b\"],\"Y\":{\"z\":[1,2]}}",
       line_kind::message, 10, 1, "load", "4242", "vm", "load.service", "1766370939131566"},
      {"{ \"MESSAGE\" : \"test message 11\" , \"SYSLOG_IDENTIFIER\" : \"load\" }\r",
       line_kind::message, 11, 1, "load", "", "", "", ""},
      {"{\"MESSAGE\":\"test message 12\"}", line_kind::message, 12, 1, "", "", "", "", ""},
  };
  for (const field_case& c : cases) {
    const parsed_line p = parse_log_line(c.line);
    EXPECT_EQ(c.kind, p.kind) << c.line;
    EXPECT_EQ(c.number, p.number) << c.line;
    EXPECT_EQ(c.copies, p.copies) << c.line;
    // Holds even for an object with nothing but MESSAGE. Its ident is empty but its form is still
    // fields, which sets it apart from a bare "test message 12" line.
    EXPECT_EQ(header_form::fields, p.form) << c.line;
    EXPECT_EQ(std::string(c.ident), std::string(p.ident)) << c.line;
    EXPECT_EQ(std::string(c.pid), std::string(p.pid)) << c.line;
    EXPECT_EQ(std::string(c.host), std::string(p.host)) << c.line;
    EXPECT_EQ(std::string(c.unit), std::string(p.unit)) << c.line;
    EXPECT_EQ(std::string(c.realtime), std::string(p.realtime)) << c.line;
  }
}

// A good message in a broken envelope must not be counted. The envelope is read strictly: a wrong
// version, a bad priority or one field too few is enough to make the line other, though "test
// message 1" stands at its end.
TEST(ParseLogLine, MalformedFieldFormsNotCounted) {
  // In the row with one "-" too few, "test" falls where the structured data belongs and is neither
  // "-" nor an element. In the row with a=\"]\" the bracket is inside the quotes, so the element
  // never closes. A JSON object has to be well formed to its end: the last row's MESSAGE is fine,
  // but the array after it is closed with the wrong bracket.
  const char* lines[] = {
      "<134>2 2026-12-22T02:35:39Z vm load - - - test message 1",
      "<1345>1 2026-12-22T02:35:39Z vm load - - - test message 1",
      "<>1 2026-12-22T02:35:39Z vm load - - - test message 1",
      "<134>1 2026-12-22T02:35:39Z vm load - - test message 1",
      "<134>1 2026-12-22T02:35:39Z vm load - - [x@1 a=\"]\" test message 1",
      "<134>1 2026-12-22T02:35:39Z vm load - - [x@1]junk test message 1",
      "<134>1 2026-12-22T02:35:39Z vm load - - - x test message 1",
      "61<134>1 2026-12-22T02:35:39Z vm load - - - test message 1",
      "{\"MESSAGE\":\"test message 1\"",
      "{\"MESSAGE\":\"test message 1\",}",
      "{\"MESSAGE\":\"test message 1\" \"SYSLOG_IDENTIFIER\":\"load\"}",
      "{\"MESSAGE\":\"test\\u0020message 1\"}",
      "{\"MESSAGE\":[116,101,115,116]}",
      "{\"MESSAGE\":\"x test message 1\"}",
      "{\"SYSLOG_IDENTIFIER\":\"load\"}",
      "{\"MESSAGE\":\"test message 1\",\"X\":[1,2}",
  };
  for (const char* line : lines) {
    EXPECT_EQ(line_kind::other, parse_log_line(line).kind) << line;
  }
}

// For lines that repeat whatever came before them. They quote no message, so a row has a count and
// no number.
struct previous_case {
  const char* line;
  line_kind kind;
  uint64_t copies;
};

// These lines get a kind of their own, repeat_previous, because the parser sees one line at a time
// and cannot say which message was repeated; that depends on the line before.
TEST(ParseLogLine, LastMessageRepeated) {
  // A count that is too large keeps its kind here and reads as max_repeat_count + 1, so a caller
  // can tell it by comparing with the limit, where the bracketed form would give bad_repeat and 0
  // copies. The "---" marks go in pairs: with only the closing one the line is other.
  const previous_case cases[] = {
      {"Dec 22 02:35:39 vm last message repeated 3 times", line_kind::repeat_previous, 3},
      {"Dec 22 02:35:39 vm --- last message repeated 12 times ---", line_kind::repeat_previous, 12},
      {"last message repeated 1 times", line_kind::repeat_previous, 1},
      {"Dec 22 02:35:39 vm last message repeated 3 times\r", line_kind::repeat_previous, 3},
      {"Dec 22 02:35:39 vm last message repeated 99999999999 times", line_kind::repeat_previous,
       max_repeat_count + 1},
      {"Dec 22 02:35:39 vm xlast message repeated 3 times", line_kind::other, 0},
      {"Dec 22 02:35:39 vm last message repeated x times", line_kind::other, 0},
      {"Dec 22 02:35:39 vm last message repeated 3 times ---", line_kind::other, 0},
      {"Dec 22 02:35:39 vm last message repeated 3 times again", line_kind::other, 0},
  };
  for (const previous_case& c : cases) {
    const parsed_line p = parse_log_line(c.line);
    EXPECT_EQ(c.kind, p.kind) << c.line;
    EXPECT_EQ(c.copies, p.copies) << c.line;
  }
}

// One notice and whom it names. There is no kind here, as the loop expects drop_notice of every
// row.
struct notice_case {
  const char* line;
  uint64_t dropped;
  // Tells how to read the name that follows: as a pid, as an input module of the daemon, as a
  // systemd unit, or, with none, as nothing.
  notice_subject subject;
  const char* name;
  // The ident from a "<host:ident>" part, without the host: "<vm:load>" gives "load". A pid stays
  // on it, as in "load[77]", which notice_ident_matches knows how to set aside.
  const char* dropped_ident;
  // Where the loss took place. The default serves the rsyslog rows, so only the rows for
  // journald's notices name a place.
  notice_place place = notice_place::syslog_daemon;
};

// Whom each daemon's notice names, in every wording.
TEST(ParseLogLine, DropNoticeSubjects) {
  // The first row holds several numbers, and only the 70 before "messages lost" is the count: 5935
  // is the pid, and 30 and 2 are the limit's. A unit given as a cgroup path is cut to its last
  // part, so "/system.slice/load.service" becomes "load.service", the same name as in the shorter
  // wording.
  const notice_case cases[] = {
      {"Dec 22 02:35:44 vm rsyslogd: imuxsock[pid: 5935, name: /usr/bin/syslog-burst]: 70 messages "
       "lost due to rate-limiting (30 allowed within 2 seconds)",
       70, notice_subject::pid, "5935", ""},
      {"Dec 22 02:35:41 vm rsyslogd: imuxsock[pid: 5935, name: /usr/bin/syslog-burst] from "
       "<vm:load>: begin to drop messages due to rate-limiting",
       0, notice_subject::pid, "5935", "load"},
      {"Dec 22 02:35:44 vm rsyslogd-2177: imuxsock lost 812 messages from pid 99 due to "
       "rate-limiting",
       812, notice_subject::pid, "99", ""},
      {"Dec 22 02:35:44 vm rsyslogd-2177: imuxsock begins to drop messages from pid 99 due to "
       "rate-limiting",
       0, notice_subject::pid, "99", ""},
      {"Jan 26 10:40:03 vm rsyslogd-2177: imjournal: 1210115 messages lost due to rate-limiting",
       1210115, notice_subject::source, "imjournal", ""},
      {"Jul 31 04:53:19 vm rsyslogd[3336]: imjournal from <vm:load[77]>: begin to drop messages "
       "due to rate-limiting",
       0, notice_subject::source, "imjournal", "load[77]"},
      {"Oct 19 12:00:07 vm rsyslogd: imudp(*/514/IPv4): 3 messages lost due to rate-limiting (2 "
       "allowed within 5 seconds)",
       3, notice_subject::source, "imudp(*/514/IPv4)", ""},
      {"<46>1 2026-12-22T02:35:44Z vm rsyslogd - - - imjournal: 5 messages lost due to "
       "rate-limiting",
       5, notice_subject::source, "imjournal", ""},
      {"Dec 22 02:40:02 vm systemd-journald[312]: Suppressed 40 messages from session-3.scope", 40,
       notice_subject::unit, "session-3.scope", "", notice_place::journald_rate_limit},
      {"Dec 22 02:40:02 vm journal: Suppressed 7 messages from /system.slice/load.service", 7,
       notice_subject::unit, "load.service", "", notice_place::journald_rate_limit},
      {"{\"MESSAGE\":\"Suppressed 9 messages from load.service\",\"SYSLOG_IDENTIFIER\":"
       "\"systemd-journald\"}",
       9, notice_subject::unit, "load.service", "", notice_place::journald_rate_limit},
      // A count past any counter's reads as the most it holds.
      {"Dec 22 02:35:44 vm rsyslogd-2177: imuxsock lost 99999999999999999999 messages due to "
       "rate-limiting",
       UINT64_MAX, notice_subject::none, "", ""},
      // journald's forwarding to the syslog daemon: it names nobody.
      {"Dec 22 02:40:32 vm systemd-journald[312]: Forwarding to syslog missed 116451 messages.",
       116451, notice_subject::none, "", "", notice_place::journald_forwarding},
      {"{\"MESSAGE\":\"Forwarding to syslog missed 12 messages.\",\"SYSLOG_IDENTIFIER\":"
       "\"systemd-journald\",\"_TRANSPORT\":\"driver\"}",
       12, notice_subject::none, "", "", notice_place::journald_forwarding},
  };
  for (const notice_case& c : cases) {
    const parsed_line p = parse_log_line(c.line);
    EXPECT_EQ(line_kind::drop_notice, p.kind) << c.line;
    EXPECT_EQ(c.dropped, p.dropped) << c.line;
    EXPECT_EQ(c.subject, p.subject) << c.line;
    EXPECT_EQ(std::string(c.name), std::string(p.subject_name)) << c.line;
    EXPECT_EQ(std::string(c.dropped_ident), std::string(p.dropped_ident)) << c.line;
    EXPECT_EQ(c.place, p.place) << c.line;
  }
}

// A notice whose text a reader of another form tried first (its tail looks
// like an rsyslog repeat line's, "[ test message K]") carries only what
// the notice says: nothing read by the try that failed.
TEST(ParseLogLine, DropNoticeKeepsNothingOfAFailedTry) {
  const struct {
    const char* line;
    uint64_t dropped;
  } cases[] = {
      {"Dec 22 02:35:44 vm rsyslogd: imjournal: 5 messages lost due to rate-limiting [test "
       "message 7]",
       5},
      {"Dec 22 02:35:44 vm rsyslogd-2177: imuxsock lost 8 messages from pid 99 due to "
       "rate-limiting [ test message 12]",
       8},
  };
  for (const auto& c : cases) {
    const parsed_line p = parse_log_line(c.line);
    EXPECT_EQ(line_kind::drop_notice, p.kind) << c.line;
    EXPECT_EQ(c.dropped, p.dropped) << c.line;
    EXPECT_EQ(0, p.number) << c.line;
    EXPECT_EQ(0u, p.copies) << c.line;
    EXPECT_EQ("", std::string(p.header)) << c.line;
    EXPECT_EQ("vm", std::string(p.host)) << c.line;
  }
}

// A whole line this time, not a header, as line_ident_matches works on the parsed line and has to
// choose between its fields and its header.
struct field_ident_case {
  const char* line;
  const char* tag;
  bool matches;
  // True when the line names no sender at all, which is why it then matches a tag it cannot
  // confirm.
  bool no_ident;
};

// An empty ident field and a line without any header are different things. With "-" or no
// SYSLOG_IDENTIFIER the sender is known to have no ident, so only the empty tag matches; "test
// message 1" alone tells nothing, so "load" matches and line_has_no_ident says that the match
// proves little.
TEST(LineIdentMatches, FieldForms) {
  // The ident and pid are also tried joined together: x and 1 make "x[1]", which matches that tag,
  // while x and 12 make "x[12]", which does not. The last two rows have no fields and check that
  // such lines still go by their header.
  const field_ident_case cases[] = {
      {"<134>1 - vm load - - - test message 1", "load", true, false},
      {"<134>1 - vm load - - - test message 1", "loa", false, false},
      {"<134>1 - vm load - - - test message 1", "vm load", false, false},
      // A daemon that read "x[1]: " as ident x, pid 1.
      {"<134>1 - vm x 1 - - test message 1", "x[1]", true, false},
      {"<134>1 - vm x 1 - - test message 1", "x", true, false},
      {"<134>1 - vm x 12 - - test message 1", "x[1]", false, false},
      {"<134>1 - vm - - - - test message 1", "load", false, false},
      {"<134>1 - vm - - - - test message 1", "", true, false},
      {"{\"MESSAGE\":\"test message 1\",\"SYSLOG_IDENTIFIER\":\"load\"}", "load", true, false},
      {"{\"MESSAGE\":\"test message 1\",\"SYSLOG_IDENTIFIER\":\"other\"}", "load", false, false},
      {"{\"MESSAGE\":\"test message 1\"}", "load", false, false},
      {"{\"MESSAGE\":\"test message 1\"}", "", true, false},
      {"test message 1", "load", true, true},
      {"Dec 22 02:29:50 vm load: test message 1", "load", true, false},
  };
  // Both calls take the same parsed line, so a match and the reason to doubt it are checked
  // together.
  for (const field_ident_case& c : cases) {
    const parsed_line p = parse_log_line(c.line);
    EXPECT_EQ(c.matches, line_ident_matches(p, c.tag)) << c.line << " -t " << c.tag;
    EXPECT_EQ(c.no_ident, line_has_no_ident(p)) << c.line;
  }
}

// The ident a test message's line names, as the hint of a wrong -t gives
// it, in every form that names one.
TEST(LineIdent, EveryForm) {
  const struct {
    const char* line;
    const char* ident;
  } cases[] = {
      {"Dec 22 02:29:50 vm load: test message 1", "load"},
      {"Dec 22 02:29:50 vm load[4242]: test message 1", "load"},
      {"Dec 22 02:29:50 vm x[1][42]: test message 1", "x[1]"},
      {"Dec 22 02:29:50 vm load: message repeated 2 times: [ test message 1]", "load"},
      {"2026-12-22T10:12:23.918715+00:00 vm load2: test message 1", "load2"},
      {"Dec 22 02:29:50 vm user.notice load: test message 1", "load"},
      {"<134>Dec 22 02:35:39 load: test message 1", "load"},
      {"<134>Dec 22 02:35:39 : test message 1", ""},
      {"<134>1 2026-12-22T10:12:23Z vm load - - - test message 1", "load"},
      {"<134>1 2026-12-22T10:12:23Z vm load 42 - - test message 1", "load"},
      {"<134>1 2026-12-22T10:12:23Z vm - - - - test message 1", ""},
      {"70 <134>1 2026-12-22T10:12:23Z vm load - - - test message 1", "load"},
      {"{\"MESSAGE\":\"test message 1\",\"SYSLOG_IDENTIFIER\":\"other\"}", "other"},
      {"{\"MESSAGE\":\"test message 1\"}", ""},
      {"test message 1", ""},
  };
  for (const auto& c : cases) {
    const parsed_line p = parse_log_line(c.line);
    EXPECT_NE(line_kind::other, p.kind) << c.line;
    EXPECT_EQ(std::string(c.ident), std::string(line_ident(p))) << c.line;
  }
}

// Shared by the tests of functions that take a text and return a part of it, where an empty want
// means that there is no such part.
struct text_pair_case {
  const char* text;
  const char* other;
  const char* want;
};

// The pid has to be digits in brackets right before ": ", with an ident in front of them. Whatever
// falls short of that gives an empty result and no error.
TEST(HeaderPid, Table) {
  // "load[4a]" gives nothing, in line with IdentMatches, where "load[12a]" is not load with a pid.
  // "[42]: " gives nothing either, as no ident comes before the bracket.
  const text_pair_case cases[] = {
      {"Dec 22 02:40:01 vm load[4242]: ", "", "4242"},
      {"load[1]: ", "", "1"},
      {"Dec 22 02:40:01 vm load: ", "", ""},
      {"Dec 22 02:40:01 vm load[]: ", "", ""},
      {"Dec 22 02:40:01 vm load[4a]: ", "", ""},
      {"[42]: ", "", ""},
      {"", "", ""},
  };
  for (const text_pair_case& c : cases)
    EXPECT_EQ(std::string(c.want), std::string(header_pid(c.text))) << c.text;
}

// Takes an ident by itself, as a notice's dropped_ident holds it, with no header before it and no
// ": " after it. It must therefore match from its first character, and only a "[digits]" pid may
// follow the tag.
TEST(NoticeIdentMatches, Table) {
  // "load[77]" matches two tags: "load", with the pid set aside, and "load[77]", as the whole
  // text. Empty brackets are no pid, so "load[]" does not match "load".
  const struct {
    const char* ident;
    const char* tag;
    bool matches;
  } cases[] = {
      {"load", "load", true},         {"load[77]", "load", true}, {"load[]", "load", false},
      {"load[7a]", "load", false},    {"loader", "load", false},  {"load", "loader", false},
      {"load[77]", "load[77]", true}, {"xload", "load", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.matches, notice_ident_matches(c.ident, c.tag)) << c.ident << " -t " << c.tag;
}

// The host is the word after the time, but only if an ident or an empty one's place follows it. In
// "<134>Dec 22 02:35:39 load: " that word is already the ident, so the result must be empty and
// not "load".
TEST(LineHost, EveryFormThatCarriesOne) {
  // With "vm local3.debug load: " the first word after the time is taken, not the one next to the
  // ident. A line cut off after "vm" gives nothing, since nothing after it shows that it is a
  // host. The JSON row is empty too: its _HOSTNAME is reached through parse_log_line's host field.
  const text_pair_case cases[] = {
      {"Dec 22 02:35:39 vm load: test message 1", "", "vm"},
      {"Dec  2 02:35:39 vm.example.org load[7]: test message 1", "", "vm.example.org"},
      {"Dec 22 02:35:45 vm local3.debug load: test message 2", "", "vm"},
      {"2026-12-22T02:35:39.131566+00:00 h1 load: test message 1", "", "h1"},
      {"2026-12-22T10:12:23.918715+0000 vm load[21144]: test message 1", "", "vm"},
      {"<134>1 2026-12-22T02:35:39.131566+00:00 h2 load - - - test message 1", "", "h2"},
      {"<134>1 - - load - - - test message 1", "", ""},
      // Raw datagrams name the ident after the time; -o cat names nothing.
      {"<134>Dec 22 02:35:39 load: test message 3", "", ""},
      {"<134>Dec 22 02:35:39 load[4]: test message 3", "", ""},
      {"test message 1", "", ""},
      {"Dec 22 02:35:39", "", ""},
      {"Dec 22 02:35:39 vm", "", ""},
      {"{\"_HOSTNAME\":\"vm\",\"MESSAGE\":\"test message 1\"}", "", ""},
  };
  // Works on the raw line, so it needs no parsed_line and finds a host whatever the message says.
  for (const text_pair_case& c : cases)
    EXPECT_EQ(std::string(c.want), std::string(line_host(c.text))) << c.text;
}
}  // namespace

namespace {

struct stats_line_case {
  const char* line;
  const char* counter;
  uint64_t dropped;
  const char* host;
};

// impstats' lines under its own ident, in every form: the counter, its
// running total and the host the header gives.
TEST(ParseLogLine, StatisticsLinesOfImpstats) {
  const stats_line_case cases[] = {
      {"Dec 24 13:57:28 vm rsyslogd-pstats: main Q: origin=core.queue size=5 discarded.full=3 "
       "discarded.nf=4 ",
       "main Q", 7, "vm"},
      {"2026-12-22T10:00:01.000001+00:00 vm rsyslogd-pstats: imuxsock: origin=imuxsock "
       "submitted=9 ratelimit.discarded=2 ",
       "imuxsock", 2, "vm"},
      {"<46>1 2026-12-22T10:00:01.000001+00:00 vm rsyslogd-pstats - - - main Q: "
       "origin=core.queue discarded.full=5 discarded.nf=0",
       "main Q", 5, "vm"},
      {"<46>1 2026-12-22T10:00:01+00:00 web rsyslogd-pstats - - [meta sequenceId=\"1\"] main Q: "
       "origin=core.queue discarded.full=5 discarded.nf=0",
       "main Q", 5, "web"},
      {"99 <46>1 2026-12-22T10:00:01.000001+00:00 vm rsyslogd-pstats - - - main Q: "
       "origin=core.queue discarded.full=6 discarded.nf=0",
       "main Q", 6, "vm"},
      {"{\"MESSAGE\":\"main Q: origin=core.queue discarded.full=8 discarded.nf=0\","
       "\"SYSLOG_IDENTIFIER\":\"rsyslogd-pstats\",\"_HOSTNAME\":\"vm\",\"_TRANSPORT\":\"syslog\"}",
       "main Q", 8, "vm"},
      // An entry that mentions a message is read as a stats line all the same.
      {"{\"MESSAGE\":\"main Q: origin=core.queue discarded.full=8 discarded.nf=0\","
       "\"SYSLOG_IDENTIFIER\":\"rsyslogd-pstats\",\"_HOSTNAME\":\"vm\",\"_COMM\":\"message\"}",
       "main Q", 8, "vm"},
      {"Dec 24 13:57:28 vm syslog.info rsyslogd-pstats: main Q: origin=core.queue "
       "discarded.full=1 discarded.nf=0 ",
       "main Q", 1, "vm"},
  };
  for (const stats_line_case& c : cases) {
    const parsed_line p = parse_log_line(c.line);
    EXPECT_EQ(line_kind::drop_notice, p.kind) << c.line;
    EXPECT_TRUE(p.cumulative) << c.line;
    EXPECT_EQ(std::string(c.counter), std::string(p.counter)) << c.line;
    EXPECT_EQ(c.dropped, p.dropped) << c.line;
    EXPECT_EQ(std::string(c.host), std::string(p.host)) << c.line;
  }
}

// A statistics line that impstats did not write: inside another program's
// message, after a word of it, or under its ident where the form tells it
// apart (a journal entry of a unit's output, of the kernel, of journald).
TEST(ParseLogLine, StatisticsLinesOfOthersNotCounted) {
  const char* const lines[] = {
      "Dec 24 13:57:28 vm evil: rsyslogd-pstats: main Q: origin=core.queue discarded.full=3 ",
      "2026-12-22T10:00:01.000001+00:00 vm evil: x rsyslogd-pstats: main Q: origin=core.queue "
      "discarded.full=3 ",
      "<14>1 2026-12-22T10:00:01.000001+00:00 vm evil - - - rsyslogd-pstats: main Q: "
      "origin=core.queue discarded.full=3",
      "<14>1 2026-12-22T10:00:01.000001+00:00 vm evil - - - x rsyslogd-pstats: main Q: "
      "origin=core.queue discarded.full=3",
      "<14>1 2026-12-22T10:00:01+00:00 vm evil - - [meta sequenceId=\"1\"] x rsyslogd-pstats: main "
      "Q: origin=core.queue discarded.full=3",
      "99 <14>1 2026-12-22T10:00:01.000001+00:00 vm evil - - - x rsyslogd-pstats: main Q: "
      "origin=core.queue discarded.full=3",
      "{\"MESSAGE\":\"x rsyslogd-pstats: main Q: origin=core.queue discarded.full=3\","
      "\"SYSLOG_IDENTIFIER\":\"evil\",\"_HOSTNAME\":\"vm\"}",
      "{\"MESSAGE\":\"main Q: origin=core.queue discarded.full=3\",\"SYSLOG_IDENTIFIER\":"
      "\"rsyslogd-pstats\",\"_HOSTNAME\":\"vm\",\"_TRANSPORT\":\"stdout\"}",
      "{\"MESSAGE\":\"main Q: origin=core.queue discarded.full=3\",\"SYSLOG_IDENTIFIER\":"
      "\"rsyslogd-pstats\",\"_HOSTNAME\":\"vm\",\"_TRANSPORT\":\"kernel\"}",
      "{\"MESSAGE\":\"main Q: origin=core.queue discarded.full=3\",\"SYSLOG_IDENTIFIER\":"
      "\"rsyslogd-pstats\",\"_HOSTNAME\":\"vm\",\"_TRANSPORT\":\"driver\"}",
      "Dec 24 13:57:28 vm syslog.info evil: rsyslogd-pstats: main Q: origin=core.queue "
      "discarded.full=1 ",
      // impstats' ident with a text it never writes.
      "Dec 24 13:57:28 vm rsyslogd-pstats: main Q: origin=core.queue discarded.full=x ",
  };
  for (const char* line : lines)
    EXPECT_EQ(line_kind::other, parse_log_line(line).kind) << line;
}

// rsyslog's notice in the journal is its own only when it came as its
// lines come: through the syslog socket or the journal's own, or with no
// transport said; never as a unit's output or the kernel's.
TEST(ParseLogLine, RsyslogNoticesInTheJournalByTransport) {
  const std::pair<const char*, line_kind> cases[] = {
      {"syslog", line_kind::drop_notice}, {"journal", line_kind::drop_notice},
      {"", line_kind::drop_notice},       {"stdout", line_kind::other},
      {"kernel", line_kind::other},       {"driver", line_kind::other},
  };
  for (const auto& [transport, kind] : cases) {
    const std::string line =
        std::string(
            "{\"MESSAGE\":\"imuxsock lost 5 messages due to rate-limiting\","
            "\"SYSLOG_IDENTIFIER\":\"rsyslogd\"") +
        (*transport != '\0' ? std::string(",\"_TRANSPORT\":\"") + transport + "\"" : "") + "}";
    EXPECT_EQ(kind, parse_log_line(line).kind) << line;
  }
}

// rsyslog's notices that a window began give no count: they say so.
TEST(ParseLogLine, NoticesThatAWindowBegan) {
  const std::pair<const char*, bool> cases[] = {
      {"Dec 22 02:35:41 vm rsyslogd: imuxsock[pid: 5935, name: /x] from <vm:load>: begin to drop "
       "messages due to rate-limiting",
       true},
      {"Dec 22 02:35:44 vm rsyslogd: imuxsock[pid: 5935, name: /x]: 70 messages lost due to "
       "rate-limiting",
       false},
      {"Dec 22 02:35:44 vm rsyslogd-2177: imuxsock begins to drop messages from pid 99 due to "
       "rate-limiting",
       true},
      {"Dec 22 02:35:44 vm rsyslogd-2177: imuxsock lost 812 messages from pid 99 due to "
       "rate-limiting",
       false},
      {"Jul 31 04:53:19 vm rsyslogd[3336]: imjournal from <vm:load>: begin to drop messages due "
       "to rate-limiting",
       true},
      {"Dec 22 02:40:02 vm systemd-journald[312]: Suppressed 40 messages from session-3.scope",
       false},
  };
  for (const auto& [line, begins] : cases) {
    const parsed_line p = parse_log_line(line);
    EXPECT_EQ(line_kind::drop_notice, p.kind) << line;
    EXPECT_EQ(begins, p.begins) << line;
  }
}

TEST(LineTimeText, EveryFormThatCarriesOne) {
  const text_pair_case cases[] = {
      {"Dec 22 02:35:39 vm load: test message 1", "", "Dec 22 02:35:39"},
      {"Dec  2 02:35:39 vm load: test message 1", "", "Dec  2 02:35:39"},
      {"2026-12-22T02:35:39.131566+00:00 h1 load: test message 1", "",
       "2026-12-22T02:35:39.131566+00:00"},
      {"<134>1 2026-12-22T02:35:39Z h2 load - - - test message 1", "", "2026-12-22T02:35:39Z"},
      {"82 <134>1 2026-12-22T02:35:39Z h2 load - - - test message 1", "", "2026-12-22T02:35:39Z"},
      {"<134>Dec 22 02:35:39 load: test message 3", "", "Dec 22 02:35:39"},
      {"<134>1 - - load - - - test message 1", "", ""},
      {"test message 1", "", ""},
      {"{\"__REALTIME_TIMESTAMP\":\"1\",\"MESSAGE\":\"test message 1\"}", "", ""},
  };
  for (const text_pair_case& c : cases)
    EXPECT_EQ(std::string(c.want), std::string(line_time_text(c.text))) << c.text;
}

// Every field of a reading, so that two readings compare as one string and a
// difference shows which field it is.
std::string fields_of(const parsed_line& p) {
  return "kind " + std::string(line_kind_name(p.kind)) + " number " + std::to_string(p.number) +
         " copies " + std::to_string(p.copies) + " dropped " + std::to_string(p.dropped) +
         " header [" + std::string(p.header) + "] any_ident " + std::to_string(p.any_ident) +
         " form " + std::to_string(static_cast<int>(p.form)) + " ident [" + std::string(p.ident) +
         "] pid [" + std::string(p.pid) + "] host [" + std::string(p.host) + "] unit [" +
         std::string(p.unit) + "] realtime [" + std::string(p.realtime) + "] subject " +
         std::to_string(static_cast<int>(p.subject)) + " [" + std::string(p.subject_name) +
         "] dropped_ident [" + std::string(p.dropped_ident) + "] place " +
         std::to_string(static_cast<int>(p.place)) + " begins " + std::to_string(p.begins) +
         " cumulative " + std::to_string(p.cumulative) + " counter [" + std::string(p.counter) +
         "]";
}

struct entry_case {
  std::string name;
  std::string line;
  line_kind kind;
  int32_t number;
  const char* ident;
};

// The shortcut that finds a journal entry's fields by its quotes against
// the walk over each field, on entries made to mislead it: each row read
// both ways gives the same reading, field for field, and the reading the
// row expects.
TEST(ParseLogLine, JournalShortcutAgreesWithTheWalk) {
  std::vector<entry_case> cases = {
      {"plain", R"({"MESSAGE":"test message 1","SYSLOG_IDENTIFIER":"load","_PID":"7"})",
       line_kind::message, 1, "load"},
      {"escaped quotes hide a key in a value",
       R"({"X":"a\",\"MESSAGE\":\"test message 9","MESSAGE":"test message 2"})", line_kind::message,
       2, ""},
      {"escaped quotes hide the only MESSAGE", R"({"X":"a\",\"MESSAGE\":\"test message 9"})",
       line_kind::other, 0, ""},
      {"an escaped backslash before a closing quote",
       R"({"X":"a\\","MESSAGE":"test message 3","SYSLOG_IDENTIFIER":"load"})", line_kind::message,
       3, "load"},
      {"an escaped backslash, then an escaped quote",
       R"({"X":"a\\\",\"MESSAGE\":\"test message 9\"","MESSAGE":"test message 4"})",
       line_kind::message, 4, ""},
      {"a key's name as a value", R"({"X":"MESSAGE","MESSAGE":"test message 5"})",
       line_kind::message, 5, ""},
      {"separators inside a value", R"({"X":",\":\"{}","MESSAGE":"test message 6"})",
       line_kind::message, 6, ""},
      {"duplicate keys: the last", R"({"MESSAGE":"test message 8","MESSAGE":"test message 9"})",
       line_kind::message, 9, ""},
      {"duplicate keys: an escaped one is not read",
       R"({"MESSAGE":"test message 8","MESSAGE":"test\u0020message 9"})", line_kind::message, 8,
       ""},
      {"duplicate idents",
       R"({"SYSLOG_IDENTIFIER":"a","MESSAGE":"test message 7",)"
       R"("SYSLOG_IDENTIFIER":"b"})",
       line_kind::message, 7, "b"},
      {"the key at the end", R"({"_PID":"1","SYSLOG_IDENTIFIER":"x","MESSAGE":"test message 10"})",
       line_kind::message, 10, "x"},
      {"values of other kinds",
       R"({"MESSAGE":"test message 11","X":[1,2],"Y":{"MESSAGE":"test message 12"},"Z":null,)"
       R"("N":5,"SYSLOG_IDENTIFIER":"load"})",
       line_kind::message, 11, "load"},
      {"a key inside an array",
       R"({"X":["a","MESSAGE":"test message 13"],"MESSAGE":"test message 14"})", line_kind::message,
       14, ""},
      {"a key inside an object", R"({"Y":{"MESSAGE":"test message 13"}})", line_kind::other, 0, ""},
      {"MESSAGE as bytes", R"({"MESSAGE":[116,101],"A":"b"})", line_kind::other, 0, ""},
      {"an empty value", R"({"X":,"MESSAGE":"test message 15"})", line_kind::message, 15, ""},
      {"cut in a value", R"({"MESSAGE":"test message 1)", line_kind::other, 0, ""},
      {"cut after a value", R"({"MESSAGE":"test message 1")", line_kind::other, 0, ""},
      {"cut after a comma", R"({"MESSAGE":"test message 1",)", line_kind::other, 0, ""},
      {"cut in a key", R"({"MESSAGE":"test message 1","SYS)", line_kind::other, 0, ""},
      {"cut after a key", R"({"MESSAGE")", line_kind::other, 0, ""},
      {"cut after a colon", R"({"MESSAGE":)", line_kind::other, 0, ""},
      {"one quote", R"({")", line_kind::other, 0, ""},
      {"a brace alone", "{", line_kind::other, 0, ""},
      {"empty", "{}", line_kind::other, 0, ""},
      {"an empty key and value", R"({"":""})", line_kind::other, 0, ""},
      {"a backslash at the end", R"({"MESSAGE":"test message 1\)", line_kind::other, 0, ""},
      {"an escape in an ident", R"({"MESSAGE":"test message 16","SYSLOG_IDENTIFIER":"lo\u0061d"})",
       line_kind::message, 16, ""},
      {"an escape in a key", R"({"MESS\u0041GE":"test message 17"})", line_kind::other, 0, ""},
      {"an escaped slash", R"({"MESSAGE":"test message 18","X":"a\/b"})", line_kind::message, 18,
       ""},
      {"spaces", R"({ "MESSAGE" : "test message 19" , "SYSLOG_IDENTIFIER":"load" })",
       line_kind::message, 19, "load"},
      {"a space before the colon", R"({"MESSAGE" :"test message 20"})", line_kind::message, 20, ""},
      {"no comma", R"({"MESSAGE":"test message 1" "X":"y"})", line_kind::other, 0, ""},
      {"two colons", R"({"MESSAGE"::"test message 1"})", line_kind::other, 0, ""},
      {"a colon for a comma", R"({"MESSAGE":"test message 1":"X":"y"})", line_kind::other, 0, ""},
      {"a comma for a colon", R"({"MESSAGE","test message 1"})", line_kind::other, 0, ""},
      {"a trailing comma", R"({"MESSAGE":"test message 1",})", line_kind::other, 0, ""},
      {"text after the brace", R"({"MESSAGE":"test message 21"}junk\")", line_kind::message, 21,
       ""},
      {"fields after the brace", R"({"MESSAGE":"test message 22"},"MESSAGE":"test message 23"})",
       line_kind::message, 22, ""},
      {"a carriage return", "{\"MESSAGE\":\"test message 24\"}\r", line_kind::message, 24, ""},
      {"bytes beyond ASCII", "{\"MESSAGE\":\"test message 25\",\"X\":\"\xc3\xa9\xff\"}",
       line_kind::message, 25, ""},
      {"a zero byte", std::string("{\"X\":\"a\0b\",\"MESSAGE\":\"test message 26\"}", 39),
       line_kind::message, 26, ""},
      {"journald's notice",
       R"({"_TRANSPORT":"driver","SYSLOG_IDENTIFIER":"systemd-journald","_HOSTNAME":"vm",)"
       R"("MESSAGE":"Suppressed 40 messages from session-3.scope"})",
       line_kind::drop_notice, 0, ""},
      {"journald's notice from another transport",
       R"({"_TRANSPORT":"stdout","SYSLOG_IDENTIFIER":"systemd-journald",)"
       R"("MESSAGE":"Suppressed 40 messages from session-3.scope"})",
       line_kind::other, 0, ""},
      {"impstats' entry",
       R"({"SYSLOG_IDENTIFIER":"rsyslogd-pstats","_TRANSPORT":"syslog","_HOSTNAME":"vm",)"
       R"("MESSAGE":"imuxsock: origin=imuxsock submitted=5 ratelimit.discarded=3"})",
       line_kind::drop_notice, 0, ""},
      {"a quote as \\u0022 hides a key in a value",
       R"({"X":"\u0022,\u0022MESSAGE\u0022:\u0022test message 9","MESSAGE":"test message 30"})",
       line_kind::message, 30, ""},
      {"null before the message", R"({"X":null,"MESSAGE":"test message 31"})", line_kind::message,
       31, ""},
      {"MESSAGE as null", R"({"MESSAGE":null,"X":"test message 5"})", line_kind::other, 0, ""},
      {"bytes as numbers, quotes' codes among them",
       R"({"X":[34,77,69,83,83,65,71,69,34,58,34],"MESSAGE":"test message 32"})",
       line_kind::message, 32, ""},
      {"a key in an array of strings after the message",
       R"({"MESSAGE":"test message 33","X":["\"","MESSAGE\":\"test message 9"]})",
       line_kind::message, 33, ""},
      {"an object before the message",
       R"({"Y":{"MESSAGE":"test message 9","Z":[1]},"MESSAGE":"test message 34"})",
       line_kind::message, 34, ""},
      {"a repeated key, the second an array",
       R"({"MESSAGE":"test message 35","SYSLOG_IDENTIFIER":"load","MESSAGE":[116,101]})",
       line_kind::message, 35, "load"},
      {"a repeated key, the second null",
       R"({"SYSLOG_IDENTIFIER":"load","MESSAGE":"test message 36","SYSLOG_IDENTIFIER":null})",
       line_kind::message, 36, "load"},
      {"a brace inside the last value", R"({"MESSAGE":"test message 37","X":"}"})",
       line_kind::message, 37, ""},
      {"cut after every field it reads",
       R"({"SYSLOG_IDENTIFIER":"load","MESSAGE":"test message 38","_PID":"7","X":"y")",
       line_kind::other, 0, ""},
      {"cut in the last value, a brace in it",
       R"({"SYSLOG_IDENTIFIER":"load","MESSAGE":"test message 39","X":"y}")", line_kind::other, 0,
       ""},
      {"a real journal's entry",
       R"({"SYSLOG_IDENTIFIER":"load","_RUNTIME_SCOPE":"system","_UID":"0",)"
       R"("__REALTIME_TIMESTAMP":"1798983483790870","SYSLOG_TIMESTAMP":"Jan  3 13:38:03 ",)"
       R"("_SYSTEMD_SLICE":"-.slice","_BOOT_ID":"e7541e2e9fac4acd83b4e557233ec07c",)"
       R"("MESSAGE":"test message 3","_HOSTNAME":"vm","_SYSTEMD_UNIT":"burst-load.service",)"
       R"("_TRANSPORT":"syslog","_CMDLINE":"/usr/bin/syslog-burst -b 0 -t load -n 2000 -s 0",)"
       R"("_GID":"0","_SOURCE_REALTIME_TIMESTAMP":"1798983483790564",)"
       R"("_SYSTEMD_CGROUP":"/burst-load.service","__CURSOR":"s=46e6014e0ba0438aa8c002ab4212e242;)"
       R"(i=5;b=e7541e2e9fac4acd83b4e557233ec07c;m=35fccbdf8;t=6642a7b821616;x=53bf084cd87c09f2",)"
       R"("_EXE":"/usr/bin/syslog-burst","_MACHINE_ID":"3d1219c7c4c5404aaa1f6d2a48adfda4",)"
       R"("PRIORITY":"5","__MONOTONIC_TIMESTAMP":"14492155384","_CAP_EFFECTIVE":"1fffeffffff",)"
       R"("_COMM":"syslog-burst","_PID":"23898"})",
       line_kind::message, 3, "load"},
      {"impstats' entry with an escape",
       R"({"SYSLOG_IDENTIFIER":"rsyslogd-pstats","X":"\"","_TRANSPORT":"syslog",)"
       R"("MESSAGE":"imuxsock: origin=imuxsock submitted=5 ratelimit.discarded=3"})",
       line_kind::drop_notice, 0, ""},
  };
  // A quote, a backslash, a key and the closing brace on each side of each
  // border of the 64-byte blocks the shortcut reads.
  for (int pad = 0; pad < 140; ++pad) {
    const std::string padding(static_cast<size_t>(pad), 'p');
    const std::string name = "padded by " + std::to_string(pad);
    cases.push_back({name, R"({"X":")" + padding + R"(","MESSAGE":"test message 27","_PID":"3"})",
                     line_kind::message, 27, ""});
    cases.push_back({name + ", an escape after",
                     R"({"X":")" + padding + R"(","MESSAGE":"test message 28","Y":"\""})",
                     line_kind::message, 28, ""});
    cases.push_back({name + ", cut", R"({"X":")" + padding + R"(","MESSAGE":"test message 29")",
                     line_kind::other, 0, ""});
    cases.push_back(
        {name + ", a key escaped in it",
         R"({"X":")" + padding + R"(\",\"MESSAGE\":\"test message 9","MESSAGE":"test message 40"})",
         line_kind::message, 40, ""});
    cases.push_back({name + ", in the key",
                     R"({"X)" + padding + R"(":"a","MESSAGE":"test message 41"})",
                     line_kind::message, 41, ""});
  }
  for (const entry_case& c : cases) {
    const parsed_line shortcut = parse_log_line(c.line);
    EXPECT_EQ(fields_of(parse_log_line_walking(c.line)), fields_of(shortcut)) << c.name;
    EXPECT_EQ(c.kind, shortcut.kind) << c.name;
    EXPECT_EQ(c.number, shortcut.number) << c.name;
    EXPECT_EQ(std::string(c.ident), std::string(shortcut.ident)) << c.name;
  }
}

}  // namespace
