// Traces a sender's messages over time for the picture of a run
// (report/plot.h), thinned to a bounded number of points.
//
// Every message of the run is fed in log order with its unwrapped number.
// Its time is read only when it becomes a point. A run of consecutive
// numbers (or of copies of one number) keeps its first and last message
// and one message in every stride. A skip or a step back ends a run, so
// each gap keeps the message on either side of it. When the points fill
// the capacity, every other point inside each run is dropped and the
// stride doubles. When the ends of runs alone fill it (a log with more
// gaps than points), the smaller half of the gaps, measured by the share
// of the numbers and of the time they span, are drawn joined and counted.
// The trace also keeps the copies that repeat reduction folded in each
// burst of the plan, and the first max_trace_notices drop notices with
// their times; those are settled against the sender's notice book once
// the log is read. Memory is bounded by trace_capacity, the plan and
// max_trace_notices, not by the log.
#ifndef SYSLOG_BURST_CHECK_COUNT_TRACE_H_
#define SYSLOG_BURST_CHECK_COUNT_TRACE_H_

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "check/count/burst_plan.h"
#include "check/count/notice_book.h"
#include "check/count/tally.h"
#include "check/line/line_record.h"
#include "check/line/line_time.h"

// Points a trace keeps at most.
constexpr size_t trace_capacity = 4096;
// Drop notices a trace keeps the times of; the rest are only counted.
constexpr size_t max_trace_notices = 256;

// The value of a trace's last_number before its first message. No tally
// gives this number or the one after it, so the inline step's test for a
// run's next number fails without a separate check.
constexpr uint64_t trace_no_last_number = UINT64_MAX - 1;

struct trace_point {
  // The message's number, unwrapped as the tally's numbers are.
  uint64_t number = 0;
  // Microseconds on the trace's clock. A classic time is carried over new
  // years.
  int64_t time = 0;
  // The point is drawn joined to the one before: nothing was skipped
  // between them and there was no step back, or the gap was merged away.
  bool joined = false;
};

// Which sender a drop notice turned out to belong to.
enum class notice_owner { run, other, unknown };

struct trace_notice {
  // Its time, when its line has one.
  bool timed = false;
  int64_t time = 0;
  // What it gives as dropped (0 when it does not say).
  uint64_t dropped = 0;
  // Its entry in the sender's notice book; SIZE_MAX when the book was full.
  size_t entry = SIZE_MAX;
  // Set by trace_finish.
  notice_owner owner = notice_owner::unknown;
};

struct message_trace {
  // Messages are traced: trace_start was called.
  bool active = false;
  const burst_plan* plan = nullptr;
  // The resolution of the times read. It is none until the first message,
  // and stays none when that message had no time (a log without times,
  // such as journalctl -o cat).
  bool timed = false;
  bool time_known = false;
  time_resolution resolution = time_resolution::none;

  std::vector<trace_point> points;
  // A point is kept every stride messages of a run.
  uint64_t stride = 1;
  // Messages of the current run since its last point.
  uint64_t since = 0;
  // Gaps drawn joined to keep the points within the capacity.
  uint64_t merged_gaps = 0;
  // Messages traced.
  uint64_t messages = 0;

  // The last message traced and whether it is already a point. Its line is
  // kept while its time is unread; last_read says it was read into
  // last_time. The two flags sit side by side so the inline step clears
  // them in one store. last_number is trace_no_last_number before the first
  // message, so no number continues from it.
  bool has_last = false;
  bool last_is_point = false;
  bool last_read = false;
  uint64_t last_number = trace_no_last_number;
  std::string_view last_line;
  int64_t last_time = 0;

  // Copies folded by repeat reduction per burst of the plan, and one more
  // for the unreported final burst.
  std::vector<uint64_t> folded;

  std::vector<trace_notice> notices;
  // Notices past max_trace_notices.
  uint64_t notices_left_out = 0;

  // What a classic time needs to cross a new year.
  int64_t last_read_time = 0;
  int64_t year_offset = 0;
  // The last point's line time, so that a next point in the same second
  // is read in a few word operations. trace_start allocates it, so a
  // sender that is not traced keeps none.
  std::unique_ptr<line_time_memo> memo;
};

// Prepares a trace for a sender checked against plan (nullptr: no plan).
void trace_start(message_trace& trace, const burst_plan* plan);

// Returns the unwrapped number of the last message the tally counted: the
// number closest to the tally's highest with the same low 32 bits.
inline uint64_t trace_number(const check_tally& tally) {
  const auto delta = static_cast<int32_t>(static_cast<uint32_t>(tally_last_number(tally)) -
                                          static_cast<uint32_t>(tally.highest));
  if (delta < 0 && static_cast<uint64_t>(-static_cast<int64_t>(delta)) > tally.highest)
    return 0;
  return tally.highest + static_cast<uint64_t>(static_cast<int64_t>(delta));
}

// Traces a message that is not the common case; trace_message calls it.
void trace_step(message_trace& trace, uint64_t number, std::string_view line);

// Traces the run's message numbered number, on line. line must stay
// readable until trace_hold. It is inline because it runs for every
// message; inside a run it costs a comparison and storing the line.
inline void trace_message(message_trace& t, uint64_t number, std::string_view line) {
  if (number - t.last_number <= 1 && t.since + 1 < t.stride) {
    ++t.since;
    ++t.messages;
    t.last_number = number;
    t.last_line = line;
    t.last_read = false;
    t.last_is_point = false;
    return;
  }
  trace_step(t, number, line);
}

// Traces the message the tally counted last, on line. This is
// trace_message with trace_number's number. When the tally's inline step
// counted it (tally_last_number), that number is the tally's highest, so
// the common case is checked first.
inline void trace_counted_message(message_trace& t, const check_tally& tally,
                                  std::string_view line) {
  trace_message(
      t, tally.received != tally.received_after_call ? tally.highest : trace_number(tally), line);
}

// Records copies of number folded by a repeat-reduction line, after
// counted_before copies of it were counted (UINT64_MAX when that is
// unknown and the number is settled). Each burst that sent number gets its
// share of the copies (burst_of_copy).
void trace_fold(message_trace& trace, uint64_t number, uint64_t copies, uint64_t counted_before);

// The entry to pass to trace_notice_line for a notice the book settled as
// another sender's as soon as it came.
constexpr size_t settled_other_entry = SIZE_MAX - 1;
// The same, when the book settled it by its pid alone. It becomes unknown
// if the run turns out to have more than one pid.
constexpr size_t settled_by_pid_entry = SIZE_MAX - 2;

// Records a drop notice on line that reports dropped messages. entry is
// its entry in the sender's book: SIZE_MAX when the book was full and did
// not keep it, settled_other_entry when it is another sender's. The form
// that takes the line's record reads the line no further than the record
// already has.
void trace_notice_line(message_trace& trace, std::string_view line, uint64_t dropped, size_t entry);
void trace_notice_line(message_trace& trace, line_record& record, uint64_t dropped, size_t entry);

// Returns the entry of book that holds notices of subject, name and host,
// or SIZE_MAX when there is none.
size_t notice_entry(const notice_book& book, notice_subject subject, std::string_view name,
                    std::string_view host);

// Returns the entry to pass to trace_notice_line for the notice the book
// took last, of subject, name and host. When the book settled it as
// another sender's at once, that is settled_other_entry (or
// settled_by_pid_entry); otherwise it is what notice_entry returns.
size_t last_notice_entry(const notice_book& book, notice_subject subject, std::string_view name,
                         std::string_view host);

// Called when the book has settled entry as another sender's and given
// its place to another. The notices traced with that entry are marked as
// (settled_other_entry, or settled_by_pid_entry when settled by its pid
// alone).
void trace_entry_settled_other(message_trace& trace, size_t entry, size_t as = settled_other_entry);

// Reads the last message's time while its line is still there. Call it
// before the memory that holds the lines is reused.
void trace_hold(message_trace& trace);

// Ends the trace at the last message and uses the tally's book to settle
// which sender each notice belongs to. Call it once, after tally_finish.
void trace_finish(message_trace& trace, const check_tally& tally);

// Returns a line's time as the trace reads it: a journal entry's
// __REALTIME_TIMESTAMP, or a classic time carried over new years. The
// resolution is none when the line has no time.
line_time trace_line_time(message_trace& trace, std::string_view line);
line_time trace_line_time(message_trace& trace, line_record& record);

#endif  // SYSLOG_BURST_CHECK_COUNT_TRACE_H_
