// The paced run: the steps of a ramp_settings record, one after another,
// through the syslog client, with a step line after each step and a pause
// line before each pause on standard output, each flushed as it is written
// (wire/wire.h has their forms), and with -j the whole run as one JSON
// line at the end.
//
// The wall clock is read once, at the run's start, beside the monotonic
// clock; a step's start is told from that reading and the monotonic time
// since, to the microsecond. The first step starts at once, or at
// --start-at's wall-clock time. Each
// later step starts the step's length and the pause after the start of the
// one before it, so that the senders of a fleet started together stay
// together; or, when a sender fell behind and its step ended later than its
// schedule, the pause after its last message. The numbers go on from one
// step to the next. A stop request (INT, TERM) cuts the step it comes in and
// ends the run, its step line saying "cut". A line that cannot be written
// does not stop the run, but the run does not end in success.
//
// After each step's line, the step's record is handed to a hook, which may
// stop the run: the place for whoever reads the log as the ramp goes
// (--log), who gives the step its verdict there. A verdict's line comes
// right after its step's line; once the run ends, with a log, the knee
// line (ramp/verdict.h), or with -j the whole run's object, which then
// holds the verdicts. When the hook takes longer than the pause, the next
// step starts once it returns.
#ifndef SYSLOG_BURST_RAMP_RUN_RAMP_H_
#define SYSLOG_BURST_RAMP_RUN_RAMP_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ramp/daemon_watch.h"
#include "ramp/ramp_settings.h"
#include "ramp/verdict.h"
#include "wire/wire.h"

// Everything known of one step once it has been sent.
struct step_record {
  // What its step line says.
  ramp_step_line line;
  // When message 0 was meant to go out, and when the last call returned,
  // on the monotonic clock.
  int64_t start_ns = 0;
  int64_t end_ns = 0;
  // Whether daemons were watched; their costs, each and in all.
  bool watched = false;
  std::vector<daemon_cost> daemons;
  daemon_cost daemon;
  // Whether the hook judged the step, and its verdict.
  bool judged = false;
  step_verdict verdict;
};

// Called after each step's line is written; may judge the step (judged and
// verdict); false ends the run there.
using step_hook = std::function<bool(step_record&)>;

// Draws a status line (a terminal's); "" takes it away before a line is
// written.
using status_drawer = std::function<void(const std::string& text)>;

// What the status line says during a step: "step N of M: R/s offered, S/s
// sent, K of T sent", without a newline.
std::string format_ramp_status(uint32_t step, size_t steps, millirate rate, uint32_t sent,
                               uint32_t messages, int64_t elapsed_ns);

// How a run ended.
struct ramp_outcome {
  // The records of the steps sent, the last one cut when a stop came.
  std::vector<step_record> steps;
  // The errno of the first line that could not be written, or 0.
  int write_error = 0;
  // The signal of the stop request that cut the run, or 0.
  int stop_signal = 0;
  // With a log (settings.has_log): the knee of the steps judged.
  bool judged = false;
  ramp_knee knee;
};

// Exit status of a run whose every step went out and was reported.
constexpr int ramp_ok = 0;
// Exit status of a run that read the log and found a rate that did not hold.
constexpr int ramp_failed = 1;
// Exit status of a bad command line, or of a run whose lines could not all
// be written.
constexpr int ramp_error = 2;

// Opens the client, sends every step, closes the client. processes are the
// daemons to watch (find_daemons); hook and status may be empty.
ramp_outcome run_ramp(const ramp_settings& settings, const std::vector<watched_process>& processes,
                      const step_hook& hook, const status_drawer& status = status_drawer());

// The exit status of outcome: ramp_error when a line was not written, else
// 128 + the signal when a stop cut it, else ramp_failed when it read the
// log and not every requested rate held, else ramp_ok.
int ramp_status(const ramp_outcome& outcome);

// The whole run as one JSON object, newline included: "steps", each with
// the step line's figures, the daemons' costs when watched, and what only
// a reading of the log knows (received, missing, accounted_by_notices,
// latency: the verdict's, null for a step not judged); "capacity" and
// "failed_at", the rates of knee, null without one (nullptr: no reading of
// the log) or when no rate held, or none failed.
std::string format_ramp_json(const std::vector<step_record>& steps,
                             const ramp_knee* knee = nullptr);

#endif  // SYSLOG_BURST_RAMP_RUN_RAMP_H_
