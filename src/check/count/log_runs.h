// Records the runs of the tool found in one sender's lines of a log, and
// which of them were counted.
//
// A log that a test writes into more than once holds one run after another
// under the same ident, and the numbers start again at 1 in each. The
// engine sees the restarts (tally_run_restarts) and keeps here where each
// run lies in the log. It counts every run together (the counts then mix
// them, and the result is never ok), the last one (--run=last) or the Nth
// (--run=N). --since leaves out every line before a time. The summary
// reads this record to report all of this.
// Memory is bounded by max_runs_kept, however many runs the log holds.
#ifndef SYSLOG_BURST_CHECK_COUNT_LOG_RUNS_H_
#define SYSLOG_BURST_CHECK_COUNT_LOG_RUNS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "check/line/line_time.h"

// Runs whose place in the log is kept; the rest are only counted.
constexpr size_t max_runs_kept = 16;

// Which run is counted when a log holds several (--run).
constexpr int64_t every_run = 0;
constexpr int64_t last_run = -1;

// Where one run lies in the logs: its first and last message line, counted
// from 1 over every log read as "lines read" counts them, and the times of
// those lines. A time has resolution none when its line has no time.
struct run_span {
  uint64_t first_line = 0;
  uint64_t last_line = 0;
  line_time first_time;
  line_time last_time;
};

struct log_runs {
  // Runs seen: 0 before the sender's first message.
  uint64_t count = 0;
  // The first max_runs_kept of them, in log order.
  std::vector<run_span> kept;
  // What was asked for: every_run, last_run or a run's number from 1.
  int64_t chosen = every_run;
  // The run that was counted, from 1. It is 0 when every run was counted,
  // or when the number asked for is past the last run.
  uint64_t counted = 0;
  // --since: whether it was given, the time as given, and how many lines
  // were left out before the first line written at or after that time.
  bool has_since = false;
  std::string since;
  uint64_t lines_left_out = 0;
  // A line left out had a time in the other form than the one given
  // (classic against RFC 3339). Times of different forms are never
  // compared.
  bool since_form_differs = false;
};

// Returns whether the counts mix the runs of a log: it holds several, and
// none of them was chosen.
inline bool runs_mixed(const log_runs& runs) {
  return runs.count > 1 && runs.chosen == every_run;
}

#endif  // SYSLOG_BURST_CHECK_COUNT_LOG_RUNS_H_
