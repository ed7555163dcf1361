// The line formats that syslog-burst and syslog-burst-ramp write and
// syslog-burst-check reads, defined in one place.
//
// The tool sends "test message N" and prints a report line after each burst
// and a pause line before each pause; the checker parses those lines back and
// rebuilds the tool's run pattern (runs of 1, 2, ..., M+1 copies of one
// number, M the -i value, a negative M acting as 0). Both read their numeric
// options with convert_number. The ramp sends the same messages at constant
// rates and prints a step line and a pause line of its own (below), which
// the checker reads too. Nothing here does I/O or allocates, except
// the format_ functions, which build a line as a string. Numbers are shown
// as 32-bit signed values, as the tool's counters wrap.
#ifndef SYSLOG_BURST_WIRE_WIRE_H_
#define SYSLOG_BURST_WIRE_WIRE_H_

#include <cstdint>
#include <string>
#include <string_view>

// The text of every message, for printf-style formatting of one int.
inline constexpr char message_format[] = "test message %d";
// What comes before the number in a message's text.
inline constexpr std::string_view message_prefix = "test message ";

// The report line after each burst: the burst's messages, then the run's.
inline constexpr char report_line_format[] = "%d messages sent in burst, total %d messages sent\n";
// The pause line: the bursts still to come, then the pause in seconds.
inline constexpr char pause_line_format[] = "%d iteration(s) remain; sleeping %d sec.\n";

// The message text for number, as the tool sends it.
std::string format_message(int32_t number);

// Return a report line and a pause line, newline included, as the tool
// prints them.
std::string format_report_line(int32_t burst, int32_t total);
std::string format_pause_line(int32_t iterations, int32_t seconds);

// Reads a report line (without its newline; trailing '\r's allowed) into
// burst and total, keeping their 32 bits as printed. Returns false for any
// other line, pause lines included; burst and total may then be unchanged
// or partly set.
bool parse_report_line(std::string_view line, uint32_t& burst, uint32_t& total);

// Reads a pause line the same way. Returns false for any other line.
bool parse_pause_line(std::string_view line, int32_t& iterations, int32_t& seconds);

// Returns whether line is a pause line.
bool parse_pause_line(std::string_view line);

// Returns the longest run of one number, in copies, for the -i value
// max_identical: max_identical + 1, or 1 when max_identical is 0 or
// negative.
inline uint64_t run_cycle_of(int32_t max_identical) {
  return max_identical > 0 ? static_cast<uint64_t>(max_identical) + 1 : 1;
}

// Returns how many extra copies the next run gets when this run had
// repeat_target extra copies. Runs grow by one copy up to max_identical
// extra copies, then start again at none.
inline int32_t next_repeat_target(int32_t repeat_target, int32_t max_identical) {
  return repeat_target < max_identical ? repeat_target + 1 : 0;
}

// Converts a numeric option the way strtoul(text, nullptr, 0) does with a
// 32-bit unsigned long, then reads the 32 bits as signed. White space and
// one sign are skipped, 0x selects hex and 0 octal, a magnitude beyond 32
// bits saturates at 4294967295, and a minus sign negates modulo 2^32. It
// never fails: text without digits gives 0. The result is the same on
// every platform.
int32_t convert_number(const char* text);

// The paced sender's lines. syslog-burst-ramp sends the same messages at a
// constant rate, in steps, the numbers going on from one step to the next
// (every message unique: no identical runs). It prints a step line after
// each step and a pause line before each pause:
//
//   step 1: rate 1000/s, start 1798969800.123456, numbers 1 to 10000,
//       sent 10000, behind 0.000123 s at worst, blocked 0.004567 s in all
//   pause 2.000 s before step 2
//
// The step line is one line, broken here to fit. It ends in ", cut" when
// INT or TERM cut the step short, and says "numbers none" for a step that
// sent nothing. A rate is in messages a second with at most three
// decimals, trailing zeros and point dropped. It is kept as thousandths so
// that sender and checker compute the same schedule from what is printed.
// A start is the wall clock (UTC) in seconds since 1970 with six decimals.
// behind and blocked are seconds with six decimals, and a pause is seconds
// with three. Message k of a step (k from 0) is meant to go out at the
// step's start + k/rate; send_offset_ns gives that offset, and
// step_messages the step's message count.

// A rate in thousandths of a message a second: 1000 is one a second.
using millirate = int64_t;

// The highest rate, 10,000,000 messages a second, in thousandths.
constexpr millirate max_millirate = 10000000000;
// The longest step in microseconds and the longest pause in milliseconds,
// both a day.
constexpr int64_t max_step_us = 86400000000;
constexpr int64_t max_pause_ms = 86400000;

// One step line, as printed and as read back.
struct ramp_step_line {
  // The step's place in the run, from 1.
  uint32_t step = 0;
  // The step's rate, in thousandths of a message a second.
  millirate rate = 0;
  // The wall clock at the step's start, in microseconds since 1970 (UTC).
  int64_t start_us = 0;
  // The first and last number the step sent, their 32 bits as printed.
  // Both are 0 when it sent none.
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

// Returns a step line, newline included, as the ramp prints it.
std::string format_ramp_step_line(const ramp_step_line& line);

// Reads a step line (without its newline; trailing '\r's allowed).
// Returns false for any other line, and line may then be partly set.
bool parse_ramp_step_line(std::string_view text, ramp_step_line& line);

// Returns the pause line, newline included, for a pause of pause_ms
// milliseconds before step next_step.
std::string format_ramp_pause_line(int64_t pause_ms, uint32_t next_step);

// Reads a pause line into pause_ms and next_step. Returns false for any
// other line.
bool parse_ramp_pause_line(std::string_view text, int64_t& pause_ms, uint32_t& next_step);

// Returns a rate as printed: "1000", "0.5", "2.125", without a unit.
std::string format_rate(millirate rate);

// Returns value, a count of 10^-decimals seconds (microseconds for 6,
// milliseconds for 3), as seconds with all those decimals: "0.000123",
// "2.000".
std::string format_seconds(int64_t value, int decimals);

// Reads all of text as a decimal number with at most decimals fraction
// digits ("10", "0.25", "7."), scaled by 10^decimals into value. Returns
// false when text is anything else (a sign, spaces, an exponent, more
// decimals) or when the scaled value exceeds max.
bool parse_decimal(std::string_view text, int decimals, int64_t max, int64_t& value);

// Reads all of text as a count, as -k and --daemon-drops take one: decimal
// digits only, at most UINT64_MAX. Returns false for anything else (empty,
// a sign, spaces, a larger number).
bool read_drop_count(const char* text, uint64_t& value);

// Returns how many messages a step of step_us microseconds at rate sends:
// rate * seconds, rounded half up. It is exact for rate up to
// max_millirate and step_us up to max_step_us.
uint64_t step_messages(millirate rate, int64_t step_us);

// Returns when message k of a step at rate is meant to go out, in
// nanoseconds after the step's start: k/rate, rounded up so that no
// message is sent before its time. It saturates at INT64_MAX for offsets
// of nine billion seconds and more.
int64_t send_offset_ns(uint64_t k, millirate rate);

#endif  // SYSLOG_BURST_WIRE_WIRE_H_
