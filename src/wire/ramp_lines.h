// What syslog-burst-ramp writes and the checker reads of it, defined once.
//
// The ramp sends the same "test message N" messages as the tool, at a
// constant rate in steps, the numbers going on from one step to the next. It
// prints one step line after each step and one pause line before each pause:
//
//   step 1: rate 1000/s, start 1767433200.123456, numbers 1 to 10000, sent 10000, behind at worst
//   0.000012 s, blocked 0 s pause 2 s
//
// with ", cut" at the end of a step line whose step INT or TERM cut short,
// and "numbers none" for a step that sent nothing. A rate is in messages a
// second with at most three decimals, kept as thousandths so that sender and
// checker compute the same schedule from it; a start is the wall clock (UTC)
// in seconds since 1970 with six decimals; a duration is in seconds to the
// microsecond, its trailing zeros dropped. Message k of a step (k from 0) is
// meant to go out at the step's start + k/rate: send_offset_ns gives that
// offset, step_messages the step's message count. Numbers are shown as 32-bit
// signed values, as the counters wrap. Nothing here does I/O or allocates,
// except the format_ functions, which build a line as a string.
#ifndef SYSLOG_BURST_WIRE_RAMP_LINES_H_
#define SYSLOG_BURST_WIRE_RAMP_LINES_H_

#include <cstdint>
#include <string>
#include <string_view>

// A rate in thousandths of a message a second: 1000 is one a second.
using millirate = int64_t;

// Thousandths of a message in one message a second.
constexpr millirate millirate_per_message = 1000;
// The highest rate, 10,000,000 messages a second, in thousandths.
constexpr millirate max_millirate = 10000000000;
// The longest step, and the longest pause, in microseconds: a day.
constexpr int64_t max_step_us = 86400000000;

// One step line, as printed and as read back.
struct ramp_step_line {
  // The step's place in the run, from 1.
  uint32_t step = 0;
  // The step's rate, in thousandths of a message a second.
  millirate rate = 0;
  // The wall clock at the step's start, in microseconds since 1970 (UTC).
  int64_t start_us = 0;
  // The first and last number the step sent, their 32 bits as printed; both
  // 0 when it sent none.
  uint32_t first = 0;
  uint32_t last = 0;
  // Messages the step sent.
  uint32_t sent = 0;
  // The largest lateness of a message against its intended time, in microseconds.
  int64_t behind_us = 0;
  // The time spent in syslog() calls that blocked, in microseconds (see the ramp's docs).
  int64_t blocked_us = 0;
  // Whether INT or TERM cut the step short.
  bool cut = false;
};

// A step line, newline included, as the ramp prints it.
std::string format_ramp_step_line(const ramp_step_line& line);

// Reads a step line (without its newline; trailing '\r's allowed). Any other
// line gives false, with line partly set.
bool parse_ramp_step_line(std::string_view text, ramp_step_line& line);

// The pause line for a pause of pause_us microseconds, newline included.
std::string format_ramp_pause_line(int64_t pause_us);

// Reads a pause line into pause_us. False for any other line.
bool parse_ramp_pause_line(std::string_view text, int64_t& pause_us);

// A rate as printed: "1000", "0.5", "2.125", without a unit.
std::string format_rate(millirate rate);

// A duration or time of microseconds as seconds: all six decimals when
// all_decimals (a start), else with trailing zeros and a bare point dropped.
std::string format_seconds(int64_t us, bool all_decimals);

// Reads all of text as a decimal number of at most decimals fraction digits
// ("10", "0.25", "7."), scaled by 10^decimals into value. False when text
// is anything else (a sign, spaces, an exponent, more decimals) or when the
// scaled value exceeds max.
bool parse_decimal(std::string_view text, int decimals, int64_t max, int64_t& value);

// The messages of a step of step_us microseconds at rate: rate*seconds,
// rounded half up. Exact for rate up to max_millirate and step_us up to
// max_step_us.
uint64_t step_messages(millirate rate, int64_t step_us);

// When message k of a step at rate is meant to go out, in nanoseconds after
// the step's start: k/rate, rounded up so that no message is sent before its
// time. Saturates at INT64_MAX for offsets of nine billion seconds and more.
int64_t send_offset_ns(uint64_t k, millirate rate);

#endif  // SYSLOG_BURST_WIRE_RAMP_LINES_H_
