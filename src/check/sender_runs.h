// The runs of the tool that a sender's lines hold, one after another
// (tally_run_restarts tells where one starts): where each begins and ends,
// and, with --run, which run's tally the sender keeps. The engine's line
// handling calls these as it counts a sender's messages, and its finish
// puts the chosen run's tally in place.
#ifndef SYSLOG_BURST_CHECK_SENDER_RUNS_H_
#define SYSLOG_BURST_CHECK_SENDER_RUNS_H_

#include <cstdint>
#include <string_view>

#include "check/check_run.h"
#include "check/line/line_time.h"

// The time a line was written, read on its own (a journal entry's
// __REALTIME_TIMESTAMP too); resolution none when it has none.
line_time time_of_line(std::string_view line);

// Starts sender s's tally, and its trace, as a run's afresh.
void start_sender_tally(const check_run& run, sender_check& s);

// The sender's first message, on line number at: its first run begins.
void open_first_run(sender_check& s, std::string_view line, uint64_t at);

// A message on line number at starts a new run of the tool: the run being
// read ends, and its counts go where --run says. Every run together: the
// tally goes on. Otherwise each run has a tally of its own, and the chosen
// one's is kept, its lines held, while the later ones are read.
void start_next_run(const check_run& run, sender_check& s, std::string_view line, uint64_t at);

// A message of sender s on line number at was counted: the run being read
// reaches it.
inline void note_run_message(sender_check& s, std::string_view line, uint64_t at) {
  s.run.last_line = at;
  s.run_last_line = line;
}

// Puts the run that --run chose in the sender's tally, and what the log
// held of runs beside it, before the tally is settled.
void choose_run(const check_run& run, sender_check& s);

#endif  // SYSLOG_BURST_CHECK_SENDER_RUNS_H_
