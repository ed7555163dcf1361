// Parses the checker's command line with getopt_long over
// "t:r:i:jN:Uk:H:S:f" and the long forms. It fills the settings record,
// including the senders that --sender and a senders file (-S) give.
// Nothing here writes output or exits: what the command line asks for, or
// what is wrong with it, is returned to main.
#ifndef SYSLOG_BURST_CHECK_OPTIONS_H_
#define SYSLOG_BURST_CHECK_OPTIONS_H_

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "check/settings.h"

enum class check_action {
  // Check the logs at argv[optind...] (standard input without any).
  run,
  // --help: the usage line and the options, on standard output.
  help,
  // --version: check_version, on standard output.
  version,
  // A bad command line: error (when getopt has not said it already), then
  // the usage line, on standard error.
  bad_command_line,
};

struct check_command {
  check_action action = check_action::run;
  check_settings settings;
  // bad_command_line: the reason; empty when getopt has said it.
  std::string error;
};

// Parses argv and leaves the operands at argv[optind...]. A -t ident that
// holds ": " is a bad command line, because daemons end an ident there.
check_command read_check_command(int argc, char** argv);

// Returns the usage text (several lines, each ending in a newline). It
// names every option check_help lists, so the short text a bad option
// gets leaves none out.
extern const char check_usage[];
// Returns what --help prints after the usage line.
extern const char check_help[];
// "syslog-burst-check VERSION\n".
extern const char check_version[];

// Parses one sender as a senders file or --sender gives it: "HOST IDENT
// REPORT [MAX-IDENTICAL]", with words separated by spaces or tabs. "-"
// means any host or ident, or no report. Returns false, with the reason in
// error, for anything else.
bool parse_sender(std::string_view text, check_sender& sender, std::string& error);

// Reads a senders file with one sender per line, skipping blank lines and
// lines that start with '#'. Returns false, with "line N: reason" in
// error, on a bad line.
bool read_senders(std::FILE* in, std::vector<check_sender>& senders, std::string& error);

#endif  // SYSLOG_BURST_CHECK_OPTIONS_H_
