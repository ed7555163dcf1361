// The burst loop. It sends numbered test messages through the syslog
// client in timed bursts separated by pauses, and writes a report line
// after each burst.
//
// Messages go out in batches of batch_size with the clock read only between
// batches, so a burst sends a whole number of batches, at least one, and
// overruns its deadline by at most one batch. Counters wrap as 32-bit two's
// complement. Report and pause lines are flushed as soon as they are written.
// A line that cannot be written (a full disk, a closed pipe with SIGPIPE
// ignored) does not stop the run, but the run does not end in success: its
// error is returned, for main to tell and exit with unwritten_report_status.
#ifndef SYSLOG_BURST_BURST_RUN_BURSTS_H_
#define SYSLOG_BURST_BURST_RUN_BURSTS_H_

#include <cstdint>

#include "burst/run_settings.h"

// Messages sent between two readings of the clock.
constexpr int batch_size = 100;

// The counters of a run. The unsigned ones wrap; they are shown as int32_t.
struct burst_state {
  // Number in the text of the next message; carries over between bursts.
  uint32_t message_number = 1;
  // Messages sent since the start of the run.
  uint32_t total_sent = 0;
  // Messages sent in the current burst.
  uint32_t burst_sent = 0;
  // Extra copies the current number gets in the current run: 0..max_identical.
  int32_t repeat_target = 0;
  // Extra copies of the current number already sent.
  int32_t repeat_done = 0;
};

// Resets the per-burst counters.
void start_burst(burst_state& state);

// Sends batch_size messages at settings.pri and advances the counters.
void send_batch(const run_settings& settings, burst_state& state);

// Writes the burst report line for state. Returns false, with errno set,
// when the line could not be written and flushed.
bool write_burst_report(const burst_state& state);

// The exit status of a run whose report lines could not all be written.
constexpr int unwritten_report_status = 2;

// Opens the client, runs every burst with its reports and pauses, counting
// settings.iterations down, and closes the client. Returns when the countdown
// reaches exactly 0: 0 when every line was written, otherwise the errno of
// the first line that was not.
int run_all_bursts(run_settings& settings);

#endif  // SYSLOG_BURST_BURST_RUN_BURSTS_H_
