// The ramp reading the daemon's log as it goes (--log): the checker's own
// follower (check/follow.h), in the process on a thread of its own, fed the
// ramp's step lines through a pipe as its report, judges each step once it
// settles (all it sent has come, or nothing of it for the settle time) by
// the counts and latencies the checker gives it.
//
// Only what the log gets from the run's start on is read: a file's bytes
// already there are skipped before the first step (a stream is read from
// what it gives first: journalctl -f -n 0). The run's lines, rsyslog's and
// journald's notices among them, are read as `syslog-burst-check -f -r`
// reads them, so that a reading of the files afterwards gives the same per
// step numbers.
//
// A rate limit writes the count of what it dropped only when the same
// process sends its next message after the limit's window (rsyslog's
// imuxsock, journald): while a step's verdict has not come, the ramp sends
// a message of its own through the same client, "syslog-burst-ramp: step
// N sent", a second after the step ends and every second after that, which
// is no test message and which the checker counts for nothing. One of them
// that comes within the window is dropped too, and counted in the notice's
// figure. A count that had not come by the verdict leaves that loss not
// accounted for, and the verdict says so.
//
// With --plot the checker keeps what it keeps for its own picture (the
// latencies second by second among it), so that once the reading has
// ended the run's figures (run_ramp_figures) are those the checker gives
// of the ramp's report and the log, read afterwards.
#ifndef SYSLOG_BURST_RAMP_LOG_READING_H_
#define SYSLOG_BURST_RAMP_LOG_READING_H_

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "check/engine.h"
#include "check/follow.h"
#include "platform/growing_files.h"
#include "ramp/ramp_settings.h"
#include "ramp/run_ramp.h"
#include "ramp/verdict.h"

// The text of the message sent after a step to make the daemon write its
// count, for step.
std::string nudge_text(uint32_t step);

struct log_reading {
  ramp_settings settings;
  followed_file* log = nullptr;
  std::vector<followed_file*> notices;
  followed_file* report = nullptr;
  pipe_writer* writer = nullptr;
  check_run run;
  follow_inputs inputs;
  std::thread thread;
  // What the follower's thread hands over, under mutex: each step's verdict
  // as it settles, and, once it has returned, what went wrong ("" nothing).
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<step_verdict> verdicts;
  bool finished = false;
  std::string error;
  // Set to end the following.
  std::atomic<bool> end{false};
};

// Opens the log and the notices files (refusing one that is not there),
// skips what a file of them holds already and starts the follower's
// thread. False, with the reason in
// error, when the log cannot be opened or read.
bool start_log_reading(log_reading& reading, const ramp_settings& settings, std::string& error);

// The hook of run_ramp: hands the step's line to the follower, makes the
// daemon write its count, and waits for the step's verdict into record.
// True when the step held; false when it did not, and, the step not
// judged, for a cut step, a stop, or a follower that ended
// (end_log_reading says why).
bool judge_step_from_log(log_reading& reading, step_record& record);

// Ends the following and its thread; what went wrong, or "".
std::string end_log_reading(log_reading& reading);

// The verdict of step b from the checker's counts of it (counts, as the
// follower settled it) and the run's notices so far: every step before it
// held, so that the notices the run has had are all this step's.
step_verdict verdict_of(const check_run& run, size_t b, const burst_tally& counts,
                        const ramp_settings& settings);

#endif  // SYSLOG_BURST_RAMP_LOG_READING_H_
