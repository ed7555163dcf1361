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
  // The log read as the run goes (--log; "-" standard input), each step
  // judged once it settles; has_log false: the run only sends. Default none.
  bool has_log = false;
  std::string log;
  // With a log: a step whose p99 latency passes this many microseconds
  // does not hold (--max-p99); has_max_p99 false: no bound. Default none.
  bool has_max_p99 = false;
  int64_t max_p99_us = 0;
  // With a log, as the checker's options of those names: how long nothing
  // of a step must come before it is settled (--settle, default 2 s), the
  // senders whose drop notices are the run's (-N), the drops the kernel
  // (-k) and the daemon's statistics (--daemon-drops) give.
  int64_t settle_ms = 2000;
  std::vector<std::string> notices_of;
  // With a log: files read for drop notices alone (--notices-from), as the
  // checker reads them: the journal beside a syslog daemon's file.
  std::vector<std::string> notices_from;
  bool has_kernel_drops = false;
  uint64_t kernel_drops = 0;
  bool has_daemon_drops = false;
  uint64_t daemon_drops = 0;
  // With a log: the picture of the run, an SVG written to this file once
  // the run ends (--plot); has_plot false: none. Default none.
  bool has_plot = false;
  std::string plot;
};

#endif  // SYSLOG_BURST_RAMP_RAMP_SETTINGS_H_
