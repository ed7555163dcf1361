// The running comparison of what a receiver got with what was sent.
//
// Messages are fed in the order they appear in the log. Per-number counts are
// kept in a sliding window of window_size numbers above the lowest number not
// yet settled; numbers are settled (found complete, short or over) half a
// window at a time as higher numbers arrive, and all at the end; a span in
// which nothing was received is settled at once, each burst's share of it
// in closed form, so that time goes with the messages and the window, not
// with the numbers the report covers. Memory is
// thus bounded by the window, not by the length of the log. A message whose
// number was already settled (it came more than half a window to a window
// behind the highest number seen) is counted late.
//
// With a burst_plan the counts are compared with what each burst sent;
// without one only what the numbers themselves show is checked: gaps, runs
// longer than the longest run allowed, and order. When the plan continues
// (the run was stopped before it reported its last burst), numbers that go
// on from the plan in the tool's pattern are that unreported burst's: its
// gaps below the highest of them are missing, copies over the pattern
// duplicated, and a number more than a window past the highest so far is
// unexpected, as one past the plan is when it does not continue.
#ifndef SYSLOG_BURST_CHECK_TALLY_H_
#define SYSLOG_BURST_CHECK_TALLY_H_

#include <algorithm>
#include <cstdint>
#include <vector>

#include "check/burst_plan.h"

// Ranges of missing numbers kept for the report; the rest are only counted.
constexpr int max_ranges = 10;
// Numbers whose counts are kept at once.
constexpr uint64_t default_window_size = uint64_t{1} << 20;

struct number_range {
  uint64_t first = 0;
  uint64_t last = 0;
};

struct burst_tally {
  uint64_t expected = 0;
  uint64_t received = 0;
  uint64_t missing = 0;
  uint64_t duplicated = 0;
  // Messages of the burst's numbers that came after a higher number (late
  // ones included), and messages never sent counted at this burst: the last
  // burst that begins at or below their number (the first for one below
  // every burst), the unreported one for one past the plan that continues.
  uint64_t out_of_order = 0;
  uint64_t unexpected = 0;
};

struct check_tally {
  // The plan to compare with, or nullptr to check the numbers alone.
  const burst_plan* plan = nullptr;
  // Without a plan: the longest run of one number that is allowed.
  uint64_t run_cycle = 1;

  // Messages received, repeat-reduction copies included.
  uint64_t received = 0;
  // Copies that repeat-reduction lines stood for, and those lines.
  uint64_t folded = 0;
  uint64_t fold_lines = 0;
  // Lines too long to read (longer than max_line_length); nothing in them counts.
  uint64_t cut_lines = 0;
  // Daemon notices of dropped messages, and the drops they give numbers for.
  uint64_t drop_notices = 0;
  uint64_t dropped_reported = 0;

  // Sent but not received (with a plan); numbers never seen inside the
  // received range (without one).
  uint64_t missing = 0;
  // Copies of a number beyond what was sent (or beyond the longest run).
  uint64_t duplicated = 0;
  // Received numbers that were never sent.
  uint64_t unexpected = 0;
  // Messages that came after a higher number.
  uint64_t out_of_order = 0;
  // Of those, the ones that came after their number had been settled.
  uint64_t late = 0;
  // Runs of consecutive missing numbers: how many, and the first max_ranges.
  uint64_t missing_range_count = 0;
  number_range missing_ranges[max_ranges];
  // Lowest and highest number received (valid when received > 0).
  uint64_t lowest = 0;
  uint64_t highest = 0;
  // Per burst of the plan.
  std::vector<burst_tally> bursts;
  // The burst after the last reported one, when the plan continues: its
  // pattern from unreported_first up to the highest number received, what
  // lies above that unknown. Its expected stays 0: what it sent is unknown.
  bool unreported_open = false;
  uint64_t unreported_first = 0;
  burst_tally unreported;

  // The window: counts of numbers base .. base + window.size() - 1.
  std::vector<uint32_t> window;
  uint64_t window_mask = 0;  // window.size() - 1
  uint64_t base = 1;
  // base + window.size() once a message has come, 0 before: where the
  // inline step must leave a number to tally_message.
  uint64_t open_end = 0;
  size_t burst_cursor = 0;
  uint64_t last_missing = 0;
  bool started = false;
};

// a + b, or UINT64_MAX where that does not fit: counts that a hostile log
// drives up stay at their limit rather than wrap to a small number.
inline uint64_t saturated_sum(uint64_t a, uint64_t b) {
  const uint64_t sum = a + b;
  return sum < a ? UINT64_MAX : sum;
}

// Prepares a tally against plan (nullptr: numbers alone, runs up to run_cycle).
// The window is window_size rounded up to a power of two.
void tally_start(check_tally& tally, const burst_plan* plan, uint64_t run_cycle,
                 uint64_t window_size = default_window_size);

// Counts copies of message number, in log order.
void tally_message(check_tally& tally, int32_t number, uint64_t copies);

// The commonest case of tally_message -- copies of the number of the message
// before or of the next one, inside the window -- counted inline. False, with
// nothing counted, for any other case.
inline bool tally_next_number(check_tally& t, int32_t number, uint64_t copies) {
  const uint32_t step = static_cast<uint32_t>(number) - static_cast<uint32_t>(t.highest);
  const uint64_t n = t.highest + step;
  if (step > 1 || n < t.base || n >= t.open_end)
    return false;
  uint32_t& slot = t.window.data()[n & t.window_mask];
  slot += static_cast<uint32_t>(std::min<uint64_t>(copies, UINT32_MAX - slot));
  t.received = saturated_sum(t.received, copies);
  t.highest = n;
  return true;
}

// tally_message for one copy, its commonest case inline.
inline void tally_one(check_tally& t, int32_t number) {
  if (!tally_next_number(t, number, 1))
    tally_message(t, number, 1);
}

// Counts a message whose number cannot be counted (a repeat line whose
// count no daemon writes): received, and unexpected.
void tally_unreadable(check_tally& tally);

// Settles every number still open. Call once, after the last message.
void tally_finish(check_tally& tally);

// True when nothing is missing, duplicated, unexpected or out of order.
bool tally_ok(const check_tally& tally);

// A number as the messages show it: the low 32 bits, signed.
int32_t shown_number(uint64_t number);

#endif  // SYSLOG_BURST_CHECK_TALLY_H_
