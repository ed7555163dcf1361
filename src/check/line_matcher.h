// The checker's one way of reading a log line: what kind of line it is, its
// number and copies, and whether it is of the -t ident.
//
// A matcher is made once for the -t ident. match_line classifies a line as
// the general parser (log_line.h) and ident_matches together decide; for
// the commonest lines of a load test's log -- "... TAG: test message N" and
// rsyslog's "... TAG: message repeated N times: [ test message K]", N of any
// number the tool sends (1 to 10 digits, negative after a wrap) -- a
// word-at-a-time shortcut gives the same answer in a few integer operations,
// whatever the number's width, so that the cost of a line does not grow with
// the run. A line the shortcut does not take goes to the general parser.
// Lines are read only: no allocation, no copy.
#ifndef SYSLOG_BURST_CHECK_LINE_MATCHER_H_
#define SYSLOG_BURST_CHECK_LINE_MATCHER_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "check/log_line.h"

// What a line is to the checker.
struct matched_line {
  // other, message, repeat, bad_repeat or drop_notice, as parse_log_line says.
  line_kind kind = line_kind::other;
  // message, repeat and bad_repeat: the number in the message text.
  int32_t number = 0;
  // message: 1; repeat: the copies the line stands for; otherwise 0.
  uint64_t copies = 0;
  // drop_notice: the messages the daemon says it dropped (0 when it does not say).
  uint64_t dropped = 0;
  // message, repeat and bad_repeat: whether the line is of the -t ident
  // (always without -t); false for the other kinds.
  bool ident_matched = false;
};

// The matcher's own state: the ident and the shortcut's texts.
struct line_matcher;

// Frees a matcher.
struct line_matcher_free {
  void operator()(line_matcher* matcher) const;
};

// A matcher, owned.
using line_matcher_ptr = std::unique_ptr<line_matcher, line_matcher_free>;

// A matcher for lines of ident tag; nullptr: lines of any ident.
line_matcher_ptr make_line_matcher(const char* tag);

// What message_number gives a line that is not a common message line of the
// ident: outside the range of any message number.
constexpr int64_t no_message_number = INT64_MIN;

// The number of a "test message N" line of the ident that the shortcut
// takes, or no_message_number (which match_line must then decide). A
// function of the line and the matcher alone, safe on any thread.
int64_t message_number(const line_matcher& matcher, std::string_view line);

// What the line is, the line without its newline (a trailing '\r' allowed).
matched_line match_line(const line_matcher& matcher, std::string_view line);

// match_line for a line that message_number gave no number: the same
// result, without trying that shortcut again.
matched_line match_line_without_number(const line_matcher& matcher, std::string_view line);

// The two paths of match_line on their own, for the tests that hold them
// to each other: the shortcut gives true and sets result when it takes the
// line, false when it leaves it to the general path; the general path
// (parse_log_line, then ident_matches) decides every line.
bool match_by_shortcut(const line_matcher& matcher, std::string_view line, matched_line& result);
matched_line match_by_general_path(const line_matcher& matcher, std::string_view line);

#endif  // SYSLOG_BURST_CHECK_LINE_MATCHER_H_
