// The settings of one paced run of syslog-burst-ramp.
//
// A run is fully described by a ramp_settings record: the options fill it
// (ramp/options.h) and the sender runs it (ramp/run_ramp.h). Every value in
// it has been checked: rates and lengths are within the limits of
// wire/wire.h, and a step sends at least one message and fewer than
// 2^32.
#ifndef SYSLOG_BURST_RAMP_RAMP_SETTINGS_H_
#define SYSLOG_BURST_RAMP_RAMP_SETTINGS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "wire/wire.h"

struct ramp_settings {
  // The steps' rates, in order (thousandths of a message a second); from
  // --rates or --ramp, which one of must be given. No default.
  std::vector<millirate> rates;
  // The length of each step, in microseconds. Default 10 s.
  int64_t step_us = 10000000;
  // The pause between two steps, in milliseconds. Default 2 s.
  int64_t pause_ms = 2000;
  // Priority value of every message, read as the tool reads -p. Default 5.
  int32_t pri = 5;
  // Ident for openlog. Default "test", the tool's.
  std::string tag = "test";
  // Whether the whole run is printed as one JSON line at the end. Default no.
  bool json = false;
  // The processes to watch, as given to --daemon: a pid or a name. Default none.
  std::vector<std::string> daemons;
  // Whether the first step starts at start_at_us. Default no: at once.
  bool has_start_at = false;
  // When the first step starts, in microseconds since 1970 (UTC).
  int64_t start_at_us = 0;
  // Whether a status line is kept on a terminal's standard error. Default yes.
  bool progress = true;
};

#endif  // SYSLOG_BURST_RAMP_RAMP_SETTINGS_H_
