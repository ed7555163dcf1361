// The follower reads the logs and the senders' reports as they are
// written. It prints a line for each burst as it settles, and at the end
// the same summary a reading of the finished files gives. The one
// difference is a ramp's latency to the read (count/step_latency.h),
// which only following can measure. Each line is given the wall clock
// time of the read of the chunk that first held it whole, which stays
// with the chunk while the line waits, and a bound on how long the line
// can have been in the file unread by then.
//
// One thread reads whatever the files hold now and waits for more without
// spinning (platform/growing_files.h). A report's lines grow its sender's
// plan. A log's complete lines go to the same line handling read_log
// uses, except that a message past what its sender's plan holds so far
// waits, and the log is read no further, until the report says more or is
// complete. So every message is counted against the bursts the finished
// report gives it. The last log is followed by name, as tail -F does,
// through a rename (the old file is read to its end first) or a
// truncation; the logs before it are read to their end in turn. A report
// file that is not there yet is waited for, like the last log, and read
// from its start once it appears. The notices files (--notices-from) are
// followed like the last log: their lines are read for drop notices as
// they come, and read to their end when the end comes. They never hold
// up the end.
//
// A burst settles once its report line is in and either everything it
// sent has arrived, or none of its sender's messages has arrived for the
// settle time while no line waits (the lines behind a waiting line are
// unread and may be the burst's late ones). The run ends when every
// report is complete (its pipe closed, or a file that ends in a burst
// line and has not grown for the settle time) and every message sent has
// arrived or nothing has come for the settle time. It also ends on a stop
// request (INT, TERM), which is seen between two reads of at most a MiB.
// The bytes then left unread are reported (output.note), never silently
// missing.
#ifndef SYSLOG_BURST_CHECK_FOLLOW_H_
#define SYSLOG_BURST_CHECK_FOLLOW_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "check/engine.h"
#include "platform/growing_files.h"

struct follow_options {
  // How long nothing must arrive before a burst, or the run, is settled.
  int64_t settle_ms = 2000;
  // Print the settled bursts as JSON objects.
  bool json = false;
  // The wall clock (microseconds since 1970), read once per read of the
  // log, for the latency to the read. When empty, the system's clock
  // (wall_microseconds) is used; a test may give its own.
  std::function<int64_t()> wall_clock;
  // Whether the follower turns INT and TERM into a stop request
  // (catch_stop_signals). It is false when whoever runs the follower on a
  // thread of its own handles them.
  bool catch_signals = true;
  // Called before each pass. Returning true ends the following there, as a
  // stop does but without a note of what was left unread. When empty, it
  // never ends this way.
  std::function<bool()> ended;
};

struct follow_output {
  // Writes text to standard output and flushes it. Returns false when it
  // could not.
  std::function<bool(const std::string&)> print;
  // Draws the status line anew, or clears it when given "". When empty,
  // there is no status line.
  std::function<void(const std::string&)> status;
  // Writes a line (without its newline) to standard error.
  std::function<void(const std::string&)> note;
  // Called for each burst as it settles, after its line is printed, with
  // its sender's index and the counts the line gave. It may read the run
  // there, on the follower's thread. When empty, nothing is called.
  std::function<void(const check_run& run, size_t sender, size_t burst, const burst_tally& counts)>
      settled;
};

struct follow_inputs {
  // For each of the run's senders in order, its followed report, or
  // nullptr for a sender without a report.
  std::vector<followed_file*> reports;
  // The reports' names, for error messages.
  std::vector<std::string> report_names;
  // The logs in order. The last is followed; the others are read to their
  // end.
  std::vector<followed_file*> logs;
  std::vector<std::string> log_names;
  // The files read only for drop notices, followed like the last log.
  std::vector<followed_file*> notices;
  std::vector<std::string> notice_names;
};

// Follows the inputs into run, which start_check prepared with empty
// plans for the senders with a report. Returns "" when the end came; run
// is then finished, ready for run_summary. Otherwise returns what went
// wrong: a bad report as read_report words it ("NAME: line N: ..."), or a
// read error.
std::string follow_logs(check_run& run, const follow_inputs& inputs, const follow_options& options,
                        const follow_output& output);

#endif  // SYSLOG_BURST_CHECK_FOLLOW_H_
