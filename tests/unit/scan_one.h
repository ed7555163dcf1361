// One sender's reading of a log by the checker's engine, into a tally that
// the caller set up (its plan, run cycle and window its own), for the tests,
// fuzzers and benchmarks that look into a tally.
#ifndef SYSLOG_BURST_TESTS_SCAN_ONE_H_
#define SYSLOG_BURST_TESTS_SCAN_ONE_H_

#include <cstdint>
#include <cstdio>
#include <utility>

#include "check/engine.h"

// Reads in as the checker reads a log for the one sender of settings (its
// -t, -H and -N), counting into tally, and its lines into lines. False on
// a read error.
inline bool scan_stream(std::FILE* in, const check_settings& settings, check_tally& tally,
                        uint64_t& lines) {
  check_run run;
  start_check(run, settings, {});
  check_tally& engine_tally = run.senders.front()->tally;
  tally.notices.any_sender = engine_tally.notices.any_sender;
  tally.notices.named = engine_tally.notices.named;
  tally.notices.check_hosts = engine_tally.notices.check_hosts;
  std::swap(engine_tally, tally);
  const bool read = read_log(in, run);
  std::swap(engine_tally, tally);
  lines += run.counts.lines;
  return read;
}

#endif  // SYSLOG_BURST_TESTS_SCAN_ONE_H_
