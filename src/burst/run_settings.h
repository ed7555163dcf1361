// The settings of one run of the burst loop.
//
// A run is fully described by a run_settings record: the command line
// (cli/options.h) fills it from its defaults and the options, and the burst
// loop runs it. The numbers are the tool's 32-bit values as the options gave
// them, negative ones included; the loop decides what each means.
#ifndef SYSLOG_BURST_BURST_RUN_SETTINGS_H_
#define SYSLOG_BURST_BURST_RUN_SETTINGS_H_

#include <cstdint>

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

#endif  // SYSLOG_BURST_BURST_RUN_SETTINGS_H_
