// Recognising the lines of a receiver's output that matter to a load test.
//
// Daemons write the message after a header of their own (timestamp, host,
// perhaps facility.level, then "ident: " or "ident[pid]: "); journalctl -o cat
// and raw captures write less. parse_log_line finds, in any of these forms,
// a "test message N" line, a repeat-reduction line that stands for further
// copies of one (or, with a count no daemon writes, for copies unknown), or
// a daemon's notice that it dropped messages. It reads the line only: no
// allocation, no copy.
#ifndef SYSLOG_BURST_CHECK_LOG_LINE_H_
#define SYSLOG_BURST_CHECK_LOG_LINE_H_

#include <cstdint>
#include <string_view>

enum class line_kind {
  // Nothing the checker counts.
  other,
  // "test message N".
  message,
  // A repeat-reduction line: N more copies of "test message K" arrived.
  repeat,
  // The daemon says it dropped messages (rate limiting, suppression).
  drop_notice,
  // A repeat-reduction line in full whose count is more than a daemon
  // writes (above max_repeat_count): the copies it stands for are unknown.
  bad_repeat,
};

// Daemons write a repeat line's count as a C int: the largest count read.
constexpr uint64_t max_repeat_count = INT32_MAX;

struct parsed_line {
  line_kind kind = line_kind::other;
  // message, repeat and bad_repeat: the number in the message text.
  int32_t number = 0;
  // message: 1; repeat: the copies the line stands for.
  uint64_t copies = 0;
  // drop_notice: messages the daemon says it dropped; 0 when it does not say.
  uint64_t dropped = 0;
  // message, repeat and bad_repeat: everything before the message text, ending in ": "
  // unless empty (journalctl -o cat).
  std::string_view header;
  // A repeat line under syslog-ng's own ident: it matches any -t.
  bool any_ident = false;
};

// Classifies one line, without its newline (a trailing '\r' is allowed).
parsed_line parse_log_line(std::string_view line);

// The common case of parse_log_line alone: a "test message N" line, its
// number and its header (as parse_log_line gives them). False otherwise.
bool parse_message_line(std::string_view line, int32_t& number, std::string_view& header);

// Whether a header names ident tag ("tag: " or "tag[pid]: " after a space,
// a '>' or the start), the tag taken as given whatever it ends in: "x[1]: "
// and "x[1][42]: " name "x[1]", "x[42]: " names "x". An empty header (no
// ident in the line) matches any tag.
bool ident_matches(std::string_view header, std::string_view tag);

#endif  // SYSLOG_BURST_CHECK_LOG_LINE_H_
