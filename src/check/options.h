// The checker's command line: getopt_long over "t:r:i:jN:Uk:H:S:f" and the
// long forms, into the settings record, with the senders that --sender and
// a senders file (-S) give. Nothing here writes output or exits: what the
// command line asks for, or what is wrong with it, is returned to main.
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
  // --version: version_line(), on standard output.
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

// Reads argv; operands are left at argv[optind...]. A -t ident with ": " in
// it is a bad command line: daemons end an ident there.
check_command read_check_command(int argc, char** argv);

// The usage line (several lines, each ending in a newline). It names every
// option check_help lists, so that the short form a bad option gets leaves
// none out.
extern const char check_usage[];
// What --help prints after the usage line.
extern const char check_help[];
// "syslog-burst-check VERSION\n".
extern const char check_version[];

// Reads one sender as a senders file or --sender gives it: "HOST IDENT
// REPORT [MAX-IDENTICAL]", words apart by spaces or tabs; "-" for a host
// or ident is any, for a report none. False, with the reason in error,
// for anything else.
bool parse_sender(std::string_view text, check_sender& sender, std::string& error);

// Reads a senders file: one sender a line, blank lines and lines that
// start with '#' left out. False, with "line N: reason" in error.
bool read_senders(std::FILE* in, std::vector<check_sender>& senders, std::string& error);

#endif  // SYSLOG_BURST_CHECK_OPTIONS_H_
