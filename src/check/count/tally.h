// The running comparison of what a receiver got with what was sent.
//
// Messages are fed in the order they appear in the log. Per-number counts are
// kept in a sliding window of window_size numbers above the lowest number not
// yet settled; numbers are settled (found complete, short or over) half a
// window at a time as higher numbers arrive, and all at the end; a span in
// which nothing was received is settled at once, each burst's share of it
// in closed form, so that time goes with the messages and the window, not
// with the numbers the report covers. Memory is thus bounded by the window,
// not by the length of the log; and the window's counts are kept in slots
// for as many numbers as the open ones spread over, doubled as they spread
// further, so that a sender whose numbers stay close (a short run, or a
// fleet's senders each in order) costs that spread, not the window. A message
// whose number was already settled (it came more than half a window to a
// window behind the highest number seen) is counted late.
//
// With a burst_plan the counts are compared with what each burst sent;
// without one only what the numbers themselves show is checked: gaps, runs
// longer than the longest run allowed, and order. When the plan continues
// (the run was stopped before it reported its last burst), numbers that go
// on from the plan in the tool's pattern are that unreported burst's: its
// gaps below the highest of them are missing, copies over the pattern
// duplicated, and a number more than a window past the highest so far is
// unexpected, as one past the plan is when it does not continue.
//
// A tally is one run's, or several counted together: it tells where a new
// run of the tool starts (tally_run_restarts), and the engine decides
// where that run's lines go.
//
// A tally changes only through the functions below; the summary reads its
// counts, and its window and cursors are tally.cpp's own. The commonest
// step of tally_one is inline here, so that the reading loop takes it
// without a call: it reads where the window stands (check_tally's open,
// which only tally.cpp sets) and counts in it through tally_detail's
// accessor, and leaves every other case to tally_message.
#ifndef SYSLOG_BURST_CHECK_COUNT_TALLY_H_
#define SYSLOG_BURST_CHECK_COUNT_TALLY_H_

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "check/count/burst_plan.h"
#include "check/count/burst_times.h"
#include "check/count/log_runs.h"
#include "check/count/notice_book.h"
#include "check/count/saturated.h"
#include "check/count/step_latency.h"

// Ranges of missing numbers kept for the report; the rest are only counted.
constexpr int max_ranges = 10;
// Numbers whose counts are kept at once.
constexpr uint64_t default_window_size = uint64_t{1} << 20;
// The slots a tally first keeps its counts in (one page of them); more
// as its open numbers spread.
constexpr uint64_t default_first_slots = uint64_t{1} << 10;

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

// The window of counts and the cursors of the settling: tally.cpp's own.
struct tally_state;

// Frees a tally_state.
struct tally_state_free {
  void operator()(tally_state* state) const;
};

// Where the window stands, for tally_one's inline step: tally.cpp's own
// (set by its functions alone), read here.
struct tally_open_window {
  // The window's slots (n in slot n & mask), as tally_state maps them.
  uint32_t* slots = nullptr;
  uint64_t mask = 0;
  // The lowest number not yet settled.
  uint64_t base = 1;
  // The slots' count once a message has come (up to the window's size), 0
  // before: the commonest step leaves a number from base + span on to
  // tally_message, which settles or gives the window more slots.
  uint64_t span = 0;
};

// What a check found. The summary reads these fields; only the functions
// below change them.
struct check_tally {
  // What the reading of every message looks at and changes, together in
  // the first cache line or two (the times' cursor follows), so that a
  // fleet of senders taking turns costs a line a few misses, not one for
  // each field: the window (set up by tally_start), the highest number
  // received, the messages received (repeat-reduction copies included),
  // what tally_last_number reads, whether number 1 came, and a copy of
  // latency.active.
  tally_open_window open;
  uint64_t highest = 0;
  uint64_t received = 0;
  // The number of the last message counted through tally_message, and
  // what received was just after it: tally_last_number tells from them
  // the number of the last message counted, however it was.
  uint64_t received_after_call = 0;
  int32_t last_called_number = 0;
  // A copy of number 1 was counted: the run's first message came.
  bool one_counted = false;
  // latency.active, kept by tally_start and tally_plan_grew.
  bool latency_active = false;
  // When each burst's messages were written, with a plan and a log whose
  // lines carry times; fed by the scan, ended by tally_finish.
  burst_times times;

  // The plan to compare with, or nullptr to check the numbers alone.
  const burst_plan* plan = nullptr;

  // Copies that repeat-reduction lines stood for, and those lines.
  uint64_t folded = 0;
  uint64_t fold_lines = 0;
  // Lines too long to read (longer than max_line_length); nothing in them counts.
  uint64_t cut_lines = 0;
  // Daemon notices of dropped messages of the run, and the drops they give
  // numbers for; those of other senders apart (set by tally_finish).
  uint64_t drop_notices = 0;
  uint64_t dropped_reported = 0;
  uint64_t other_drop_notices = 0;
  uint64_t other_dropped_reported = 0;
  // Notices settled neither way, whose sender is unknown: those that came
  // once the notice book was full, those of a host when nothing told the
  // run's host, and those settled by a pid when the run had more than one.
  uint64_t full_notices = 0;
  uint64_t full_dropped = 0;
  // Of dropped_reported, by where the notices say they were lost.
  uint64_t dropped_at[notice_places] = {};
  uint64_t hostless_notices = 0;
  uint64_t hostless_dropped = 0;
  uint64_t ambiguous_notices = 0;
  uint64_t ambiguous_dropped = 0;
  // Statistics lines left out, their counter, which may be the run's, come
  // once the book followed max_counters: what they count is unknown.
  uint64_t counters_left_out = 0;
  // The run's senders whose last rate-limit window never got its count
  // (rsyslog writes it only with the same sender's next message), and of
  // the first: whom it names and when the window began, as the log wrote it.
  uint64_t open_windows = 0;
  notice_subject open_window_subject = notice_subject::none;
  std::string open_window_name;
  std::string open_window_host;
  std::string open_window_time;
  // The notices as the log gave them, until tally_finish settles them.
  notice_book notices;
  // Messages counted whose lines name no ident at all (journalctl -o cat).
  uint64_t no_ident = 0;
  // Each step's latency, with a ramp's plan; fed by the scan.
  run_latency latency;

  // Sent but not received (with a plan); numbers never seen inside the
  // received range (without one).
  uint64_t missing = 0;
  // Copies of a number beyond what was sent (or beyond the longest run).
  uint64_t duplicated = 0;
  // Received numbers that were never sent.
  uint64_t unexpected = 0;
  // Without a plan: the most copies of one number, where more came than
  // the longest run allows (0 while none did).
  uint64_t longest_run = 0;
  // Messages that came after a higher number.
  uint64_t out_of_order = 0;
  // Of those, the ones that came after their number had been settled.
  uint64_t late = 0;
  // Runs of consecutive missing numbers: how many, and the first max_ranges.
  uint64_t missing_range_count = 0;
  number_range missing_ranges[max_ranges];
  // Lowest number received (valid when received > 0); the highest is
  // above, with what every message changes.
  uint64_t lowest = 0;
  // Per burst of the plan.
  std::vector<burst_tally> bursts;
  // The burst after the last reported one, when the plan continues: its
  // pattern from unreported_first up to the highest number received, what
  // lies above that unknown. Its expected stays 0: what it sent is unknown.
  uint64_t unreported_first = 0;
  burst_tally unreported;

  // The runs of the tool the log holds, as the engine found them; set
  // once the log is read (the tally of one run knows nothing of the others).
  log_runs runs;

  std::unique_ptr<tally_state, tally_state_free> state;
};

// Prepares a tally against plan (nullptr: numbers alone, runs up to run_cycle).
// The window is window_size rounded up to a power of two; its counts start
// in first_slots slots (so rounded, at most the window), given at the first
// message, and their number doubles as the open numbers spread. What is
// counted, settled and found late depends on the window alone.
void tally_start(check_tally& tally, const burst_plan* plan, uint64_t run_cycle,
                 uint64_t window_size = default_window_size,
                 uint64_t first_slots = default_first_slots);

// The tally's plan has grown since tally_start (a report read as it is
// written): bursts added at its end, or whether it continues changed.
// Counted as though the plan had been whole from the start, so long as
// no message counted so far has a number at or past where the plan, as
// it was, left off (next_burst_first): a reader that follows a growing
// report holds such a message back until the plan covers it.
void tally_plan_grew(check_tally& tally);

// What burst index b of the plan would hold if the tally were finished
// now: its settled counts, and its numbers still open as they stand (one
// not received so far is missing).
burst_tally tally_burst_so_far(const check_tally& tally, size_t b);

// Counts copies of message number, in log order.
void tally_message(check_tally& tally, int32_t number, uint64_t copies);

// Only tally.cpp, tally_one and the tally's tests use this namespace.
namespace tally_detail {

// The slot of number n, inside the open window.
inline uint32_t& window_slot(const check_tally& t, uint64_t n) {
  return t.open.slots[n & t.open.mask];
}

// The commonest case of tally_message -- copies of the number of the
// message before or of the next one, inside the window -- counted at once.
// False, with nothing counted, for any other case.
inline bool count_next(check_tally& t, int32_t number, uint64_t copies) {
  const uint32_t step = static_cast<uint32_t>(number) - static_cast<uint32_t>(t.highest);
  const uint64_t n = t.highest + step;
  if (step > 1 || n - t.open.base >= t.open.span)
    return false;
  uint32_t& slot = window_slot(t, n);
  slot += static_cast<uint32_t>(copies < UINT32_MAX - slot ? copies : UINT32_MAX - slot);
  t.received = saturated_sum(t.received, copies);
  t.highest = n;
  return true;
}

}  // namespace tally_detail

// tally_message for one copy, its commonest case (the number of the message
// before or the next one, inside the window) inline, the others a call:
// count_next for one copy, each count one more unless at its limit. True
// when the commonest case took it, so that a caller can go on from the
// same test.
inline bool tally_one_step(check_tally& tally, int32_t number) {
  const uint32_t step = static_cast<uint32_t>(number) - static_cast<uint32_t>(tally.highest);
  const uint64_t n = tally.highest + step;
  if (step > 1 || n - tally.open.base >= tally.open.span) {
    tally_message(tally, number, 1);
    return false;
  }
  uint32_t& slot = tally_detail::window_slot(tally, n);
  slot += slot != UINT32_MAX ? 1 : 0;
  tally.received += tally.received != UINT64_MAX ? 1 : 0;
  tally.highest = n;
  return true;
}

// tally_one_step, for a caller that does not ask how.
inline void tally_one(check_tally& tally, int32_t number) {
  tally_one_step(tally, number);
}

// The number of the last message counted (valid once one was): the inline
// step keeps no record of it, so that it costs nothing there.
inline int32_t tally_last_number(const check_tally& tally) {
  return tally.received == tally.received_after_call
             ? tally.last_called_number
             : static_cast<int32_t>(static_cast<uint32_t>(tally.highest));
}

// The copies of number (unwrapped) counted so far while it is open in the
// window; UINT64_MAX once it is settled, or when it is outside the window.
uint64_t tally_copies_counted(const check_tally& tally, uint64_t number);

namespace tally_detail {

// The part of tally_run_restarts that reads times.
bool restart_in_time(check_tally& t, std::string_view line, std::string_view realtime);

}  // namespace tally_detail

// Whether a message numbered number, on line (realtime: a journal entry's
// time, or empty), starts a new run of the tool rather than being one more
// of this one's: the number 1 again, after the run's 1 was counted and its
// numbers went higher, and, where the run is timed, written no earlier
// than the message of its highest number (a copy that goes back in time,
// a relay's resending, is this run's), and once that number is in the
// plan's last burst or a second or more after it (a copy of 1 soon after
// an earlier burst's number is the run's own 1 again). A late 1 of the
// same run is no restart: the run's 1 had not come. Inline, the number
// tested first: it runs for every message.
inline bool tally_run_restarts(check_tally& t, int32_t number, std::string_view line,
                               std::string_view realtime) {
  if (number != 1 || !t.one_counted || t.highest < 2 || t.highest > uint64_t{INT32_MAX})
    return false;
  return tally_detail::restart_in_time(t, line, realtime);
}

// Counts a repeat-reduction line that stood for copies of number.
void tally_fold(check_tally& tally, int32_t number, uint64_t copies);

// Counts a message whose number cannot be counted (a repeat line whose
// count no daemon writes): received, and unexpected.
void tally_unreadable(check_tally& tally);

// Keeps a daemon's notice that it dropped messages (notice_book.h says
// what of it is kept). tally_finish settles whose it was.
void tally_drop_notice(check_tally& tally, const notice_seen& notice);

// Notes a daemon's running total of messages it discarded (counter, on
// host), naming its sender as a notice does: what it grew by since the last
// one of the same counter counts as a notice of those drops (the first is
// where it stood). in_notices_file: read in a file read for its notices.
void tally_daemon_counter(check_tally& tally, std::string_view counter, notice_subject subject,
                          std::string_view name, std::string_view host, uint64_t total,
                          bool in_notices_file);

// Whether some drop notices could be the run's or another sender's, no
// one can tell: a loss is then not known to be explained or not.
bool tally_has_unsettled_notices(const check_tally& tally);

// Counts a line too long to read.
void tally_cut_line(check_tally& tally);

// Settles every number still open, and the notices. Call once, after the
// last line.
void tally_finish(check_tally& tally);

// True when nothing is missing, duplicated, unexpected or out of order, and
// no daemon said it dropped messages of the run.
bool tally_ok(const check_tally& tally);

// Whether a number was counted, so that lowest and highest hold one: not
// when every message received was never sent, or unreadable.
bool tally_has_numbers(const check_tally& tally);

// A number as the messages show it: the low 32 bits, signed.
int32_t shown_number(uint64_t number);

#endif  // SYSLOG_BURST_CHECK_COUNT_TALLY_H_
