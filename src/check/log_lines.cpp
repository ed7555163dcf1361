// The engine's handling of a line: what the shortcut finds of it, the
// general path for what it does not, and the readers of whole logs and of
// the follower's bytes, all counting a line the same way.
#include <algorithm>

#include "check/count/saturated.h"
#include "check/engine.h"
#include "check/host_table.h"
#include "check/line/host_finder.h"
#include "check/line/line_record.h"
#include "check/line/log_line.h"
#include "check/read/each_line.h"
#include "check/sender_runs.h"

namespace {

// classify_for_one for a line that quick_message_number gave no number.
[[gnu::noinline]] int64_t classify_rest_for_one(std::string_view line, const check_run& r) {
  const int64_t n = message_number_after_quick(r.finders.front(), line);
  return n == no_message_number ? n : sender_line_value(0, n);
}

// The value of a line for a run with a single sender, of any host: the
// line's message number if the shortcut finds one for that sender. No
// host is read. Every line the quick step leaves goes on in a call of its
// own, so that the common lines save no registers.
int64_t classify_for_one(std::string_view line, const void* context) {
  const check_run& r = *static_cast<const check_run*>(context);
  const int64_t n = line_matcher_detail::quick_message_number(r.finders.front(), line);
  return n != no_message_number ? sender_line_value(0, n) : classify_rest_for_one(line, r);
}

// The value of a line for a run in which every sender names a host: the
// line's host is looked up once, and only that host's senders try it.
[[gnu::always_inline]] inline int64_t classify_by_host(std::string_view line, const void* context) {
  return host_line_value<false>(*static_cast<const check_run*>(context)->hosts, line);
}

// The value of a line for a run with several senders, some of any host:
// the senders of the line's host try it first, then those of any host.
int64_t classify_for_several(std::string_view line, const void* context) {
  const check_run& r = *static_cast<const check_run*>(context);
  if (r.by_host) {
    const int64_t n = host_line_value<true>(*r.hosts, line);
    // The senders of its host come first: what their shortcut leaves is
    // the general path's to decide, before any sender of any host.
    if (n != no_sender_of_host)
      return n;
  }
  for (const uint32_t m : r.any_host) {
    const int64_t n = message_number(r.finders[m], line);
    if (n != no_message_number)
      return sender_line_value(m, n);
  }
  return no_message_number;
}

// Adds to the sender's trace what count_general_line found in a line: a
// message of the run, or a drop notice. received_before and folded_before
// are the tally's counts from before the line was read.
void trace_unclassified_line(sender_check& s, line_record& record, line_owner owner,
                             uint64_t received_before, uint64_t folded_before) {
  if (owner == line_owner::run && s.tally.received != received_before) {
    const uint64_t number = trace_number(s.tally);
    if (s.tally.folded != folded_before) {
      // The copies of number counted before this line's, for the share
      // of each burst that sent it.
      const uint64_t counted = tally_copies_counted(s.tally, number);
      const uint64_t added = s.tally.received - received_before;
      trace_fold(s.trace, number, s.tally.folded - folded_before,
                 counted == UINT64_MAX || counted < added ? UINT64_MAX : counted - added);
    }
    trace_message(s.trace, number, record.line);
  } else if (owner == line_owner::notice) {
    // A notice is of no sender's -t alone: its record says all the trace needs.
    const parsed_line& notice = record_parsed(record);
    if (s.tally.notices.last_evicted != SIZE_MAX)
      trace_entry_settled_other(
          s.trace, s.tally.notices.last_evicted,
          s.tally.notices.last_by_pid ? settled_by_pid_entry : settled_other_entry);
    trace_notice_line(
        s.trace, record, notice.dropped,
        last_notice_entry(s.tally.notices, notice.subject, notice.subject_name, notice.host));
  }
}

// Sender index, whose reading record is reading, has had a line since the
// lines' memory last moved, so hold_lines must look at it before the memory
// moves again.
inline void note_lines_to_hold(check_run& r, sender_reading& reading, uint32_t index) {
  if (!reading.has_lines_to_hold) {
    reading.has_lines_to_hold = true;
    r.senders_to_hold.push_back(index);
  }
}

// Whether line is written at or after --since: one without a time is not.
bool reaches_since(check_run& r, std::string_view line) {
  const line_time lt = time_of_line(line);
  if (lt.resolution == time_resolution::none)
    return false;
  if (lt.yearless != r.settings.since.yearless) {
    r.since_form_differs = true;
    return false;
  }
  return lt.microseconds >= r.settings.since.microseconds;
}

// Counts a line to which the shortcut gave no sender. The senders that may
// own it try it in order, those of its host before those of any host, until
// one takes it as a message of its run; a drop notice goes to all of them.
// A message that none of them takes counts as other traffic. notices_only:
// the line comes from a file read for drop notices alone. The line is
// read once, into a record that every sender, the trace and the test of
// whether it was a message at all ask.
void count_unclassified_line(std::string_view line, uint64_t line_number, check_run& run,
                             bool notices_only = false) {
  line_record record = record_of_line(line);
  std::string_view host;
  if (run.by_host) {
    host = find_line_host(line);
    if (host.empty() && !line.empty() && line.front() == '{')
      host = record_parsed(record).host;
  }
  bool tried = false;
  bool message = false;
  bool done = false;
  bool notice = false;
  std::string_view other_ident;
  uint64_t other_copies = 0;
  // Inline in both loops below: out of line, each sender's try costs the
  // call and the loads of every capture, which is most of what a journal
  // entry's line costs here.
  const auto try_sender = [&](uint32_t index) __attribute__((always_inline)) {
    if (done)
      return;
    sender_check& s = *run.senders[index];
    note_lines_to_hold(run, run.reading[index], index);
    // A notices file's line may come between two of a log's (a follower
    // reads both at once): what the log's reading carries is left as it was.
    const uint64_t log_at = s.state.at;
    const uint64_t log_previous_at = s.state.previous_at;
    const int64_t log_previous = s.state.previous;
    s.state.at = line_number;
    s.state.notices_only = notices_only;
    uint64_t received = s.tally.received;
    uint64_t folded = s.tally.folded;
    line_owner owner = count_general_line(record, *s.matcher, s.tally, s.state);
    if (owner == line_owner::new_run) {
      start_next_run(run, s, line, line_number);
      received = s.tally.received;
      folded = s.tally.folded;
      s.state.run_started = true;
      owner = count_general_line(record, *s.matcher, s.tally, s.state);
    }
    if (owner == line_owner::run) {
      if (s.run.first_line == 0)
        open_first_run(s, line, line_number);
      note_run_message(s, line, line_number);
    }
    if (notices_only) {
      s.state.at = log_at;
      s.state.previous_at = log_previous_at;
      s.state.previous = log_previous;
      s.state.notices_only = false;
    }
    if (run.traced)
      trace_unclassified_line(s, record, owner, received, folded);
    tried = true;
    message = message || owner == line_owner::other_ident;
    // Its ident, for the hint of a wrong -t: what the sender's reading
    // found, so that the line is not read again.
    if (owner == line_owner::other_ident) {
      other_ident = s.state.other_ident;
      other_copies = s.state.other_copies;
    }
    if (owner == line_owner::notice && !notice) {
      // One notice, however many senders of its host take it.
      notice = true;
      run.counts.notice_dropped = saturated_sum(run.counts.notice_dropped, s.state.notice_dropped);
    }
    // What a line is does not hang on the sender but for its ident.
    done = owner == line_owner::run || owner == line_owner::other;
    if (owner == line_owner::run)
      message = false;
  };
  for (uint32_t m = first_sender_of_host(*run.hosts, host); m != 0;
       m = next_sender_of_host(*run.hosts, m - 1))
    try_sender(m - 1);
  for (const uint32_t m : run.any_host)
    try_sender(m);
  if (!notices_only && (message || (!tried && record_is_message(record))))
    run.counts.other_traffic = saturated_sum(run.counts.other_traffic, 1);
  // A test message that a sender tried and no sender took: its ident
  // noted for the hint (a "last message repeated" names none).
  if (!notices_only && message && other_copies > 0)
    count_ident(run.counts.other_idents, other_ident, other_copies);
}

// Keeps the line a sender's state remembers readable once its chunk's
// memory is reused: only the last line of a chunk can still be remembered.
void hold_previous_line(scan_state& state, uint64_t lines) {
  if (state.previous_at != lines || state.previous == no_message_number ||
      state.previous_line.data() == state.held_line.data()) {
    return;
  }
  state.held_line.assign(state.previous_line);
  state.previous_line = state.held_line;
}

// One line of a log, value what classify gave it: counted for the sender
// and number the shortcut found, or read by the general path. Every
// reader of logs calls it, the chunked one and the follower alike; timed
// is a template argument, so that a reading without times pays nothing
// for them. Always inline: the chunked reader's loop stays one function,
// as it was when this was its own lambda (a call there costs a line an
// instruction or more). track_senders: the senders that get lines are noted for
// hold_lines (a template argument too, so that the one sender's reading,
// which holds its one sender, pays nothing for it).
template <bool timed, bool track_senders>
[[gnu::always_inline]] inline void count_classified(check_run& r, std::string_view line,
                                                    int64_t value) {
  uint64_t& lines = r.counts.lines;
  ++lines;
  if (r.since_pending) [[unlikely]] {
    if (!reaches_since(r, line)) {
      r.since_left_out = saturated_sum(r.since_left_out, 1);
      return;
    }
    r.since_pending = false;
  }
  if (value != no_message_number) {
    // The sender's reading record, indexed: no pointer is loaded first.
    const auto index = static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
    sender_reading& reading = r.reading[index];
    sender_check& s = *reading.check;
    if constexpr (track_senders)
      note_lines_to_hold(r, reading, index);
    const auto number = static_cast<int32_t>(static_cast<uint32_t>(value));
    if (tally_run_restarts(s.tally, number, line, {})) [[unlikely]]
      start_next_run(r, s, line, lines);
    if (s.run.first_line == 0) [[unlikely]]
      open_first_run(s, line, lines);
    note_run_message(s, line, lines);
    // The run's host, from its first message, when notices must be
    // of it: the shortcut reads no host. Noted first, which every line
    // after the first finds set.
    if (reading.notes_host && !s.tally.notices.host_noted)
      book_run_ids(s.tally.notices, {}, {}, line_host(line));
    count_message<timed>(s.tally, number, line);
    if (r.traced)
      trace_counted_message(s.trace, s.tally, line);
    s.state.previous_at = lines;
    s.state.previous = number;
    s.state.previous_line = line;
  } else {
    count_unclassified_line(line, lines, r);
  }
}

// A line too long to read, for every reader of logs.
void count_cut(check_run& r) {
  ++r.counts.lines;
  r.counts.cut_lines = saturated_sum(r.counts.cut_lines, 1);
  // One before --since's time, which has none to read, is left out.
  if (r.since_pending) {
    r.since_left_out = saturated_sum(r.since_left_out, 1);
    return;
  }
  for (const auto& s : r.senders)
    tally_cut_line(s->tally);
}

// What a sender still looks at in the memory of the lines given so far,
// read or copied out of it: lines is the run's lines so far.
template <bool timed>
inline void hold_sender_lines(sender_check& s, uint64_t lines, bool traced) {
  if constexpr (timed)
    times_hold(s.tally.times);
  hold_previous_line(s.state, lines);
  if (traced)
    trace_hold(s.trace);
  if (!s.run_last_line.empty() && s.run_last_line.data() != s.run_last_held.data()) {
    s.run_last_held.assign(s.run_last_line);
    s.run_last_line = s.run_last_held;
  }
}

// Forgets which senders had lines.
void forget_senders_to_hold(check_run& r) {
  for (const uint32_t index : r.senders_to_hold)
    r.reading[index].has_lines_to_hold = false;
  r.senders_to_hold.clear();
}

// Before the memory of the lines given so far is reused: what the senders
// still look at is read or copied out of it. track_senders: only the senders that
// had lines since the last time (r.senders_to_hold), so that the work follows the
// senders a chunk holds lines of, not the fleet; otherwise every sender.
template <bool timed, bool track_senders>
void hold_lines(check_run& r) {
  const uint64_t lines = r.counts.lines;
  const bool traced = r.traced;
  if constexpr (track_senders) {
    for (const uint32_t index : r.senders_to_hold) {
      sender_reading& reading = r.reading[index];
      hold_sender_lines<timed>(*reading.check, lines, traced);
      reading.has_lines_to_hold = false;
    }
    r.senders_to_hold.clear();
  } else {
    for (const auto& s : r.senders)
      hold_sender_lines<timed>(*s, lines, traced);
    forget_senders_to_hold(r);
  }
}

// The lines of in; classify and whether times are kept are template
// arguments, so that a run of one sender pays nothing for the host table
// and a reading without times nothing for them.
template <line_classifier classify, bool timed>
bool read_lines(std::FILE* in, check_run& r) {
  constexpr bool track_senders = classify != classify_for_one;
  return for_each_line<classify>(
      in, &r,
      [&](std::string_view line, int64_t value) {
        count_classified<timed, track_senders>(r, line, value);
      },
      [&] { count_cut(r); }, [&] { hold_lines<timed, track_senders>(r); });
}

// Where a sender's plan leaves off so far: the number its next burst would
// start with, as the 32 bits of a message show it. A plan that continues
// (its pause line is in) has the next burst start where it says, the rest
// of a cut run with it: the number of that run is known to be the next
// burst's as well. Only for a plan with a burst.
uint32_t plan_edge(const sender_check& s) {
  return static_cast<uint32_t>(s.plan.continues ? plan_end(s.plan) : next_burst_first(s.plan));
}

// Whether number is at or past edge (plan_edge), the numbers wrapping.
inline bool at_or_past(uint32_t edge, int32_t number) {
  return static_cast<uint32_t>(number) - edge < (uint32_t{1} << 31);
}

// Whether a message of sender s numbered number must wait for more of its
// report: at or past where its plan leaves off, or anything while it has
// no burst. edge: plan_edge(s), when already worked out.
inline bool message_waits(const sender_check& s, int32_t number, const uint32_t* edge) {
  if (!s.plan_open)
    return false;
  if (s.plan.bursts.empty())
    return true;
  return at_or_past(edge != nullptr ? *edge : plan_edge(s), number);
}

// Whether a line must wait for more of its sender's report
// (line_waits_for_report). edges: each sender's plan_edge, worked out once
// for many lines while no plan grows, or nullptr.
[[gnu::always_inline]] inline bool waits_for_report(const check_run& r, std::string_view line,
                                                    int64_t value, const uint32_t* edges) {
  if (value != no_message_number) {
    const uint64_t index = static_cast<uint64_t>(value) >> 32;
    return message_waits(*r.senders[index], static_cast<int32_t>(static_cast<uint32_t>(value)),
                         edges != nullptr ? edges + index : nullptr);
  }
  line_record record = record_of_line(line);
  for (size_t index = 0; index < r.senders.size(); ++index) {
    const sender_check& s = *r.senders[index];
    if (!s.plan_open)
      continue;
    const matched_line m = match_record_without_number(*s.matcher, record);
    if ((m.kind == line_kind::message || m.kind == line_kind::repeat) && m.ident_matched &&
        message_waits(s, m.number, edges != nullptr ? edges + index : nullptr)) {
      return true;
    }
  }
  return false;
}

// One line of the follower's: counted, unless it must wait for more of its
// sender's report (edges: each sender's plan_edge while some report is
// open, else nullptr), and then false. Flattened, so that the tally's inline
// step goes into this function as it goes into the batch reader's loop:
// left to itself, the compiler makes count_message a call here.
template <line_classifier classify>
[[gnu::flatten]] bool count_unless_waiting(check_run& r, std::string_view line,
                                           const uint32_t* edges) {
  const int64_t value = classify(line, &r);
  if (edges != nullptr && waits_for_report(r, line, value, edges))
    return false;
  count_classified<true, true>(r, line, value);
  return true;
}

// The lines of bytes, cut as every reader cuts them and counted as
// read_log counts them, up to one that must wait for more of its sender's
// report; at_end: bytes end the stream, so that its last line needs no newline.
template <line_classifier classify>
cut_result count_lines_until_held(check_run& r, line_cutter& cutter, std::string_view bytes,
                                  bool at_end) {
  // Once every report is complete, no line waits. No plan grows while
  // these lines are counted: where each leaves off is worked out once.
  const bool open =
      std::any_of(r.senders.begin(), r.senders.end(), [](const auto& s) { return s->plan_open; });
  std::vector<uint32_t> edges;
  if (open) {
    edges.reserve(r.senders.size());
    for (const auto& s : r.senders)
      edges.push_back(s->plan.bursts.empty() ? 0 : plan_edge(*s));
  }
  const auto each_line = [&](std::string_view line) {
    return count_unless_waiting<classify>(r, line, open ? edges.data() : nullptr);
  };
  const auto each_cut_line = [&] { count_cut(r); };
  cut_result counted = cut_lines(cutter, bytes.data(), bytes.size(), each_line, each_cut_line);
  if (!at_end || counted.stopped)
    return counted;
  if (end_lines(cutter, bytes.data() + counted.used, bytes.size() - counted.used, each_line,
                each_cut_line)) {
    counted.used = bytes.size();
  } else {
    counted.stopped = true;
  }
  return counted;
}

}  // namespace

bool read_log(std::FILE* in, check_run& r) {
  const bool timed = std::any_of(r.senders.begin(), r.senders.end(),
                                 [](const auto& s) { return s->tally.times.active; });
  const bool one = r.senders.size() == 1 && !r.by_host;
  if (one)
    return timed ? read_lines<classify_for_one, true>(in, r)
                 : read_lines<classify_for_one, false>(in, r);
  if (r.any_host.empty())
    return timed ? read_lines<classify_by_host, true>(in, r)
                 : read_lines<classify_by_host, false>(in, r);
  return timed ? read_lines<classify_for_several, true>(in, r)
               : read_lines<classify_for_several, false>(in, r);
}

bool read_notices(std::FILE* in, check_run& r) {
  uint64_t at = 0;
  const bool read = for_each_line<nullptr>(
      in, nullptr,
      [&](std::string_view line, int64_t) { count_unclassified_line(line, ++at, r, true); },
      [&] { ++at; }, [] {});
  for (const auto& s : r.senders) {
    s->state.notices_only = false;
    s->state.previous = no_message_number;
  }
  forget_senders_to_hold(r);
  return read;
}

void count_notice_line(check_run& r, std::string_view line, uint64_t at) {
  count_unclassified_line(line, at, r, true);
}

int64_t classify_log_line(const check_run& r, std::string_view line) {
  const bool one = r.senders.size() == 1 && !r.by_host;
  return one ? classify_for_one(line, &r) : classify_for_several(line, &r);
}

void count_log_line(check_run& r, std::string_view line, int64_t value) {
  // Timed whether or not any sender's times are active: times that are
  // not take nothing from a line, and a plan that grows may make them so.
  count_classified<true, true>(r, line, value);
}

void log_lines_moved(check_run& r) {
  hold_lines<true, true>(r);
}

bool line_waits_for_report(const check_run& r, std::string_view line, int64_t value) {
  return waits_for_report(r, line, value, nullptr);
}

cut_result count_log_lines(check_run& r, line_cutter& cutter, std::string_view bytes, bool at_end) {
  const bool one = r.senders.size() == 1 && !r.by_host;
  return one ? count_lines_until_held<classify_for_one>(r, cutter, bytes, at_end)
             : count_lines_until_held<classify_for_several>(r, cutter, bytes, at_end);
}
