// Reads the tool's command line into the settings of a run.
//
// read_options fills a run_settings record from its defaults and the
// options, in the order they are met, with getopt and "p:t:b:s:i:n:"; the
// argument of -b, -s, -i or -n is read with convert_number (wire/wire.h)
// and that of -p with parse_priority (cli/priority_names.h). Operands are
// ignored. The first bad option or -p name stops the reading: nothing is
// printed here but getopt's own diagnostic for a bad option, and the caller
// writes options_error_message and exits with bad_command_line_status before
// the syslog client is opened.
#ifndef SYSLOG_BURST_CLI_OPTIONS_H_
#define SYSLOG_BURST_CLI_OPTIONS_H_

#include <string>
#include <string_view>

#include "burst/run_settings.h"

// What stopped the reading of a command line.
enum class options_error {
  none,
  // An unknown option or one without its argument: getopt has said which.
  bad_option,
  // A -p argument whose facility, or whose level, has no name of the tables.
  unknown_facility,
  unknown_level,
};

struct options_result {
  run_settings settings;
  options_error error = options_error::none;
  // The -p argument refused, and its facility text (before its first '.').
  const char* priority_argument = nullptr;
  std::string_view facility_text;
};

// Exit status of a command line that was refused.
constexpr int bad_command_line_status = 1;

// Reads the options of argv over a default run_settings.
options_result read_options(int argc, char** argv);

// The usage line, newline included.
extern const char usage_line[];

// Returns what the tool writes on standard error, after getopt's
// diagnostic if any, when result.error is not none: the usage line after a
// bad option, or the "logger: unknown ..." line after a bad -p. Returns ""
// when there is no error.
std::string options_error_message(const options_result& result);

#endif  // SYSLOG_BURST_CLI_OPTIONS_H_
