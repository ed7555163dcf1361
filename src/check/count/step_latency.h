// Measures the latency of a ramp's messages, step by step: the time from
// when each message was meant to go out (its step's start + k/rate,
// ramp_plan.h) to the time stamp the daemon gave its line.
//
// Only a time of microsecond resolution with its zone measures a latency:
// an RFC 3339 or RFC 5424 time with a fraction and an offset (or Z), or a
// journal entry's __REALTIME_TIMESTAMP. Both are UTC, as the ramp's starts
// are. A line whose time is whole seconds (the classic form, which is also
// local time without year or zone, or an RFC 3339 time without a
// fraction) measures nothing, and neither does a line with no time the
// checker reads (such as a time without a zone). Such messages are
// counted, so the summary can say why there is no latency. A negative
// latency, from a wrong clock or zone, is counted apart and kept out of
// the percentiles. Every received copy of a step's number is measured,
// duplicates included; a number that no step sent measures nothing.
//
// Under --follow a second latency is kept beside it. It runs from the same
// intended time to the moment the follower read the log chunk that holds
// the line (read_clock, one clock reading per chunk), which is what a
// reader of the log waits. It needs no time stamp, so every message of a
// step that is read measures it. Each chunk carries a bound on its own
// resolution: how long its lines may have been in the file unread.
//
// Memory is one histogram per step (latency_histogram.h), whatever the
// number of messages, and for a picture a small one per second
// (second_latency.h). The reading (count_line.h) feeds the state for each
// message of the run after the tally has counted it; the common case is
// inline.
#ifndef SYSLOG_BURST_CHECK_COUNT_STEP_LATENCY_H_
#define SYSLOG_BURST_CHECK_COUNT_STEP_LATENCY_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "check/count/burst_plan.h"
#include "check/count/latency_histogram.h"
#include "check/count/ramp_plan.h"
#include "check/count/second_latency.h"
#include "check/line/line_time.h"
#include "check/line/word_at_a_time.h"

// The latency of one step's messages to the moment they were read.
struct step_read_latency {
  // Latencies of zero and more, in microseconds.
  latency_histogram histogram;
  // Negative latencies, which mean the sender's clock and the follower's
  // differ. They are counted apart, as for the time stamps.
  uint64_t negative = 0;
  int64_t most_negative = 0;
  // The largest bound, in microseconds, of the chunks that held measured
  // lines, and how many messages were read in a chunk with no bound (the
  // log held them before the follower first found its end).
  int64_t within = 0;
  uint64_t unbounded = 0;
};

// The chunk of the log being counted, as the follower read it: the wall
// clock time it was read (microseconds since 1970) and the longest its
// lines can have been in the file by then (-1 when no bound is known).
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

// Where the measuring stands: the step of the last message measured, and
// the inline step's cursor and stamp. run_latency holds one while it
// measures.
struct latency_cursor {
  // The step of the last message measured: its index, its numbers
  // step_first .. step_end - 1 (none before the first message), its start,
  // its rate and its latencies.
  size_t step = 0;
  uint64_t step_first = 0;
  uint64_t step_end = 0;
  int64_t step_start_us = 0;
  uint64_t step_rate = 1;
  step_latency* at = nullptr;
  // The inline step's cursor. next is the number of the in-order message
  // after the last one measured. Let k be next's place in its step:
  // next_whole_us is the step's start + floor(k * 10^9 / rate), and
  // next_rest is that division's remainder. The intended time is
  // next_whole_us, plus one when next_rest is not 0 (rounding up). Each
  // message in order adds 10^9 / rate and its remainder (step_whole,
  // step_rest) instead of dividing again. The cursor is valid while next
  // is below step_end.
  uint64_t next = 0;
  int64_t next_whole_us = 0;
  uint64_t next_rest = 0;
  uint64_t step_whole = 0;
  uint64_t step_rest = 0;
  // The exact-value counts of the step's histogram (its page 0), allocated
  // once the cursor is on the step.
  uint64_t* exact = nullptr;
  // The time stamp of the last line read in the form
  // "YYYY-MM-DDThh:mm:ss.ffffff+hh:mm ", kept as four words read from the
  // line: bytes 0-7, 8-15, 12-19 and 25-32 with byte 25 (a digit of the
  // fraction) cleared. stamp_us is its time without the fraction. A line
  // with the same words whose bytes 20-25 are digits has that time plus
  // their value. The last word is 1 while no stamp is kept, which no
  // line's word matches.
  uint64_t stamp[4] = {0, 0, 0, 1};
  int64_t stamp_us = 0;
  // What reading the last line's time kept, to speed up the next line like
  // it.
  line_time_memo memo;
};

struct run_latency {
  // Set when the plan is a ramp's, so latencies are measured.
  bool active = false;
  const burst_plan* plan = nullptr;
  // One entry per step of the plan, as far as the plan has grown.
  std::vector<step_latency> steps;
  // The inline step's cursor while measuring. It is allocated on its own
  // so that a run that measures nothing keeps none.
  std::unique_ptr<latency_cursor> cursor;
  // The chunk being counted, under --follow. It is null otherwise, and the
  // latency to the read is then not measured.
  const read_clock* read = nullptr;
  // The latencies second by second, for a picture. Whoever wants one sets
  // seconds.active after latency_start.
  second_latency seconds;
};

// Prepares latency for plan. Nothing is measured when plan is nullptr or
// not a ramp's.
void latency_start(run_latency& latency, const burst_plan* plan);

// Called when the plan has grown because a report is read as it is
// written: steps were added, or the plan became a ramp's.
void latency_plan_grew(run_latency& latency);

// Measures a message of the run that the inline step cannot: its step is
// not the cursor's, or the memo cannot read its line.
void latency_note_slow(run_latency& latency, uint64_t number, std::string_view line,
                       std::string_view realtime);

// Sets the cursor on message k (from 0) of the step it holds: the
// message's number and its intended time, computed with one division.
void latency_cursor_at(latency_cursor& cursor, uint64_t k);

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

// Records a step's latency from intended (microseconds since 1970) to the
// read of the chunk that clock describes.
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

namespace step_latency_detail {

// The length a line needs for the stamp's words to be read from it.
constexpr size_t stamp_reach = 33;

// Where the stamp's fraction is, and the word that holds its last digit
// and the time's end.
constexpr size_t fraction_at = 20;
constexpr size_t tail_at = 25;

// Returns the tail word as the stamp keeps it, with its first byte (a
// digit) cleared.
inline uint64_t stamp_tail(const char* p) {
  return load_word(p + tail_at) & ~uint64_t{0xFF};
}

// Returns whether line has the stamp's time apart from its fraction, and
// sets the fraction's six digits in microseconds. It compares the stamp's
// words and tests and reads the digits a word at a time. Returns false
// where memory is not little-endian; the stamp is never kept there.
[[gnu::always_inline]] inline bool stamp_fraction(const latency_cursor& c, std::string_view line,
                                                  int64_t& fraction) {
  if constexpr (std::endian::native != std::endian::little) {
    return false;
  } else {
    const char* p = line.data();
    if (line.size() < stamp_reach)
      return false;
    const uint64_t differ = (load_word(p) ^ c.stamp[0]) | (load_word(p + 8) ^ c.stamp[1]) |
                            (load_word(p + 12) ^ c.stamp[2]) | (stamp_tail(p) ^ c.stamp[3]);
    constexpr uint64_t six = 0x0000FFFFFFFFFFFFu;
    constexpr uint64_t zeros = 0x0000303030303030u;
    const uint64_t digits = (load_word(p + fraction_at) & six) - zeros;
    // A byte below '0' sets its top bit where its borrow starts, one
    // above '9' where 0x76 is added; the bytes below the first such one
    // are 0 to 9 and carry nothing into it.
    if (differ != 0 || ((digits | (digits + 0x0000767676767676u)) & 0x0000808080808080u) != 0)
      return false;
    // The first digit in the lowest byte, after two leading zeros: pairs
    // of digits, then the four pairs weighed at once, as last_digits_value.
    uint64_t v = digits << 16;
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFu) * (100 + (uint64_t{1000000} << 32))) +
         (((v >> 16) & 0x000000FF000000FFu) * (1 + (uint64_t{10000} << 32)))) >>
        32;
    fraction = static_cast<int64_t>(v);
    return true;
  }
}

}  // namespace step_latency_detail

// Moves the cursor past one message in order. The next message's intended
// time comes from this one's, with no division.
inline void latency_cursor_advance(latency_cursor& c) {
  ++c.next;
  c.next_whole_us += static_cast<int64_t>(c.step_whole);
  c.next_rest += c.step_rest;
  if (c.next_rest >= c.step_rate) {
    c.next_rest -= c.step_rate;
    ++c.next_whole_us;
  }
}

// Returns the intended time of the cursor's next message.
inline int64_t latency_cursor_intended(const latency_cursor& c) {
  return c.next_whole_us + (c.next_rest != 0 ? 1 : 0);
}

// Measures the message numbered n (unwrapped) on line when it is the
// common case, and returns true. The common case is the cursor's next
// message on a line with the stamp's time apart from its fraction. The
// cursor, the stamp and the exact counts are the latency's own fields, so
// the case costs a few word operations and no division. Otherwise it
// measures nothing and returns false.
[[gnu::always_inline]] inline bool latency_note_next(run_latency& l, uint64_t n,
                                                     std::string_view line) {
  latency_cursor& c = *l.cursor;
  int64_t fraction = 0;
  if (n != c.next || n >= c.step_end || !step_latency_detail::stamp_fraction(c, line, fraction))
    return false;
  const int64_t intended = latency_cursor_intended(c);
  const int64_t written = c.stamp_us + fraction;
  const auto value = static_cast<uint64_t>(written - intended);
  step_latency& s = *c.at;
  if (value < latency_histogram_detail::exact_limit) {
    // written >= intended: the exact values' count, as latency_record.
    ++c.exact[value];
    ++s.histogram.count;
    s.histogram.max = value > s.histogram.max ? value : s.histogram.max;
  } else {
    latency_record_one(s, intended, written);
  }
  latency_record_second(l, intended, written);
  if (l.read != nullptr)
    latency_record_read(s.read, intended, *l.read);
  latency_cursor_advance(c);
  return true;
}

// Measures a message of the run after the tally counted it. number is the
// message's 32 bits and highest the tally's highest number after counting
// it; its low 32 bits give the message's place. line is its line and
// realtime a journal entry's time, or empty. latency_note_next's case runs
// inline; any other case is a call.
inline void latency_note(run_latency& l, int32_t number, uint64_t highest, std::string_view line,
                         std::string_view realtime) {
  const uint32_t back = static_cast<uint32_t>(highest) - static_cast<uint32_t>(number);
  if (back > highest)
    return;  // no number of the run's
  const uint64_t n = highest - back;
  if (!realtime.empty() || !latency_note_next(l, n, line)) [[unlikely]]
    latency_note_slow(l, n, line, realtime);
}

// Returns a percentile of a step's latencies in microseconds
// (latency_percentile).
inline uint64_t step_percentile(const step_latency& s, uint64_t per_100k) {
  return latency_percentile(s.histogram, per_100k);
}

#endif  // SYSLOG_BURST_CHECK_COUNT_STEP_LATENCY_H_
