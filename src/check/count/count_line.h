// Counting one line of a log into a run's tally: what every reading loop
// of the checker does with a line, whether it reads for one sender or for
// several.
#ifndef SYSLOG_BURST_CHECK_COUNT_COUNT_LINE_H_
#define SYSLOG_BURST_CHECK_COUNT_COUNT_LINE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "check/count/tally.h"
#include "check/line/line_matcher.h"
#include "check/line/line_record.h"

// What a scan remembers from one line to the next, for a BSD daemon's
// "last message repeated N times": at is the index of the line being
// counted, which the reading loop sets before count_general_line;
// previous the number of the line previous_at when it was a message of
// the run (no_message_number otherwise), which the reading loop notes for
// the lines the shortcut takes too. A "last message repeated" line repeats
// it only when it comes straight after it and the same host's daemon wrote
// both.
struct scan_state {
  // The line previous_at, while previous holds its number: the reading
  // loop keeps it readable (held_line) past the memory its chunk reuses.
  std::string held_line;
  // A drop notice's count, when count_general_line returned notice.
  uint64_t notice_dropped = 0;
  // When count_general_line returned other_ident: the ident the line names
  // and the messages it stands for (0 for a "last message repeated", which
  // names none).
  std::string_view other_ident;
  uint64_t other_copies = 0;
  // Count the messages whose lines name no ident (a -t is given).
  bool count_no_ident = false;
  // Count drop notices alone: a log read for its notices, beside the one
  // that holds the run's messages.
  bool notices_only = false;
  // The line is known to start a new run (count_general_line said so,
  // and the caller has started it): count it without asking again. Cleared
  // by count_general_line.
  bool run_started = false;
  // What every message of the run sets, last, so that the reading finds
  // it beside what follows the state (the engine's sender record puts the
  // tally there).
  uint64_t at = 0;
  uint64_t previous_at = 0;
  int64_t previous = no_message_number;
  std::string_view previous_line;
};

// Times a message of the run, counted (before: the tally's highest number
// before it was; copies: those it stands for; realtime: a journal entry's
// time, or empty).
inline void time_counted_message(check_tally& tally, int32_t number, uint64_t before,
                                 uint64_t copies, std::string_view line,
                                 std::string_view realtime) {
  time_run_message(tally.times, number, before, tally.highest, copies, line, realtime);
  if (tally.latency_active)
    latency_note(tally.latency, number, tally.highest, line, realtime);
}

// A message line that the shortcut took for the run: counted, and timed
// when timed (a template argument, so that a reading without times pays
// nothing for them).
template <bool timed>
inline void count_message(check_tally& tally, int32_t number, std::string_view line) {
  if constexpr (timed) {
    // The number before or the next one, inside the window and the
    // cursor's burst: only the line's place is kept. Anything else goes
    // to time_run_message's own test, so that what is timed does not hang on
    // how the tally counted the message.
    const uint64_t before = tally.highest;
    if (tally_one_step(tally, number) && tally.highest < tally.times.next_first) {
      tally.times.line = line;
      tally.times.realtime = {};
    } else {
      time_run_message(tally.times, number, before, tally.highest, 1, line, {});
    }
    if (tally.latency_active)
      latency_note(tally.latency, number, tally.highest, line, {});
  } else {
    tally_one(tally, number);
  }
}

// Whose a line was, as count_general_line read it.
enum class line_owner {
  // Nothing the checker counts.
  other,
  // A message, repeat or fold of the run.
  run,
  // A message or repeat line of another ident (a "last message repeated"
  // after a line not of the run among them).
  other_ident,
  // A daemon's drop notice, kept.
  notice,
  // A message of the run that starts a new run of the tool
  // (tally_run_restarts): nothing counted, nothing changed; the caller
  // decides where the run's lines go and counts the line again.
  new_run,
};

// Counts a line that the shortcut (message_number) gave no number, from
// its record (line_record.h): the line is parsed at most once however many
// senders' readings count it, each with its own matcher.
line_owner count_general_line(line_record& record, const line_matcher& matcher, check_tally& tally,
                              scan_state& state);

// count_general_line of a line that no other reading asks of.
line_owner count_general_line(std::string_view line, const line_matcher& matcher,
                              check_tally& tally, scan_state& state);

#endif  // SYSLOG_BURST_CHECK_COUNT_COUNT_LINE_H_
