// The one line matcher: its word-at-a-time shortcut gives exactly what the
// general parser gives for every line it takes, takes every common line of
// the tool's numbers (1 to 10 digits, negative after a wrap), and leaves the
// rest to the general path.
#include "check/line/line_matcher.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "check/line/host_finder.h"

namespace {

// A result, every kind by its name, so that a difference shows in full;
// all but the pid, unit and host, which the shortcut never gives.
std::string shown(const matched_line& m) {
  return std::string(line_kind_name(m.kind)) + " number " + std::to_string(m.number) + " copies " +
         std::to_string(m.copies) + " dropped " + std::to_string(m.dropped) +
         (m.ident_matched ? " of the ident" : " not of the ident") +
         (m.no_ident ? ", no ident" : "") + " subject " +
         std::to_string(static_cast<int>(m.subject)) + " '" + std::string(m.subject_name) + "'" +
         (m.dropped_ident_matched ? ", began with the ident" : "");
}

struct agree_case {
  const char* tag;  // nullptr: no -t
  std::string line;
};

std::string row_name(const agree_case& c) {
  // Appended piece by piece: GCC 12 at -O3 takes "\"" + std::string(...)
  // for an overlapping copy (-Wrestrict).
  std::string name = "-t ";
  if (c.tag != nullptr)
    name.append("\"").append(c.tag).append("\"");
  else
    name += "(none)";
  return name.append(": \"").append(c.line).append("\"");
}

// The reading loop's inline message_number gives the matcher's, and its
// commonest step either the same number or -1 (left to the rest).
void expect_finder_agrees(const line_matcher& matcher, const agree_case& c) {
  const message_finder finder = make_message_finder(matcher);
  const int64_t number = message_number(matcher, c.line);
  EXPECT_EQ(number, message_number(finder, c.line)) << row_name(c);
  const int64_t quick =
      line_matcher_detail::short_message_number(finder.message, finder.quick_minimum, c.line);
  if (quick != -1) {
    EXPECT_EQ(number, quick) << row_name(c);
  }
  const int64_t wide =
      line_matcher_detail::wide_message_number(finder.message, finder.quick_minimum, c.line);
  if (wide != no_message_number) {
    EXPECT_EQ(number, wide) << row_name(c);
    EXPECT_EQ(-1, quick) << row_name(c);
  }
  EXPECT_EQ(number, line_matcher_detail::long_message_number(matcher, c.line)) << row_name(c);
  // And after the host, where the host finder calls the header plain.
  const line_host_word word = find_line_host_word(c.line);
  if (word.plain) {
    EXPECT_EQ(number,
              message_number_after_host(finder, c.line, word.host.data() + word.host.size()))
        << row_name(c);
  }
}

const std::string rsyslog = "Dec 22 02:30:02 vm load: ";
const std::string repeat = rsyslog + "message repeated ";
// RFC 5424 as rsyslog's RSYSLOG_SyslogProtocol23Format and syslog-ng write
// it: the header up to APP-NAME, and what follows it.
const std::string protocol23 = "<134>1 2026-12-22T10:12:32.106053+00:00 vm ";
const std::string syslog_ng = "<140>1 2026-12-22T10:12:32+00:00 vm ";
const std::string sequence = " - - [meta sequenceId=\"12\"] ";
// A HOSTNAME that ends past the spaces the shortcut reads at once.
const std::string far_host =
    "<134>1 2026-12-22T10:12:32.106053+00:00 a-host-name-of-forty-bytes.example.org ";

// Lines in the shortcut's forms, of numbers and counts a run can give.
TEST(LineMatcher, ShortcutTakesTheCommonLinesAsTheGeneralPathReadsThem) {
  const agree_case cases[] = {
      {"load", rsyslog + "test message 1"},
      {"load", rsyslog + "test message 0"},
      {"load", rsyslog + "test message 9"},
      {"load", rsyslog + "test message 10"},
      {"load", rsyslog + "test message 1234567"},
      {"load", rsyslog + "test message 9999999"},
      {"load", rsyslog + "test message 10000000"},
      {"load", rsyslog + "test message 12345678"},
      {"load", rsyslog + "test message 99999999"},
      {"load", rsyslog + "test message 100000000"},
      {"load", rsyslog + "test message 123456789"},
      {"load", rsyslog + "test message 1000000000"},
      {"load", rsyslog + "test message 2000000000"},
      {"load", rsyslog + "test message 2147483647"},
      {"load", rsyslog + "test message -1"},
      {"load", rsyslog + "test message -10"},
      {"load", rsyslog + "test message -7654321"},
      {"load", rsyslog + "test message -87654321"},
      {"load", rsyslog + "test message -987654321"},
      {"load", rsyslog + "test message -1000000000"},
      {"load", rsyslog + "test message -2147483647"},
      {"load", rsyslog + "test message -2147483648"},
      {nullptr, rsyslog + "test message 42"},
      {nullptr, "Dec 22 02:30:02 vm other[77]: test message -2147483648"},
      {nullptr, "123456789: test message 1"},  // the shortest line it takes without -t
      {"", "Dec 22 02:30:02 vm : test message 5"},
      {"x[1]", "Dec 22 02:30:02 vm x[1]: test message 1"},
      {"pid]", "Dec 22 02:30:02 vm pid]: test message 2147483647"},
      {"an-ident-longer-than-24-bytes[1]",
       "Dec 22 02:30:02 vm an-ident-longer-than-24-bytes[1]: test message 1000000007"},
      {"load", "<13>Dec 22 02:30:02 load: test message 5"},
      // rsyslog's repeat lines, counts odd and even, numbers of every width.
      {"load", repeat + "2 times: [ test message 3]"},
      {"load", repeat + "1 times: [ test message 3]"},
      {"load", repeat + "0 times: [ test message 3]"},
      {"load", repeat + "007 times: [ test message 3]"},
      {"load", repeat + "3 times: [ test message 0]"},
      {"load", repeat + "12345678 times: [ test message 7]"},
      {"load", repeat + "1000000000 times: [ test message 7]"},
      {"load", repeat + "2147483647 times: [ test message 7]"},
      {"load", repeat + "2 times: [ test message 12345678]"},
      {"load", repeat + "2 times: [ test message 2147483647]"},
      {"load", repeat + "2 times: [ test message -1]"},
      {"load", repeat + "5 times: [ test message -2147483648]"},
      {nullptr, repeat + "2 times: [ test message 1999999999]"},
      {"x[1]", "Dec 22 02:30:02 vm x[1]: message repeated 3 times: [ test message 9]"},
      // RFC 5424, its ident the APP-NAME: rsyslog's two spaces, or one, or
      // many, a BOM after them; numbers of every width.
      {"load", protocol23 + "load - - -  test message 1"},
      {"load", protocol23 + "load - - - test message 1"},
      {"load", protocol23 + "load - - -      test message 7"},
      {"load", protocol23 + "load - - - \xEF\xBB\xBFtest message 5"},
      {"load", protocol23 + "load - - -   \xEF\xBB\xBFtest message 5"},
      {"load", protocol23 + "load - - -  test message 0"},
      {"load", protocol23 + "load - - -  test message 1234567"},
      {"load", protocol23 + "load - - -  test message 12345678"},
      {"load", protocol23 + "load - - -  test message 2147483647"},
      {"load", protocol23 + "load - - -  test message -1"},
      {"load", protocol23 + "load - - -  test message -2147483648"},
      // syslog-ng's, with its structured data, one element or more, quoted
      // values holding ']', '[', escaped quotes and backslashes.
      {"load", syslog_ng + "load" + sequence + "test message 1"},
      {"load", syslog_ng + "load" + sequence + "test message -1000000000"},
      {"load",
       syslog_ng + "load - - [meta sequenceId=\"1\"][origin ip=\"10.0.0.1\"] test message 2"},
      {"load", syslog_ng + "load - - [x@1 a=\"]\"] test message 3"},
      {"load", syslog_ng + "load - - [x@1 a=\"[\" b=\"\\\"]\\\\\"] test message 4"},
      {"load", syslog_ng + "load - - [x@1 a=\"\\]\"][y] test message 5"},
      {"load", syslog_ng + "load - - [x@1] test message 6"},
      {"load", syslog_ng + "load - - [x@1 a=\"test message 1\"] test message 6"},
      {"load", syslog_ng + "load - - [meta sequenceId=\"1234567\"] test message 7"},
      {"load", syslog_ng + "load - - [meta sequenceId=\"12345678\"] test message 8"},
      {"load", syslog_ng + "load - - [meta sequenceId=\"\"] test message 9"},
      {"load", syslog_ng + "load - - [meta sequenceId=\"1\" x=\"]\"] test message 10"},
      {"load", syslog_ng + "load - - [meta sequenceId=\"1\"][x@2 y=\"\\\"\"] test message 11"},
      {"load", syslog_ng + "load - - [meta sequenceId=\"1\"]   \xEF\xBB\xBFtest message 12"},
      // sequenceId values of any bytes up to the quote that ends them: as
      // many as one search reads, one more, others than digits, escapes.
      {"load", syslog_ng + "load - - [meta sequenceId=\"123456789012\"] test message 13"},
      {"load", syslog_ng + "load - - [meta sequenceId=\"1234567890123456\"] test message 14"},
      {"load", syslog_ng + "load - - [meta sequenceId=\"12345678901234567\"] test message 15"},
      {"load", syslog_ng + "load - - [meta sequenceId=\"a]b[c d\"] test message 16"},
      {"load", syslog_ng + "load - - [meta sequenceId=\"1\\\"2\"] test message 17"},
      {"load", syslog_ng + "load - - [meta sequenceId=\"1\\\\\"] test message 18"},
      {"load", syslog_ng + "load - - [meta sequenceId=\"1\"] test message 1"},
      {"load", syslog_ng + "load - - [meta sequenceId=\"1\\\"]\"] test message 19"},
      {"load", syslog_ng + "load - - [meta sequenceId=\"1\"x] test message 20"},
      {"load", syslog_ng + "load - - [meta sequenceId=\"1\\]\"] test message 21"},
      // Fields past the first 64 bytes, and lines shorter than that.
      {"load", far_host + "load - - -  test message 1"},
      {nullptr, protocol23 + "an-ident-longer-than-the-spaces-read-at-once - - - test message 2"},
      {nullptr, "<13>1 - - x - - - test message 3"},
      // Octet-counted, as syslog() over TCP frames it: the count unread.
      {"load", "82 " + syslog_ng + "load" + sequence + "test message 1"},
      {"load", "1 " + protocol23 + "load - - -  test message 2147483647"},
      {"load", "1234567890 " + protocol23 + "load - - -  test message 9"},
      // Priorities of one to three digits; nil TIME and HOST.
      {"load", "<0>1 2026-12-22T10:12:32Z vm load - - - test message 1"},
      {"load", "<191>1 2026-12-22T10:12:32Z vm load - - - test message 1"},
      {"load", "<13>1 - - load - - - test message 3"},
      // Idents: none given, empty (a nil APP-NAME), with brackets, long,
      // and a HOST that ends in ':' before it.
      {nullptr, protocol23 + "other - - -  test message 42"},
      {nullptr, protocol23 + "- - - -  test message 42"},
      {nullptr, "87 " + syslog_ng + "x" + sequence + "test message -5"},
      {"", protocol23 + "- - - -  test message 5"},
      {"x[1]", protocol23 + "x[1] - - -  test message 1"},
      {"pid]", protocol23 + "pid] - - -  test message 1"},
      {"an-ident-longer-than-24-bytes[1]",
       protocol23 + "an-ident-longer-than-24-bytes[1] - - -  test message 1000000007"},
      {"load", "<134>1 2026-12-22T10:12:32Z vm: load - - - test message 8"},
      {"c", "<1>1 a b c - - - test message 1"},
  };
  for (const agree_case& c : cases) {
    const line_matcher_ptr matcher = make_line_matcher(c.tag);
    const matched_line general = match_by_general_path(*matcher, c.line);
    matched_line fast;
    ASSERT_TRUE(match_by_shortcut(*matcher, c.line, fast)) << row_name(c);
    EXPECT_EQ(shown(general), shown(fast)) << row_name(c);
    // And the line counts: these are all lines of the ident.
    EXPECT_TRUE(general.ident_matched) << row_name(c);
    EXPECT_EQ(shown(general), shown(match_line(*matcher, c.line))) << row_name(c);
    expect_finder_agrees(*matcher, c);
  }
}

// syslog-ng's form with structured data made of the bytes that decide
// where it ends (quotes, backslashes, brackets, spaces) among others, and
// of syslog-ng's own element whole or cut: whatever the shortcut takes, it
// reads as the general path does, and it takes over a twentieth of them.
TEST(LineMatcher, ShortcutReadsAnyStructuredDataAsTheGeneralPath) {
  const char* const pieces[] = {
      "[meta sequenceId=\"", "\"]",  "\"",  "\\", "]", "[", " ", "x", "12345678", "=",
      "[x@1 a=\"",           "\"] ", "\\\""};
  const line_matcher_ptr matcher = make_line_matcher("load");
  std::mt19937 random(17);
  int taken = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string data;
    for (unsigned n = random() % 8; n > 0; --n)
      data += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    // Two rounds in three open as syslog-ng's element does, whole or cut
    // after its value.
    const std::string own = "[meta sequenceId=\"" + std::to_string(random() % 100000);
    switch (random() % 3) {
      case 0:
        data = own + data;
        break;
      case 1:
        data = own + "\"]" + data;
        break;
      default:
        break;
    }
    const agree_case c{"load",
                       syslog_ng + "load - - " + data + " test message " + std::to_string(round)};
    const matched_line general = match_by_general_path(*matcher, c.line);
    matched_line fast;
    if (match_by_shortcut(*matcher, c.line, fast)) {
      ++taken;
      EXPECT_EQ(shown(general), shown(fast)) << row_name(c);
    }
    EXPECT_EQ(shown(general), shown(match_line(*matcher, c.line))) << row_name(c);
    expect_finder_agrees(*matcher, c);
  }
  EXPECT_GT(taken, 1000);
}

// Lines near those forms that the general path decides, most of them not
// counted: a shortcut that took any of them would have to read them as it
// does, and for the ones it rejects there is nothing to take.
TEST(LineMatcher, ShortcutLeavesTheRestToTheGeneralPath) {
  const agree_case cases[] = {
      // Numbers "%d" never writes.
      {"load", rsyslog + "test message 00"},
      {"load", rsyslog + "test message 07"},
      {"load", rsyslog + "test message 0000007"},
      {"load", rsyslog + "test message 01234567"},
      {"load", rsyslog + "test message 012345678"},
      {"load", rsyslog + "test message 0123456789"},
      {"load", rsyslog + "test message 0000000001"},
      {"load", rsyslog + "test message -0"},
      {"load", rsyslog + "test message -00"},
      {"load", rsyslog + "test message -07"},
      {"load", rsyslog + "test message -0123456789"},
      {"load", rsyslog + "test message --1"},
      {"load", rsyslog + "test message +1"},
      {"load", rsyslog + "test message 1x"},
      {"load", rsyslog + "test message "},
      {"load", rsyslog + "test message -"},
      // Too long or out of an int32's range.
      {"load", rsyslog + "test message 2147483648"},
      {"load", rsyslog + "test message 4294967295"},
      {"load", rsyslog + "test message 9999999999"},
      {"load", rsyslog + "test message -2147483649"},
      {"load", rsyslog + "test message -9999999999"},
      {"load", rsyslog + "test message 12345678901"},
      {"load", rsyslog + "test message 10000000000"},
      {"load", rsyslog + "test message -12345678901"},
      {"load", rsyslog + "test message 123456789012345678"},
      // Endings the shortcut does not read.
      {"load", rsyslog + "test message 5\r"},
      {"load", rsyslog + "test message 1234567890\r"},
      {"load", rsyslog + "test message -5 "},
      {"load", repeat + "2 times: [ test message 3]\r"},
      // Idents: with a pid, of another ident, or an ident the -t only ends.
      {"load", "Dec 22 02:30:02 vm load[42]: test message 5"},
      {"x[1]", "Dec 22 02:30:02 vm x[1][42]: test message 5"},
      {"x[1]", "Dec 22 02:30:02 vm x[42]: test message 5"},
      {"x", "Dec 22 02:30:02 vm x[42]: test message 5"},
      {"1]", "Dec 22 02:30:02 vm x[1]: test message 5"},
      {"load", "Dec 22 02:30:02 vm overload: test message 5"},
      {"load", "Dec 22 02:30:02 vm other: test message 5"},
      {"load", "Dec 22 02:30:02 vm load: a test message 5"},
      {"load", "Dec 22 02:30:02 vm load:test message 5"},
      {"", "Dec 22 02:30:02 vm load: test message 5"},
      // A "TAG: " inside another program's message, or after an RFC 5424
      // line's fields: the ident is the header's first one, or APP-NAME.
      {"load", "Dec 22 02:30:02 vm evil: load: test message 50"},
      {nullptr, "Dec 22 02:30:02 vm evil: load: test message 50"},
      {"load", "2026-12-22T02:29:50.419762+00:00 vm evil[7]: x load: test message 1234567890"},
      {"load", "2026-12-22T02:29:50.419762+00:00 vm: load: test message 22"},
      {"load", "<134>1 2026-12-22T10:12:32.106053+00:00 vm other - - - load: test message 1"},
      {"load", "87 <134>1 2026-12-22T10:12:32.106053+00:00 vm other - - - load: test message 1"},
      {nullptr, "<134>1 2026-12-22T10:12:32.106053+00:00 vm other - - - load: test message 1"},
      {"load", "Dec 22 02:30:02 vm evil: load: message repeated 5 times: [ test message 3]"},
      {nullptr, "a: message repeated 2 times: [ b: message repeated 5 times: [ test message 1]"},
      // RFC 5424 lines of another APP-NAME, or one the -t only begins or
      // ends; "load: " or other text in MSG; MSG not the message alone.
      {"load", protocol23 + "other - - -  test message 1"},
      {"load", protocol23 + "loader - - -  test message 1"},
      {"load", protocol23 + "loa - - -  test message 1"},
      {"load", protocol23 + "xload - - -  test message 1"},
      {"load", protocol23 + "- - - -  test message 1"},
      {"", protocol23 + "load - - -  test message 1"},
      {"-", protocol23 + "- - - -  test message 1"},
      {"load", protocol23 + "load - - -  load: test message 1"},
      {nullptr, protocol23 + "load - - -  load: test message 1"},
      {"load", syslog_ng + "other" + sequence + "load: test message 1"},
      {"load", "80 " + syslog_ng + "other" + sequence + "load: test message 1"},
      {nullptr, syslog_ng + "other" + sequence + "load: test message 1"},
      {"load", protocol23 + "load - - -  a test message 1"},
      {"load", protocol23 + "load - - -  test message 01"},
      {"load", protocol23 + "load - - -  test message -0"},
      {"load", protocol23 + "load - - -  test message 2147483648"},
      {"load", protocol23 + "load - - -  test message 1\r"},
      {"load", protocol23 + "load - - -  test message 1 "},
      // With a PROCID (the general path notes the pid), or a MSGID; a -t
      // of a space, which no field holds.
      {"load", protocol23 + "load 4242 - -  test message 1"},
      {"load[4242]", protocol23 + "load 4242 - -  test message 1"},
      {nullptr, protocol23 + "load 4242 - -  test message 1"},
      {"load", protocol23 + "load - ID47 -  test message 1"},
      {"load", protocol23 + "load 1 - - test message 1"},
      {"load", protocol23 + "load - x - test message 1"},
      {"lo ad", protocol23 + "lo ad - - - test message 1"},
      {"load", protocol23 + "loadX- - - test message 1"},
      // Headers that are no RFC 5424 one, or not in full.
      {"load", "<1345>1 2026-12-22T10:12:32Z vm load - - - test message 1"},
      {"load", "<>1 2026-12-22T10:12:32Z vm load - - - test message 1"},
      {"load", "<134>2 2026-12-22T10:12:32Z vm load - - - test message 1"},
      {"load", "<134>1  2026-12-22T10:12:32Z vm load - - - test message 1"},
      {"load", "<134>1 2026-12-22T10:12:32Z vm load - - test message 1"},
      {"load", "<134>1 2026-12-22T10:12:32Z vm load - - -x test message 1"},
      {"load", protocol23 + "load - - [meta a=\"1\"]test message 1"},
      {"load", protocol23 + "load - - [meta a=\"1\" test message 1"},
      {"load", protocol23 + "load - - [meta a=\"] test message 1"},
      {"load", protocol23 + "load - - [meta a=\"\\ test message 1"},
      {"load", protocol23 + "load - - [meta a=\"\\test message 1"},
      {"load", protocol23 + "load - - [meta a=\"\\\"test message 1"},
      {"load", protocol23 + "load - - meta] test message 1"},
      {"load", protocol23 + "load - - [meta sequenceId=\"1\"]test message 1"},
      {"load", protocol23 + "load - - [meta sequenceId=\"1\" test message 1"},
      {"load", protocol23 + "load - - [meta sequenceId=\"1\"]x test message 1"},
      {"load", protocol23 + "load - - [meta sequenceId=\"1] test message 1"},
      {"load", protocol23 + "load - - [meta sequenceId=\"1\\\"] test message 1"},
      {"load", protocol23 + "load - - [meta sequenceId=\"1\\] test message 1"},
      {"load", protocol23 + "load - - [meta sequenceId=\"1\"] [x] test message 1"},
      {"load", far_host + "other - - -  test message 1"},
      {"load", far_host + "load - - - test message 1 x"},
      {nullptr, protocol23 + "an-ident-longer-than-the-spaces-read-at-once - - test message 2"},
      {"load", protocol23 + "load - - - \xEF\xBB\xBF test message 1"},
      {"load", protocol23 + "load - - - \xEF\xBB\xBEtest message 1"},
      {"load", protocol23 + "load - - -\xEF\xBB\xBFtest message 1"},
      {"load", protocol23 + "load - - [x]\xEF\xBB\xBFtest message 1"},
      {"load", protocol23 + "load - - - \xEF\xBBtest message 1"},
      {"load", protocol23 + "load - - - \xEF\xBB\xBF\xEF\xBB\xBFtest message 1"},
      {"load", "12345678901 " + protocol23 + "load - - -  test message 1"},
      {"load", "82 " + syslog_ng.substr(1) + "load" + sequence + "test message 1"},
      {"load", "82" + syslog_ng + "load" + sequence + "test message 1"},
      {"load", "<134>1 2026-12-22T10:12:32Z vm load - - - load - - - test message 1"},
      // Lines too short for the words the shortcut reads.
      {nullptr, "test message 1"},
      {nullptr, "a: test message 12"},
      {nullptr, "12345678: test message 1"},
      {nullptr, "x: test message -2147483648"},
      {"load", "vm load: test message 1"},
      {"load", "load: message repeated 2 times: [ test message 3]"},
      // Repeat lines the shortcut does not read, or that are not repeat lines.
      {"load", repeat + "2147483648 times: [ test message 7]"},
      {"load", repeat + "9999999999 times: [ test message 7]"},
      {"load", repeat + "12345678901 times: [ test message 7]"},
      {"load", repeat + "00000000002 times: [ test message 7]"},
      {"load", repeat + " times: [ test message 7]"},
      {"load", repeat + "x times: [ test message 7]"},
      {"load", repeat + "-2 times: [ test message 7]"},
      {"load", repeat + "2 times: [ test message 03]"},
      {"load", repeat + "2 times: [ test message -0]"},
      {"load", repeat + "2 times: [ test message 2147483648]"},
      {"load", repeat + "2 times: [ test message 12345678901]"},
      {"load", repeat + "2 times: [test message 3]"},
      {"load", repeat + "2 times: [   test message 3]"},
      {"load", repeat + "2 times: [ test message 3 ]"},
      {"load", "Dec 22 02:30:02 vm other: message repeated 2 times: [ test message 3]"},
      {"load", "Dec 22 02:30:02 vm load[4]: message repeated 2 times: [ test message 3]"},
      {"load",
       "Dec 22 02:35:47 vm load[5962]: Last message 'test message 4' repeated 3 times, suppressed "
       "by syslog-ng on vm"},
      {"load",
       "Dec 22 02:35:47 vm syslog-ng[7]: Last message 'test message -6' repeated 4 times, "
       "suppressed by syslog-ng on vm"},
      // A line that opens with '{' is a journal entry, and the journal has
      // no repeat reduction: a repeat line's text at its end, after an
      // entry cut short or after a whole one, stands for no copies.
      {"load",
       "{\"MESSAGE\":\"test message 68\",\"SYSLOG_IDENTIFIER\":\"load\",\"_PID\":\"m load: "
       "message repeated 2 times: [ test message 31]"},
      {nullptr,
       "{\"MESSAGE\":\"test message 68\",\"SYSLOG_IDENTIFIER\":\"load\",\"_PID\":\"m load: "
       "message repeated 2 times: [ test message 31]"},
      {"load",
       "{\"MESSAGE\":\"test message 134\",\"SYSLOG_IDENTIFIER\":\"limited\",\"_CMDLINE\":\"-t "
       "limi7-01-03T10:04:34.799477+00:00 vm load: message repeated 2 times: [ test message 59]"},
      {"load",
       "{\"MESSAGE\":\"test message 5\",\"SYSLOG_IDENTIFIER\":\"load\"} vm load: message "
       "repeated 2 times: [ test message 5]"},
      // Drop notices and lines of no interest.
      {"load",
       "Dec 22 02:35:44 vm rsyslogd: imuxsock[pid: 5935, name: /usr/bin/syslog-burst]: 70 messages "
       "lost due to rate-limiting (30 allowed within 2 seconds)"},
      {"load", "Dec 22 02:40:02 vm systemd-journald[312]: Suppressed 40 messages from session-3"},
      {"load", "Dec 22 02:30:02 vm CRON[123]: (root) CMD (run-parts /etc/cron.hourly)"},
      {"load", ""},
      {"load", "]"},
  };
  for (const agree_case& c : cases) {
    const line_matcher_ptr matcher = make_line_matcher(c.tag);
    const matched_line general = match_by_general_path(*matcher, c.line);
    matched_line fast;
    if (match_by_shortcut(*matcher, c.line, fast)) {
      EXPECT_EQ(shown(general), shown(fast)) << row_name(c);
    }
    EXPECT_EQ(shown(general), shown(match_line(*matcher, c.line))) << row_name(c);
    EXPECT_EQ(shown(general), shown(match_line_without_number(*matcher, c.line))) << row_name(c);
    EXPECT_EQ(no_message_number, message_number(*matcher, c.line)) << row_name(c);
    expect_finder_agrees(*matcher, c);
  }
}

struct wide_case {
  const char* tag;
  std::string line;
  int64_t wide;  // what wide_message_number gives
};

// The step for eight to ten digits and the negative numbers at its edges:
// it takes the lines it should, and what it gives is what message_number,
// the out-of-line path and the general parser give.
TEST(LineMatcher, WideStepAtItsEdges) {
  constexpr int64_t none = no_message_number;
  const wide_case cases[] = {
      // Eight, nine and ten digits, and the ends of the range.
      {"load", rsyslog + "test message 10000000", 10000000},
      {"load", rsyslog + "test message 12345678", 12345678},
      {"load", rsyslog + "test message 99999999", 99999999},
      {"load", rsyslog + "test message 100000000", 100000000},
      {"load", rsyslog + "test message 123456789", 123456789},
      {"load", rsyslog + "test message 999999999", 999999999},
      {"load", rsyslog + "test message 1000000000", 1000000000},
      {"load", rsyslog + "test message 1999999999", 1999999999},
      {"load", rsyslog + "test message 2147483647", 2147483647},
      {"load", rsyslog + "test message 2147483648", none},
      {"load", rsyslog + "test message 2999999999", none},
      {"load", rsyslog + "test message 4294967295", none},
      {"load", rsyslog + "test message 9999999999", none},
      {"load", rsyslog + "test message 12345678901", none},
      // Negative numbers.
      {"load", rsyslog + "test message -10000000", -10000000},
      {"load", rsyslog + "test message -12345678", -12345678},
      {"load", rsyslog + "test message -123456789", -123456789},
      {"load", rsyslog + "test message -1000000000", -1000000000},
      {"load", rsyslog + "test message -2147483647", -2147483647},
      {"load", rsyslog + "test message -2147483648", INT32_MIN},
      {"load", rsyslog + "test message -2147483649", none},
      {"load", rsyslog + "test message -4294967296", none},
      {"load", rsyslog + "test message -12345678901", none},
      // Fewer digits: the short step's or the out-of-line path's lines.
      {"load", rsyslog + "test message 1234567", none},
      {"load", rsyslog + "test message -1234567", none},
      {"load", rsyslog + "test message -1", none},
      // Leading zeros, "-0", signs the tool never writes.
      {"load", rsyslog + "test message 00000000", none},
      {"load", rsyslog + "test message 01234567", none},
      {"load", rsyslog + "test message 012345678", none},
      {"load", rsyslog + "test message 0123456789", none},
      {"load", rsyslog + "test message 0000000000", none},
      {"load", rsyslog + "test message -0", none},
      {"load", rsyslog + "test message -00000000", none},
      {"load", rsyslog + "test message -01234567", none},
      {"load", rsyslog + "test message -000000000", none},
      {"load", rsyslog + "test message -0000000000", none},
      {"load", rsyslog + "test message -0123456789", none},
      {"load", rsyslog + "test message --5", none},
      {"load", rsyslog + "test message --12345678", none},
      {"load", rsyslog + "test message --2147483648", none},
      {"load", rsyslog + "test message +12345678", none},
      {"load", rsyslog + "test message x12345678", none},
      {"load", rsyslog + "test message  12345678", none},
      {"load", rsyslog + "test message 12345678\r", none},
      {"load", rsyslog + "test message -", none},
      // Other texts and idents before the number.
      {"load", "Dec 22 02:30:02 vm load[42]: test message 12345678", none},
      {"load", "Dec 22 02:30:02 vm other: test message -2147483648", none},
      {"load", "Dec 22 02:30:02 vm load: test messages 12345678", none},
      {nullptr, "Dec 22 02:30:02 vm other[77]: test message -2147483648", INT32_MIN},
      {"an-ident-longer-than-24-bytes[1]",
       "Dec 22 02:30:02 vm an-ident-longer-than-24-bytes[1]: test message -1000000007",
       -1000000007},
      {"an-ident-longer-than-24-bytes[1]",
       "Dec 22 02:30:02 vm an-ident-longer-than-24-bytez[1]: test message -1000000007", none},
      // Without -t the text is ": test message " and the step reads 24
      // bytes before the number: lines just long enough, and a byte short
      // (the first of them too short for the two words as well).
      {nullptr, "123456789: test message 12345678", 12345678},
      {nullptr, "12345678: test message 12345678", none},
      {nullptr, "123456789: test message 123456789", 123456789},
      {nullptr, "12345678: test message 123456789", none},
      {nullptr, "123456789: test message 2147483647", 2147483647},
      {nullptr, "12345678: test message 2147483647", none},
      {nullptr, "123456789: test message -2147483648", INT32_MIN},
      {nullptr, "12345678: test message -2147483648", none},
      {nullptr, "123456789: test message -12345678", -12345678},
      {nullptr, "12345678: test message -12345678", none},
  };
  for (const wide_case& c : cases) {
    const agree_case row{c.tag, c.line};
    const line_matcher_ptr matcher = make_line_matcher(c.tag);
    const message_finder finder = make_message_finder(*matcher);
    EXPECT_EQ(c.wide, line_matcher_detail::wide_message_number(finder.message, finder.quick_minimum,
                                                               c.line))
        << row_name(row);
    const int64_t number = message_number(*matcher, c.line);
    if (c.wide != none) {
      EXPECT_EQ(c.wide, number) << row_name(row);
    }
    const matched_line general = match_by_general_path(*matcher, c.line);
    const bool counted = general.kind == line_kind::message && general.ident_matched;
    if (number != none) {
      ASSERT_TRUE(counted) << row_name(row);
      EXPECT_EQ(general.number, number) << row_name(row);
    }
    if (!counted) {
      EXPECT_EQ(none, number) << row_name(row);
    }
    EXPECT_EQ(shown(general), shown(match_line(*matcher, c.line))) << row_name(row);
    expect_finder_agrees(*matcher, row);
  }
}

// Every line of the log fixtures, the forged ones too.
std::vector<std::string> fixture_lines() {
  std::vector<std::string> lines;
  for (const std::string& dir : {std::string(FIXTURE_DIR), std::string(FIXTURE_DIR) + "/forged"}) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
      continue;
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() <= 4 || name.substr(name.size() - 4) != ".log")
        continue;
      std::ifstream in(dir + "/" + name, std::ios::binary);
      for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    }
    closedir(d);
  }
  return lines;
}

// Where the host finder calls a header plain, the number read after the
// host is the one read from the line's start, whatever the ident: for
// every line of the log fixtures, and for collector lines each of whose
// bytes is set in turn to each of the bytes that steer the finder and the
// matcher.
TEST(LineMatcher, AfterTheHostAsFromTheStart) {
  std::vector<std::string> lines = fixture_lines();
  ASSERT_FALSE(lines.empty());
  const std::string bases[] = {
      "2026-12-22T10:00:00.000001+00:00 host12 host12: test message 1234567",
      "2026-12-22T10:00:00+00:00 h load: test message 12345678",
      "Dec 22 10:00:00 vm load: test message -2147483648",
      "Dec  2 10:00:00 vm load[12]: test message 5",
      "2026-12-22T10:00:00.000001+00:00 vm x[1]: test message 99",
      "2026-12-22T10:00:00.000001+00:00 h load: message repeated 2 times: [ test message 3]",
      // Another program's message that holds the ident's text.
      "2026-12-22T10:00:00.000001+00:00 vm evil: load: test message 5",
      "Dec 22 10:00:00 vm evil: load: test message 5",
      "Dec 22 10:00:00 vm  load: test message 5",
  };
  const char steering[] = {' ', ':', '-', '0', '9', 'x', '<', '1', '[', 'T'};
  for (const std::string& base : bases) {
    lines.push_back(base);
    for (size_t at = 0; at < base.size(); ++at) {
      for (const char c : steering) {
        std::string line = base;
        line[at] = c;
        lines.push_back(line);
      }
    }
  }
  size_t plain = 0;
  size_t numbers = 0;
  for (const char* tag : {static_cast<const char*>(nullptr), "load", "host12", "h", "vm", "", "-",
                          "x[1]", "load[12]"}) {
    const line_matcher_ptr matcher = make_line_matcher(tag);
    const message_finder finder = make_message_finder(*matcher);
    for (const std::string& line : lines) {
      const line_host_word word = find_line_host_word(line);
      if (!word.plain)
        continue;
      ++plain;
      const int64_t want = message_number(finder, line);
      numbers += want != no_message_number;
      EXPECT_EQ(want, message_number_after_host(finder, line, word.host.data() + word.host.size()))
          << "-t " << (tag != nullptr ? tag : "(none)") << ": \"" << line << "\"";
    }
  }
  EXPECT_GT(plain, 1000u);
  EXPECT_GT(numbers, 100u);
}

// The reading loop's quick step, which reads a header of 17 to 48 bytes at
// once: headers of every size from 1 to 64 bytes, plain, with ": " at each
// place, or " <" (an octet count before an RFC 5424 line) at each of its
// first 20: what the finder gives is what the matcher's own steps give,
// and a number it gives is the general path's count. The plain headers the
// quick step reads are taken by it, so that the common line keeps its
// short way.
TEST(LineMatcher, QuickStepAtEveryHeaderSize) {
  struct shaped {
    std::string line;
    bool quick;  // the quick step must take it with -t load
  };
  std::vector<shaped> lines;
  for (size_t size = 1; size <= 64; ++size) {
    // The header is the text before " load: test message N", its ": "
    // the one after "load" (a header holds the host's space and all
    // before it): an RFC 3339 time or a classic one, cut or padded with
    // a host to size bytes.
    for (const std::string time : {"2026-12-22T10:00:01.000001+00:00", "Dec 22 10:00:01"}) {
      // size - 1 bytes of the time, a space and a host; the space before
      // "load" is the header's last byte.
      std::string header = (time + " ").substr(0, size - 1);
      header.resize(size - 1, 'h');
      const std::string tail = " load: test message 1234567";
      lines.push_back({header + tail,
                       size >= 17 && size <= 48 && (header + " ").find(": ") == std::string::npos});
      for (size_t at = 0; at + 1 < header.size(); ++at) {
        std::string colon = header;
        colon[at] = ':';
        colon[at + 1] = ' ';
        lines.push_back({colon + tail, false});
      }
      for (size_t at = 0; at < 20 && at + 1 < header.size(); ++at) {
        std::string angle = header;
        angle[at] = ' ';
        angle[at + 1] = '<';
        lines.push_back({angle + tail, false});
      }
    }
  }
  // Octet-counted RFC 5424 lines whose message holds the ident's text, and
  // the same without the count: never the ident's.
  for (const std::string count : {"", "7 ", "1234567890 "}) {
    lines.push_back(
        {count + "<13>1 2026-12-22T10:00:01Z vm x - - - vm load: test message 5", false});
    lines.push_back({count + "<13>1 - vm x - - - load: test message 5", false});
  }
  size_t quick = 0;
  for (const char* tag : {"load", static_cast<const char*>(nullptr)}) {
    const line_matcher_ptr matcher = make_line_matcher(tag);
    const message_finder finder = make_message_finder(*matcher);
    for (const shaped& l : lines) {
      const agree_case row{tag, l.line};
      expect_finder_agrees(*matcher, row);
      const int64_t number = message_number(finder, l.line);
      if (number != no_message_number) {
        const matched_line general = match_by_general_path(*matcher, l.line);
        EXPECT_TRUE(general.kind == line_kind::message && general.ident_matched &&
                    general.number == number)
            << row_name(row);
      }
      if (tag != nullptr && l.quick && has_header_pairs) {
        EXPECT_EQ(1234567, line_matcher_detail::quick_message_number(finder, l.line))
            << row_name(row);
        ++quick;
      }
    }
  }
  if (has_header_pairs) {
    EXPECT_GT(quick, 50u);
  }
}

struct general_case {
  const char* tag;
  std::string line;
  line_kind kind;
  int32_t number;
  uint64_t copies;
  bool ident_matched;
};

// What the general path makes of a few of the lines above, so that the
// rows the shortcut leaves are known to mean what they say: counted as the
// tool's messages, or not.
TEST(LineMatcher, GeneralPathKindsAndIdents) {
  const general_case cases[] = {
      {"load", rsyslog + "test message 5\r", line_kind::message, 5, 1, true},
      {"load", "Dec 22 02:30:02 vm load[42]: test message -5", line_kind::message, -5, 1, true},
      {"x[1]", "Dec 22 02:30:02 vm x[42]: test message 5", line_kind::message, 5, 1, false},
      {"load", "Dec 22 02:30:02 vm other: test message 5", line_kind::message, 5, 1, false},
      {nullptr, "x: test message -2147483648", line_kind::message, INT32_MIN, 1, true},
      {"load", repeat + "2 times: [test message 3]", line_kind::repeat, 3, 2, true},
      {"load", repeat + "00000000002 times: [ test message 7]", line_kind::repeat, 7, 2, true},
      {"load", repeat + "2147483648 times: [ test message 7]", line_kind::bad_repeat, 7, 0, true},
      {"other",
       "Dec 22 02:35:47 vm syslog-ng[7]: Last message 'test message -6' repeated 4 times, "
       "suppressed by syslog-ng on vm",
       line_kind::repeat, -6, 4, true},
      {"load", rsyslog + "test message 07", line_kind::other, 0, 0, false},
      {"load", rsyslog + "test message -0", line_kind::other, 0, 0, false},
      {"load", rsyslog + "test message 2147483648", line_kind::other, 0, 0, false},
      {"load", repeat + "2 times: [ test message 03]", line_kind::other, 0, 0, false},
      // RFC 5424 lines the shortcut leaves: with a PROCID, of the ident or
      // (as "ident[pid]") of its -t; of another APP-NAME; "load: " in MSG.
      {"load", protocol23 + "load 4242 - -  test message 1", line_kind::message, 1, 1, true},
      {"load[4242]", protocol23 + "load 4242 - -  test message 1", line_kind::message, 1, 1, true},
      {"load", protocol23 + "other - - -  test message 1", line_kind::message, 1, 1, false},
      {"-", protocol23 + "- - - -  test message 1", line_kind::message, 1, 1, false},
      {"load", protocol23 + "load - - -  test message 1\r", line_kind::message, 1, 1, true},
      {"load", protocol23 + "load - - -  load: test message 1", line_kind::other, 0, 0, false},
      {"load", syslog_ng + "other" + sequence + "load: test message 1", line_kind::other, 0, 0,
       false},
  };
  for (const general_case& c : cases) {
    const line_matcher_ptr matcher = make_line_matcher(c.tag);
    const matched_line m = match_by_general_path(*matcher, c.line);
    const std::string row = row_name({c.tag, c.line});
    EXPECT_EQ(static_cast<int>(c.kind), static_cast<int>(m.kind)) << row;
    EXPECT_EQ(c.number, m.number) << row;
    EXPECT_EQ(c.copies, m.copies) << row;
    EXPECT_EQ(c.ident_matched, m.ident_matched) << row;
  }
}

}  // namespace
