// Tracks the runs of the tool in a sender's lines, one after another
// (tally_run_restarts tells where one starts): where each begins and
// ends, and, with --run, which run's tally the sender keeps. The engine's
// line handling calls these as it counts a sender's messages, and its
// finish puts the chosen run's tally in place.
#ifndef SYSLOG_BURST_CHECK_SENDER_RUNS_H_
#define SYSLOG_BURST_CHECK_SENDER_RUNS_H_

#include <cstdint>
#include <string_view>

#include "check/check_run.h"
#include "check/line/line_time.h"

// Returns the time a line was written, read on its own; a journal entry's
// __REALTIME_TIMESTAMP counts. The resolution is none when the line has
// no time.
line_time time_of_line(std::string_view line);

// Starts the sender's tally and trace afresh for a new run.
void start_sender_tally(const check_run& run, sender_check& s);

// Called on the sender's first message, on line number at: its first run
// begins there.
void open_first_run(sender_check& s, std::string_view line, uint64_t at);

// Called when a message on line number at starts a new run of the tool.
// The run being read ends, and its counts go where --run says. When every
// run is counted together, the tally simply goes on. Otherwise each run
// gets a tally of its own, and the chosen run's tally is kept, with its
// lines held, while the later runs are read.
void start_next_run(const check_run& run, sender_check& s, std::string_view line, uint64_t at);

// Called when a message of the sender on line number at was counted; the
// run being read now reaches that line.
inline void note_run_message(sender_check& s, std::string_view line, uint64_t at) {
  s.run.last_line = at;
  s.run_last_line = line;
}

// Puts the run that --run chose into the sender's tally, with what the log
// held of the other runs. Call it before the tally is settled.
void choose_run(const check_run& run, sender_check& s);

#endif  // SYSLOG_BURST_CHECK_SENDER_RUNS_H_
