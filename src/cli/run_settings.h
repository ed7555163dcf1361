// The settings of one run and the reading of the command line into them.
//
// A run is fully described by a run_settings record: the entry fills it from
// its defaults and the options, in the order they are met, and hands it to the
// burst loop. A bad command line never returns from here: it ends the process
// with exit status 1 before the syslog client is opened.
#ifndef SYSLOG_BURST_CLI_RUN_SETTINGS_H_
#define SYSLOG_BURST_CLI_RUN_SETTINGS_H_

#include <cstdint>

#include "wire/wire.h"

struct run_settings {
  // Priority value of every message: level in bits 0-2, facility code in bits 3-9.
  int32_t pri = 5;
  // Ident for openlog; points at the command-line argument itself. nullptr means "test".
  const char* tag = nullptr;
  // Length of one burst in seconds.
  int32_t burst_time = 1;
  // Pause between two bursts in seconds.
  int32_t sleep_time = 1;
  // The longest run of messages that carry one number is max_identical + 1.
  int32_t max_identical = 0;
  // Number of bursts; counted down after each burst.
  int32_t iterations = 1;
};

// The argument of -b, -s, -i or -n is read with convert_number (wire/wire.h).

// Applies the options of argv to a default run_settings, with getopt and
// "p:t:b:s:i:n:". Operands are ignored. Exits with status 1 on a bad option
// (after getopt's own diagnostic) or a bad -p name.
run_settings read_options(int argc, char** argv);

// Writes the usage line to standard error and exits with status 1.
[[noreturn]] void print_usage();

#endif  // SYSLOG_BURST_CLI_RUN_SETTINGS_H_
