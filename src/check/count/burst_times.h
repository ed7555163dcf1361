// When the receiver wrote each burst's messages, from the times its lines
// carry.
//
// While a log is read against a plan, every message of the run moves a
// cursor; only where something happens -- the first message of the run,
// one that opens a burst, one that skips numbers, one that comes after a
// higher number -- are times read, of it and of the message before it.
// From those it keeps, per burst, the times of its first and last message
// in log order (the drain time is the difference), a burst's messages
// being its share of the sequence copy by copy: the copies of a number that
// a burst ends on inside its run and the next one begins with are the
// first burst's for as many as it sent, in log order, and the next one's
// after that (burst_of_copy), so that no burst is timed from the end of
// the one before it; and for the first
// max_time_gaps skips the times of the messages on either side, so that a
// missing range can be placed in time within its burst. Memory is bounded
// by the plan and max_time_gaps, not by the log.
#ifndef SYSLOG_BURST_CHECK_COUNT_BURST_TIMES_H_
#define SYSLOG_BURST_CHECK_COUNT_BURST_TIMES_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "check/count/burst_plan.h"
#include "check/line/line_time.h"

// Skips whose times are kept.
constexpr size_t max_time_gaps = 64;

struct burst_time {
  bool seen = false;
  int64_t first = 0;
  int64_t last = 0;
};

// Numbers from .. to were skipped between a message written at before and
// the next one of the run, written at after.
struct time_gap {
  uint64_t from = 0;
  uint64_t to = 0;
  int64_t before = 0;
  int64_t after = 0;
};

struct burst_times {
  // What the reading of every message looks at (count_line.h), first, so
  // that it shares a cache line with the tally's own (check_tally): the
  // cursor's line (below) and the first number of the burst after the
  // cursor's: a message from there on opens a burst (0 before the first
  // message, the largest number when nothing is timed).
  std::string_view line;
  uint64_t next_first = 0;
  // Times are read: a plan is given and the run's first message had a time.
  bool active = false;
  // The coarsest resolution of the times read.
  time_resolution resolution = time_resolution::none;
  // Per burst of the plan, and one more for the unreported final burst.
  std::vector<burst_time> bursts;
  std::vector<time_gap> gaps;
  // Per burst, as bursts: the copies seen so far of the number it begins
  // with, which it may share with the burst before it.
  std::vector<uint64_t> first_copies;

  // The cursor: the last message of the run in number order so far, its
  // line (above) while it is unread (empty once read into time), its
  // burst; number is the run's highest, set by times_finish.
  bool started = false;
  uint64_t number = 0;
  // While line is unread and is a journal entry: its __REALTIME_TIMESTAMP,
  // the time read for it (a view into the line); empty otherwise.
  std::string_view realtime;
  // The cursor's time (settled_time gives it): while fraction_held, the
  // time less a fraction of six digits, which held_fraction keeps as the
  // memo read them from the line (line_time_memo's fraction form), for
  // the few cursors whose time is ever wanted.
  int64_t time = 0;
  uint64_t held_fraction = 0;
  bool fraction_held = false;
  size_t burst = 0;
  // What a classic time (no year) needs to cross a new year: the last
  // time read, and the years added.
  int64_t last_read = 0;
  int64_t year_offset = 0;
  // What the last line read kept, so that a line like it reads cheaply.
  line_time_memo memo;
  const burst_plan* plan = nullptr;
};

// Prepares times for plan (nullptr: nothing is timed).
void times_start(burst_times& times, const burst_plan* plan);

// The plan has grown since times_start: bursts added at its end, or
// whether it continues changed (see tally_plan_grew).
void times_plan_grew(burst_times& times);

// A message where something happens: line is its line (its time read
// from it, or from realtime, a journal's __REALTIME_TIMESTAMP, when not
// empty), before and highest the tally's highest number before and after
// it was counted, copies the copies it stands for (a repeat line's).
void time_notable_message(burst_times& times, int32_t number, uint64_t before, uint64_t highest,
                          uint64_t copies, std::string_view line, std::string_view realtime);

// A message of the run, counted: the cursor moves to it, or, where
// something happens, time_notable_message takes it. Inline: it runs for every
// message. The cursor is the message that made the tally's highest number
// (before: that number before this message was counted), so that a step
// of 0 or 1 from it inside its burst is the commonest case and costs a
// comparison or two and the line's place. realtime is a journal entry's
// time (its line holds no time of its own), kept with the line: like the
// line's own, it is read only if it turns out to matter. Without times (no plan, or
// a log whose lines carry none) only a skip goes further, to return there.
inline void time_run_message(burst_times& t, int32_t number, uint64_t before, uint64_t highest,
                             uint64_t copies, std::string_view line, std::string_view realtime) {
  // A message the tally did not make its highest (one never sent, far past
  // the plan) is no step of the cursor's either.
  const uint32_t step = static_cast<uint32_t>(number) - static_cast<uint32_t>(before);
  if (step > 1 || static_cast<uint32_t>(number) != static_cast<uint32_t>(highest) ||
      highest >= t.next_first) {
    time_notable_message(t, number, before, highest, copies, line, realtime);
    return;
  }
  t.line = line;
  t.realtime = realtime;
}

namespace burst_times_detail {

constexpr int64_t day = int64_t{86400} * 1000000;
constexpr int64_t year = 365 * day;
// New years a classic log's times may cross: any two times then differ by
// a number an int64 holds.
constexpr int64_t max_new_years = 10000;

}  // namespace burst_times_detail

// A line's time lt (not none) on one reading's clock: a classic time, which
// counts from the start of a year of its own, carried over the new years
// that the classic times before it crossed (last_read the last one,
// year_offset the years added so far); resolution becomes the finest seen.
// None from where a log crosses more new years than any RFC 3339 time
// spans: no log of one run does. For the burst times and the plot's trace.
inline line_time on_one_clock(line_time lt, int64_t& last_read, int64_t& year_offset,
                              time_resolution& resolution) {
  using burst_times_detail::year;
  if (lt.yearless) {
    // One that goes back by more than half a year has crossed into the next.
    if (last_read - lt.microseconds > year / 2) {
      if (year_offset >= burst_times_detail::max_new_years * year)
        return {};
      year_offset += year;
    }
    last_read = lt.microseconds;
    lt.microseconds += year_offset;
  }
  if (resolution == time_resolution::none || lt.resolution < resolution)
    resolution = lt.resolution;
  return lt;
}

// The cursor's time as it was last read.
inline int64_t settled_time(const burst_times& t) {
  return t.fraction_held ? t.time + line_time_detail::fraction_value(t.held_fraction) : t.time;
}

// What the reading of the cursor's time is made of, inline so that
// times_hold, which runs for every sender with lines at every chunk's end,
// reads a line that the memo reads without a call. Only this header and
// burst_times.cpp use it.
namespace burst_times_detail {

// The time of a line, a classic one carried over a new year; resolution
// none when the line has none.
inline line_time time_of(burst_times& t, std::string_view line, std::string_view realtime) {
  const line_time lt =
      realtime.empty() ? read_log_line_time(line, t.memo) : read_journal_time(realtime);
  if (lt.resolution == time_resolution::none)
    return lt;
  return on_one_clock(lt, t.last_read, t.year_offset, t.resolution);
}

// The cursor's time, its line read if it has not been.
inline int64_t cursor_time(burst_times& t) {
  if (!t.line.empty()) {
    const line_time lt = time_of(t, t.line, t.realtime);
    if (lt.resolution != time_resolution::none) {
      t.time = lt.microseconds;
      t.fraction_held = false;
    }
    t.line = {};
    t.realtime = {};
  }
  return settled_time(t);
}

}  // namespace burst_times_detail

// Reads the cursor's line while it is still there: call before the
// memory that holds the lines is reused. Its commonest line, one that the
// memo reads in its form with a fraction, changes the cursor's time alone
// (the memo's line was read by time_of before, which took its resolution,
// and such a time is no classic one, so that time_of would change nothing
// else); the time is kept as the memo's and the fraction's digits, added
// up only if settled_time is ever asked for it.
inline void times_hold(burst_times& t) {
  if (!t.active || !t.started || t.line.empty())
    return;
  if (t.realtime.empty() && memo_reads_fraction(t.memo, t.line, t.held_fraction)) {
    t.time = t.memo.base.microseconds;
    t.fraction_held = true;
    t.line = {};
    return;
  }
  burst_times_detail::cursor_time(t);
}

// Ends the last burst at the cursor; highest is the tally's. Call once,
// after the last line.
void times_finish(burst_times& times, uint64_t highest);

// Burst b's drain: from its first message to its last in log order. False
// when none of it was timed, or when its last is written before its first
// (the log's times go back): that is no drain.
bool burst_drain(const burst_times& times, size_t b, int64_t& drain);

// The burst index of number in the plan: the last burst that begins at or
// below it (0 below every burst), bursts.size() for the unreported one
// after a plan that continues.
size_t burst_of(const burst_plan& plan, uint64_t number);

// Where a missing range falls: its burst, and the times of the messages
// on either side of it relative to the burst's first message (known says
// which of the two are known).
struct range_time {
  size_t burst = 0;
  bool before_known = false;
  bool after_known = false;
  int64_t before = 0;
  int64_t after = 0;
};
range_time time_of_range(const burst_times& times, uint64_t first, uint64_t last);

#endif  // SYSLOG_BURST_CHECK_COUNT_BURST_TIMES_H_
