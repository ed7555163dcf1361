// syslog-burst-ramp's command line: getopt_long over "t:p:jh" and the long
// forms, into the settings record. Nothing here writes output or exits:
// what the command line asks for, or the first thing wrong with it, is
// returned to main, which refuses a bad one before anything is sent.
#ifndef SYSLOG_BURST_RAMP_OPTIONS_H_
#define SYSLOG_BURST_RAMP_OPTIONS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ramp/ramp_settings.h"

enum class ramp_action {
  // Send the steps of settings.
  run,
  // --help: the usage line and the options, on standard output.
  help,
  // --version: ramp_version, on standard output.
  version,
  // A bad command line: error (when getopt has not said it already), then
  // the usage line, on standard error.
  bad_command_line,
};

struct ramp_command {
  ramp_action action = ramp_action::run;
  ramp_settings settings;
  // bad_command_line: the reason; empty when getopt has said it.
  std::string error;
};

// Reads argv. now_us, the wall clock in microseconds since 1970, is what
// --start-at is held to: a time already past, or more than a day ahead, is
// refused.
ramp_command read_ramp_command(int argc, char** argv, int64_t now_us);

// The usage line (ending in a newline).
extern const char ramp_usage[];
// What --help prints after the usage line.
extern const char ramp_help[];
// "syslog-burst-ramp VERSION\n".
extern const char ramp_version[];

// The most steps a run takes.
constexpr size_t max_steps = 1000;

// Reads --rates' list: rates apart by commas, each in messages a second
// with at most three decimals, above 0 and at most 10,000,000. False, with
// the reason in error, for anything else.
bool parse_rate_list(std::string_view text, std::vector<millirate>& rates, std::string& error);

// Reads --ramp's FROM:TO:FACTOR into its rates: FROM*FACTOR^k, each rounded
// to the thousandth, while below TO, then TO. FROM at most TO, FACTOR above
// 1 with at most six decimals. False, with the reason in error, otherwise.
bool parse_ramp(std::string_view text, std::vector<millirate>& rates, std::string& error);

// Reads --start-at: seconds since 1970 (at most six decimals), or an RFC
// 3339 time ("2027-01-03T10:00:00Z", "2027-01-03 11:00:00.25+01:00"), into
// microseconds since 1970. False for anything else.
bool parse_start_at(std::string_view text, int64_t& us);

#endif  // SYSLOG_BURST_RAMP_OPTIONS_H_
