// What syslog-burst writes and syslog-burst-check reads, defined once.
//
// The tool sends "test message N" and prints a report line after each burst
// and a pause line before each pause; the checker parses those lines back and
// rebuilds the tool's run pattern (runs of 1, 2, ..., M+1 copies of one
// number, M the -i value, a negative M acting as 0). Both read their numeric
// options with convert_number. Nothing here does I/O or allocates, except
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

// A report line, and a pause line, newline included, as the tool prints them.
std::string format_report_line(int32_t burst, int32_t total);
std::string format_pause_line(int32_t iterations, int32_t seconds);

// Reads a report line (without its newline; trailing '\r's allowed) into
// burst and total, their 32 bits as printed. Other lines (pause lines among
// them) give false, with burst and total unchanged or partly set.
bool parse_report_line(std::string_view line, uint32_t& burst, uint32_t& total);

// Reads a pause line the same way. False for any other line.
bool parse_pause_line(std::string_view line, int32_t& iterations, int32_t& seconds);

// Whether line is a pause line.
bool parse_pause_line(std::string_view line);

// The longest run of one number, in copies, for the -i value max_identical:
// max_identical + 1, or 1 when max_identical is 0 or negative.
inline uint64_t run_cycle_of(int32_t max_identical) {
  return max_identical > 0 ? static_cast<uint64_t>(max_identical) + 1 : 1;
}

// The extra copies the run after one of repeat_target extra copies gets: the
// runs grow by one copy up to max_identical extra copies, then start again
// at none.
inline int32_t next_repeat_target(int32_t repeat_target, int32_t max_identical) {
  return repeat_target < max_identical ? repeat_target + 1 : 0;
}

// Converts a numeric option the way strtoul(text, nullptr, 0) does with a
// 32-bit unsigned long, then reads the 32 bits as signed: white space and
// one sign are skipped, 0x selects hex and 0 octal, a magnitude beyond 32
// bits saturates at 4294967295, a minus sign negates modulo 2^32. Never
// fails: text without digits gives 0. The same on every platform.
int32_t convert_number(const char* text);

#endif  // SYSLOG_BURST_WIRE_WIRE_H_
