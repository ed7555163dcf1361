// Counting one line of a log into a run's tally: what every reading loop
// of the checker does with a line, whether it reads for one sender or for
// several.
#ifndef SYSLOG_BURST_CHECK_COUNT_LINE_H_
#define SYSLOG_BURST_CHECK_COUNT_LINE_H_

#include <cstdint>
#include <string_view>

#include "check/line_matcher.h"
#include "check/tally.h"

// What a scan remembers from one line to the next: the number of the line
// before when it was a message of the ident (no_message_number otherwise),
// which a BSD daemon's "last message repeated N times" stands for more of.
struct scan_state {
  int64_t previous = no_message_number;
  // Count the messages whose lines name no ident (a -t is given).
  bool count_no_ident = false;
};

// Times a message of the run, counted: inline, as the reading loop calls it
// for every message. realtime is a journal entry's time, or empty.
inline void time_message(check_tally& tally, int32_t number, std::string_view line,
                         std::string_view realtime) {
  if (!tally.times.active)
    return;
  if (times_event(tally.times, number, tally.highest))
    times_message(tally.times, number, tally.highest, line, realtime);
  else
    times_move(tally.times, tally.highest, line, realtime);
}

// A message line that the shortcut took for the run: counted and timed.
inline void count_message(check_tally& tally, scan_state& state, int32_t number,
                          std::string_view line) {
  tally_one(tally, number);
  state.previous = number;
  time_message(tally, number, line, {});
}

// What count_line made of a line.
enum class line_count {
  // Nothing the checker counts.
  other,
  // A message, repeat or fold of the run.
  run,
  // A message or repeat line of another ident (a "last message repeated"
  // after a line not of the run among them).
  other_ident,
  // A daemon's drop notice, kept.
  notice,
};

// Counts a line that the shortcut (message_number) gave no number.
line_count count_line(std::string_view line, const line_matcher& matcher, check_tally& tally,
                      scan_state& state);

#endif  // SYSLOG_BURST_CHECK_COUNT_LINE_H_
