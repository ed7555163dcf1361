// The latency of a ramp's messages, step by step: from the time each was
// meant to go out (its step's start + k/rate, ramp_plan.h) to the time
// stamp the daemon gave its line.
//
// Only a time of microsecond resolution with its zone measures a latency:
// an RFC 3339 or RFC 5424 time with a fraction and an offset (or Z), or a
// journal entry's __REALTIME_TIMESTAMP; both are UTC, as the ramp's
// starts are. A line whose time is whole seconds (the classic form, which
// is local time without year or zone as well, or an RFC 3339 time without
// a fraction), or that carries none the checker reads (a time without a
// zone among them), measures nothing: such messages are counted, so that
// the summary can say why there is no latency. A negative latency (a
// clock, or a zone, that is wrong) is counted apart and kept out of the
// percentiles. Every received copy of a step's number is measured, a
// duplicate too; a number that no step sent measures nothing.
//
// Under --follow a second latency is kept beside it: from the same
// intended time to the moment the follower read the chunk of the log that
// holds the line (read_clock, one reading of the clock a chunk), which is
// what a reader of the log waits. It needs no time stamp, so every message
// of a step that is read measures it. Each chunk carries the bound of its
// own resolution: how long its lines may have been in the file unread.
//
// Memory: a histogram a step (latency_histogram.h), whatever the number of
// messages, and for a picture a small one a second (second_latency.h).
// The state is fed by the reading (count_line.h) for each message of the
// run, after the tally has counted it; its commonest case is inline.
#ifndef SYSLOG_BURST_CHECK_COUNT_STEP_LATENCY_H_
#define SYSLOG_BURST_CHECK_COUNT_STEP_LATENCY_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "check/count/burst_plan.h"
#include "check/count/latency_histogram.h"
#include "check/count/ramp_plan.h"
#include "check/count/second_latency.h"
#include "check/line/line_time.h"

// The latency to the moment of the read, of one step's messages.
struct step_read_latency {
  // Latencies of zero and more, in microseconds.
  latency_histogram histogram;
  // Negative ones (the sender's clock and the follower's differ), counted
  // apart as the stamp's are.
  uint64_t negative = 0;
  int64_t most_negative = 0;
  // The largest bound, in microseconds, of the chunks that read the
  // measured lines; and the messages read in a chunk of no bound (the log
  // held them before the follower first found its end).
  int64_t within = 0;
  uint64_t unbounded = 0;
};

// The chunk of the log being counted, as the follower read it: the wall
// clock when it was read (microseconds since 1970) and how long at most its
// lines had been in the file by then (-1 when no bound is known).
struct read_clock {
  int64_t at_us = 0;
  int64_t within_us = -1;
};

struct step_latency {
  // Latencies of zero and more, in microseconds.
  latency_histogram histogram;
  // Messages whose latency came out negative, and the most negative, in
  // microseconds (valid when negative > 0).
  uint64_t negative = 0;
  int64_t most_negative = 0;
  // Messages whose time is whole seconds, and those whose line carries no
  // time the checker reads.
  uint64_t whole_seconds = 0;
  uint64_t untimed = 0;
  step_read_latency read;
};

struct run_latency {
  // The plan is a ramp's: latencies are measured.
  bool active = false;
  const burst_plan* plan = nullptr;
  // Per step of the plan, as far as it has grown.
  std::vector<step_latency> steps;
  // The step of the last message measured, and its numbers first .. end - 1
  // (none before the first); its start, its rate and its latencies, kept
  // here for the inline step.
  size_t step = 0;
  uint64_t step_first = 0;
  uint64_t step_end = 0;
  int64_t step_start_us = 0;
  uint64_t step_rate = 1;
  step_latency* at = nullptr;
  // What the last line read kept, for the next line like it.
  line_time_memo memo;
  // The chunk being counted, under --follow; null otherwise, when the
  // latency to the read is not measured.
  const read_clock* read = nullptr;
  // Second by second, for a picture (seconds.active set by whoever wants
  // one, after latency_start).
  second_latency seconds;
};

// Prepares latency for plan (nullptr, or not a ramp's: nothing measured).
void latency_start(run_latency& latency, const burst_plan* plan);

// The plan has grown (a report read as it is written): steps added, or
// the plan become a ramp's.
void latency_plan_grew(run_latency& latency);

// A message of the run whose step is not latency's cursor, or whose line
// the memo does not read: out of the inline step.
void latency_note_slow(run_latency& latency, uint64_t number, std::string_view line,
                       std::string_view realtime);

// Records a step's latency (intended and written in microseconds since 1970).
inline void latency_record_one(step_latency& s, int64_t intended, int64_t written) {
  if (written >= intended) {
    latency_record(s.histogram, static_cast<uint64_t>(written - intended));
    return;
  }
  if (s.negative == 0 || written - intended < s.most_negative)
    s.most_negative = written - intended;
  ++s.negative;
}

// Records a latency by the second it was meant to go out in, when a
// picture wants it (intended and written in microseconds since 1970).
inline void latency_record_second(run_latency& l, int64_t intended, int64_t written) {
  if (l.seconds.active && written >= intended && !l.plan->bursts.empty()) {
    second_latency_record(l.seconds, intended - l.plan->bursts.front().start_us,
                          static_cast<uint64_t>(written - intended));
  }
}

// Records a step's latency to the read of the chunk clock tells, from
// intended (microseconds since 1970).
inline void latency_record_read(step_read_latency& r, int64_t intended, const read_clock& clock) {
  if (clock.within_us < 0)
    ++r.unbounded;
  else if (clock.within_us > r.within)
    r.within = clock.within_us;
  if (clock.at_us >= intended) {
    latency_record(r.histogram, static_cast<uint64_t>(clock.at_us - intended));
    return;
  }
  if (r.negative == 0 || clock.at_us - intended < r.most_negative)
    r.most_negative = clock.at_us - intended;
  ++r.negative;
}

// A message of the run, counted: number is the message's 32 bits, highest
// the tally's highest number once it was counted (whose low 32 bits tell
// the message's place), line its line and realtime a journal entry's time
// (or empty). Inline for the commonest case: a message of the cursor's
// step whose time the memo reads with its fraction.
inline void latency_note(run_latency& l, int32_t number, uint64_t highest, std::string_view line,
                         std::string_view realtime) {
  const uint32_t back = static_cast<uint32_t>(highest) - static_cast<uint32_t>(number);
  if (back > highest)
    return;  // no number of the run's
  const uint64_t n = highest - back;
  uint64_t fraction = 0;
  if (n - l.step_first < l.step_end - l.step_first && realtime.empty() &&
      memo_reads_fraction(l.memo, line, fraction)) {
    // As ramp_intended_us, from the step's figures kept here.
    const uint64_t k = n - l.step_first;
    const int64_t intended =
        l.step_start_us + static_cast<int64_t>((k * 1000000000u + l.step_rate - 1) / l.step_rate);
    const int64_t written = l.memo.base.microseconds + line_time_detail::fraction_value(fraction);
    latency_record_one(*l.at, intended, written);
    latency_record_second(l, intended, written);
    if (l.read != nullptr)
      latency_record_read(l.at->read, intended, *l.read);
    return;
  }
  latency_note_slow(l, n, line, realtime);
}

// A percentile of a step's latencies in microseconds (latency_percentile).
inline uint64_t step_percentile(const step_latency& s, uint64_t per_100k) {
  return latency_percentile(s.histogram, per_100k);
}

#endif  // SYSLOG_BURST_CHECK_COUNT_STEP_LATENCY_H_
