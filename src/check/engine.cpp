#include "check/engine.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "check/count/saturated.h"
#include "check/line/host_finder.h"
#include "check/line/log_line.h"
#include "check/line/word_at_a_time.h"
#include "check/read/each_line.h"
#include "check/report/hints.h"
#include "check/report/plot.h"
#include "check/report/ramp_figures.h"

namespace {

using host_slot = check_run::host_slot;

// A host as the table keys it, in two words: a host of up to 15 bytes
// its bytes, the rest zero but for the last byte, its size; a longer one
// its first 8 bytes and its last 7, the last byte 0xFF, its slot then
// confirmed on the whole host. No key is all zero, as a free slot is.
struct host_key {
  uint64_t words[2] = {};
  bool whole = true;  // the key is the whole host
};

// The hosts the key holds whole.
constexpr size_t most_keyed = 15;
// Where the key's 16th byte is in its second word.
constexpr int last_byte_shift = std::endian::native == std::endian::little ? 56 : 0;

// 16 bytes kept, then 16 cleared: from byte 16 - size on, the mask that
// keeps a host's first size bytes of 16.
alignas(16) constexpr unsigned char kept_bytes[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The key of a host of 1 to most_keyed bytes whose 16 bytes from its start
// may be read: two words read whole and masked to its size. The key that
// key_of gives it.
inline host_key padded_key_of(const char* host, size_t size) {
  host_key k;
  const char* const kept = reinterpret_cast<const char*>(kept_bytes);
  k.words[0] = load_word(host) & load_word(kept + 16 - size);
  k.words[1] =
      (load_word(host + 8) & load_word(kept + 24 - size)) | (uint64_t{size} << last_byte_shift);
  return k;
}

// The key of host (not empty).
inline host_key key_of(std::string_view host) {
  host_key k;
  const size_t size = host.size();
  if (size <= most_keyed) {
    unsigned char bytes[16] = {};
    std::memcpy(bytes, host.data(), size);
    bytes[15] = static_cast<unsigned char>(size);
    std::memcpy(k.words, bytes, sizeof bytes);
  } else {
    std::memcpy(&k.words[0], host.data(), 8);
    std::memcpy(&k.words[1], host.data() + size - 8, 8);
    k.words[1] |= uint64_t{0xFF} << last_byte_shift;
    k.whole = false;
  }
  return k;
}

// Where a key's slot is looked for first: one multiplication of its two
// words, the second turned so that no byte of it adds onto the same byte
// of the first, and the product's top bits.
inline size_t first_slot(const check_run& r, const host_key& k) {
  return static_cast<size_t>(((k.words[0] + std::rotl(k.words[1], 29)) * 0x9E3779B97F4A7C15u) >>
                             r.host_shift);
}

// The host's slot, or the free slot where it goes.
inline const host_slot& slot_of(const check_run& r, std::string_view host, const host_key& k) {
  for (size_t s = first_slot(r, k);; s = (s + 1) & r.host_mask) {
    const host_slot& e = r.slots[s];
    if (e.words[0] == k.words[0] && e.words[1] == k.words[1] &&
        (k.whole || r.senders[e.first - 1]->sender.host == host)) {
      return e;
    }
    if (e.first == 0)
      return e;
  }
}

// slot_of for a key that holds its host whole: the key's words decide.
inline const host_slot& whole_slot_of(const check_run& r, const host_key& k) {
  for (size_t s = first_slot(r, k);; s = (s + 1) & r.host_mask) {
    const host_slot& e = r.slots[s];
    if ((e.words[0] == k.words[0] && e.words[1] == k.words[1]) || e.first == 0)
      return e;
  }
}

// The slot of a host of any size (not empty), out of the reading loop.
[[gnu::noinline]] const host_slot& slot_of_host(const check_run& r, std::string_view host) {
  return slot_of(r, host, key_of(host));
}

// The first sender of host, + 1; 0 for none.
uint32_t first_of(const check_run& r, std::string_view host) {
  if (host.empty())
    return 0;
  return slot_of_host(r, host).first;
}

// A value the reading thread gives a line: the sender and the number,
// or no_message_number.
int64_t pack(uint32_t sender, int64_t number) {
  return static_cast<int64_t>((uint64_t{sender} << 32) | static_cast<uint32_t>(number));
}

// The number of a common line of the one sender of a run of one sender of
// any host: no host is read.
int64_t classify_for_one(std::string_view line, const void* context) {
  const check_run& r = *static_cast<const check_run*>(context);
  const int64_t n = message_number(r.finders.front(), line);
  return n == no_message_number ? n : pack(0, n);
}

// What number_by_host gives, for a run that has senders of any host too,
// a line whose host has no sender (or that names none): no number, and
// the senders of any host are to try it.
constexpr int64_t no_sender_of_host = no_message_number + 1;

// The number of a common line of the senders of its host; several: the
// run has senders of any host too, so that a line whose host has no
// sender is told apart (no_sender_of_host). Its own function, called from
// the reading loop: the loop and the lookup, inline together, leave each
// other too few registers.
template <bool several>
[[gnu::noinline]] int64_t number_by_host(std::string_view line, const check_run& r) {
  constexpr int64_t no_sender = several ? no_sender_of_host : no_message_number;
  const line_host_word word = find_line_host_word(line);
  if (word.host.empty())
    return no_sender;
  // The fast path's host is at most most_keyed bytes, its 16 readable.
  const host_slot& e = word.padded
                           ? whole_slot_of(r, padded_key_of(word.host.data(), word.host.size()))
                           : slot_of_host(r, word.host);
  if (e.first == 0)
    return no_sender;
  // A plain header (the commonest) is known to be its ident's where the
  // message text starts at the host's end: no second reading of it.
  const char* const host_end = word.host.data() + word.host.size();
  const int64_t n = word.plain ? message_number_after_host(*e.finder, line, host_end)
                               : message_number(*e.finder, line);
  if (n != no_message_number)
    return pack(e.first - 1, n);
  for (uint32_t m = r.next[e.first - 1]; m != 0; m = r.next[m - 1]) {
    const int64_t other = word.plain ? message_number_after_host(r.finders[m - 1], line, host_end)
                                     : message_number(r.finders[m - 1], line);
    if (other != no_message_number)
      return pack(m - 1, other);
  }
  return no_message_number;
}

// The number of a common line of the senders of its host, for a run whose
// every sender names a host: one lookup of the line's host.
[[gnu::always_inline]] inline int64_t classify_by_host(std::string_view line, const void* context) {
  return number_by_host<false>(line, *static_cast<const check_run*>(context));
}

// The number of a common line of one of the senders that try it.
int64_t classify_for_several(std::string_view line, const void* context) {
  const check_run& r = *static_cast<const check_run*>(context);
  if (r.by_host) {
    const int64_t n = number_by_host<true>(line, r);
    // The senders of its host come first: what their shortcut leaves is
    // the general path's to decide, before any sender of any host.
    if (n != no_sender_of_host)
      return n;
  }
  for (const uint32_t m : r.any_host) {
    const int64_t n = message_number(r.finders[m], line);
    if (n != no_message_number)
      return pack(m, n);
  }
  return no_message_number;
}

// Whether a line is a message or repeat line, whoever's.
bool line_kind_is_message(std::string_view line) {
  const line_kind k = parse_log_line(line).kind;
  return k == line_kind::message || k == line_kind::repeat || k == line_kind::bad_repeat;
}

// What a line that count_general_line read for a sender adds to its trace:
// a message of the run (received was the tally's before it, folded its
// folded copies), or a drop notice.
void trace_general_line(sender_check& s, std::string_view line, line_owner owner, uint64_t received,
                        uint64_t folded) {
  if (owner == line_owner::run && s.tally.received != received) {
    const uint64_t number = trace_number(s.tally);
    if (s.tally.folded != folded) {
      // The copies of number counted before this line's, for the share
      // of each burst that sent it.
      const uint64_t counted = tally_copies_counted(s.tally, number);
      const uint64_t added = s.tally.received - received;
      trace_fold(s.trace, number, s.tally.folded - folded,
                 counted == UINT64_MAX || counted < added ? UINT64_MAX : counted - added);
    }
    trace_message(s.trace, number, line);
  } else if (owner == line_owner::notice) {
    const matched_line m = match_line_without_number(*s.matcher, line);
    if (s.tally.notices.last_evicted != SIZE_MAX)
      trace_entry_settled_other(
          s.trace, s.tally.notices.last_evicted,
          s.tally.notices.last_by_pid ? settled_by_pid_entry : settled_other_entry);
    trace_notice_line(s.trace, line, m.dropped,
                      last_notice_entry(s.tally.notices, m.subject, m.subject_name, m.host));
  }
}

// Sender m has had a line since the lines' memory last moved: hold_lines
// looks at it then.
inline void note_touched(check_run& r, sender_check& s) {
  if (!s.touched) {
    s.touched = true;
    r.touched.push_back(&s);
  }
}

// The time a line was written, read on its own (a journal entry's
// __REALTIME_TIMESTAMP too); resolution none when it has none.
line_time time_of_line(std::string_view line) {
  line_time lt = read_line_time(without_octet_count(line));
  if (lt.resolution == time_resolution::none && !line.empty() && line.front() == '{') {
    const std::string_view realtime = parse_log_line(line).realtime;
    if (!realtime.empty())
      lt = read_journal_time(realtime);
  }
  return lt;
}

// Starts sender s's tally, and its trace, as a run's afresh.
void start_sender_tally(const check_run& r, sender_check& s) {
  const check_sender& c = s.sender;
  tally_start(s.tally, c.has_report ? &s.plan : nullptr, run_cycle_of(c.max_identical));
  s.tally.latency.read = r.follows ? &r.chunk_clock : nullptr;
  s.tally.latency.seconds.active = r.traced;
  if (r.traced)
    trace_start(s.trace, c.has_report ? &s.plan : nullptr);
  s.tally.notices.any_sender = c.any_tag;
  s.tally.notices.named = r.notices_of;
  // A run of one ident on any host: a notice is its own only from a host
  // that its messages come from.
  s.tally.notices.check_hosts = c.any_host && !c.any_tag;
}

// The sender's first message, on line at: its first run begins.
[[gnu::noinline]] void open_first_run(sender_check& s, std::string_view line, uint64_t at) {
  s.runs.count = 1;
  s.run = run_span{};
  s.run.first_line = at;
  s.run.first_time = time_of_line(line);
}

// The run being read ends at the sender's last message so far.
void close_run(sender_check& s) {
  s.run.last_time = time_of_line(s.run_last_line);
  if (s.runs.kept.size() < max_runs_kept)
    s.runs.kept.push_back(s.run);
}

// A message on line at starts a new run of the tool (tally_run_restarts):
// the run being read ends, and its counts go where --run says. Every run
// together: the tally goes on. Otherwise each run has a tally of its own,
// and the chosen one's is kept, its lines held, while the later ones are
// read.
[[gnu::noinline]] void start_next_run(const check_run& r, sender_check& s, std::string_view line,
                                      uint64_t at) {
  close_run(s);
  s.runs.count = saturated_sum(s.runs.count, 1);
  s.run = run_span{};
  s.run.first_line = at;
  s.run.first_time = time_of_line(line);
  const int64_t chosen = s.runs.chosen;
  if (chosen == every_run)
    return;
  if (chosen > 0 && s.runs.count - 1 == static_cast<uint64_t>(chosen)) {
    s.chosen_tally = std::make_unique<check_tally>(std::move(s.tally));
    times_hold(s.chosen_tally->times);
    if (r.traced) {
      s.chosen_trace = std::move(s.trace);
      trace_hold(s.chosen_trace);
    }
  }
  start_sender_tally(r, s);
}

// A message of sender s on line at was counted: the run being read reaches it.
inline void note_run_message(sender_check& s, std::string_view line, uint64_t at) {
  s.run.last_line = at;
  s.run_last_line = line;
}

// Whether line is written at or after --since: one without a time is not.
bool reaches_since(check_run& r, std::string_view line) {
  const line_time lt = time_of_line(line);
  if (lt.resolution == time_resolution::none)
    return false;
  if (lt.yearless != r.since.yearless) {
    r.since_form_differs = true;
    return false;
  }
  return lt.microseconds >= r.since.microseconds;
}

// A line the shortcut gave no sender: the senders that try it, in order,
// until one takes it as its run's (a line is one sender's, as the shortcut
// has it); a notice goes to them all. A message that none of them takes is
// other traffic.
void count_general(std::string_view line, uint64_t at, check_run& r, bool notices_only = false) {
  std::string_view host;
  if (r.by_host) {
    host = find_line_host(line);
    if (host.empty() && !line.empty() && line.front() == '{')
      host = parse_log_line(line).host;
  }
  bool tried = false;
  bool message = false;
  bool done = false;
  bool notice = false;
  std::string_view other_ident;
  uint64_t other_copies = 0;
  const auto try_sender = [&](uint32_t m) {
    if (done)
      return;
    sender_check& s = *r.senders[m];
    note_touched(r, s);
    // A notices file's line may come between two of a log's (a follower
    // reads both at once): what the log's reading carries is left as it was.
    const uint64_t log_at = s.state.at;
    const uint64_t log_previous_at = s.state.previous_at;
    const int64_t log_previous = s.state.previous;
    s.state.at = at;
    s.state.notices_only = notices_only;
    uint64_t received = s.tally.received;
    uint64_t folded = s.tally.folded;
    line_owner owner = count_general_line(line, *s.matcher, s.tally, s.state);
    if (owner == line_owner::new_run) {
      start_next_run(r, s, line, at);
      received = s.tally.received;
      folded = s.tally.folded;
      s.state.run_started = true;
      owner = count_general_line(line, *s.matcher, s.tally, s.state);
    }
    if (owner == line_owner::run) {
      if (s.run.first_line == 0)
        open_first_run(s, line, at);
      note_run_message(s, line, at);
    }
    if (notices_only) {
      s.state.at = log_at;
      s.state.previous_at = log_previous_at;
      s.state.previous = log_previous;
      s.state.notices_only = false;
    }
    if (r.traced)
      trace_general_line(s, line, owner, received, folded);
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
      r.counts.notice_dropped = saturated_sum(r.counts.notice_dropped, s.state.notice_dropped);
    }
    // What a line is does not hang on the sender but for its ident.
    done = owner == line_owner::run || owner == line_owner::other;
    if (owner == line_owner::run)
      message = false;
  };
  for (uint32_t m = first_of(r, host); m != 0; m = r.next[m - 1])
    try_sender(m - 1);
  for (const uint32_t m : r.any_host)
    try_sender(m);
  if (!notices_only && (message || (!tried && line_kind_is_message(line))))
    r.counts.other_traffic = saturated_sum(r.counts.other_traffic, 1);
  // A test message that a sender tried and no sender took: its ident
  // noted for the hint (a "last message repeated" names none).
  if (!notices_only && message && other_copies > 0)
    count_ident(r.counts.other_idents, other_ident, other_copies);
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
// instruction or more). listed: the senders that get lines are noted for
// hold_lines (a template argument too, so that the one sender's reading,
// which holds its one sender, pays nothing for it).
template <bool timed, bool listed>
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
    sender_check& s = *r.senders[static_cast<uint64_t>(value) >> 32];
    if constexpr (listed)
      note_touched(r, s);
    const auto number = static_cast<int32_t>(static_cast<uint32_t>(value));
    if (tally_run_restarts(s.tally, number, line, {})) [[unlikely]]
      start_next_run(r, s, line, lines);
    if (s.run.first_line == 0) [[unlikely]]
      open_first_run(s, line, lines);
    note_run_message(s, line, lines);
    // The run's host, from its first message, when notices must be
    // of it: the shortcut reads no host. Noted first, which every line
    // after the first finds set.
    if (!s.tally.notices.host_noted && s.tally.notices.check_hosts)
      book_run_ids(s.tally.notices, {}, {}, line_host(line));
    count_message<timed>(s.tally, number, line);
    if (r.traced)
      trace_message(s.trace, trace_number(s.tally), line);
    s.state.previous_at = lines;
    s.state.previous = number;
    s.state.previous_line = line;
  } else {
    count_general(line, lines, r);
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
void clear_touched(check_run& r) {
  for (sender_check* s : r.touched)
    s->touched = false;
  r.touched.clear();
}

// Before the memory of the lines given so far is reused: what the senders
// still look at is read or copied out of it. listed: only the senders that
// had lines since the last time (r.touched), so that the work follows the
// senders a chunk holds lines of, not the fleet; otherwise every sender.
template <bool timed, bool listed>
void hold_lines(check_run& r) {
  const uint64_t lines = r.counts.lines;
  const bool traced = r.traced;
  if constexpr (listed) {
    for (sender_check* s : r.touched) {
      hold_sender_lines<timed>(*s, lines, traced);
      s->touched = false;
    }
    r.touched.clear();
  } else {
    for (const auto& s : r.senders)
      hold_sender_lines<timed>(*s, lines, traced);
    clear_touched(r);
  }
}

// The lines of in; classify and whether times are kept are template
// arguments, so that a run of one sender pays nothing for the host table
// and a reading without times nothing for them.
template <line_classifier classify, bool timed>
bool read_lines(std::FILE* in, check_run& r) {
  constexpr bool listed = classify != classify_for_one;
  return for_each_line<classify>(
      in, &r,
      [&](std::string_view line, int64_t value) {
        count_classified<timed, listed>(r, line, value);
      },
      [&] { count_cut(r); }, [&] { hold_lines<timed, listed>(r); });
}

// What the command line gave for every sender: -N, -k and --daemon-drops.
sender_echo common_echo(const check_run& r) {
  sender_echo e;
  e.notices_of = r.notices_of;
  e.has_kernel_drops = r.has_kernel_drops;
  e.kernel_drops = r.kernel_drops;
  e.has_daemon_drops = r.has_daemon_drops;
  e.daemon_drops = r.daemon_drops;
  e.run = r.has_run ? r.run_text.c_str() : nullptr;
  return e;
}

sender_echo echo_of(const check_run& r, const check_sender& s) {
  sender_echo e = common_echo(r);
  e.tag = s.any_tag ? nullptr : s.tag.c_str();
  e.host = s.any_host ? nullptr : s.host.c_str();
  e.report = s.has_report ? s.report.c_str() : nullptr;
  e.max_identical = s.max_identical;
  return e;
}

// Every sender's tally, as the report floor reads them.
std::vector<sender_result> results_of(const check_run& r) {
  std::vector<sender_result> results;
  results.reserve(r.senders.size());
  for (const auto& s : r.senders) {
    const check_sender& c = s->sender;
    results.push_back({c.any_host ? std::string_view("-") : std::string_view(c.host),
                       c.any_tag ? std::string_view("-") : std::string_view(c.tag), &s->tally,
                       echo_of(r, c)});
  }
  return results;
}

// Whether a line must wait for more of its sender's report
// (line_waits_for_report).
[[gnu::always_inline]] inline bool waits_for_report(const check_run& r, std::string_view line,
                                                    int64_t value) {
  // At or past the number the plan's next burst would start with, as the
  // 32 bits of a message show it, or anything while there is no burst.
  // A plan that continues (its pause line is in) has the next burst start
  // where it says, the rest of a cut run with it: the number of that run
  // is known to be the next burst's as well.
  const auto past_plan = [](const sender_check& s, int32_t number) {
    if (s.plan.bursts.empty())
      return true;
    const auto next =
        static_cast<uint32_t>(s.plan.continues ? plan_end(s.plan) : next_burst_first(s.plan));
    return static_cast<uint32_t>(number) - next < (uint32_t{1} << 31);
  };
  if (value != no_message_number) {
    const sender_check& s = *r.senders[static_cast<uint64_t>(value) >> 32];
    return s.plan_open && past_plan(s, static_cast<int32_t>(static_cast<uint32_t>(value)));
  }
  for (const auto& s : r.senders) {
    if (!s->plan_open)
      continue;
    const matched_line m = match_line_without_number(*s->matcher, line);
    if ((m.kind == line_kind::message || m.kind == line_kind::repeat) && m.ident_matched &&
        past_plan(*s, m.number)) {
      return true;
    }
  }
  return false;
}

// The complete lines at the start of bytes, counted as read_log counts
// them, up to one that must wait for more of its sender's report.
template <line_classifier classify>
counted_lines count_lines_until_held(check_run& r, std::string_view bytes) {
  // Once every report is complete, no line waits.
  const bool open =
      std::any_of(r.senders.begin(), r.senders.end(), [](const auto& s) { return s->plan_open; });
  const char* const data = bytes.data();
  size_t at = 0;
  while (at < bytes.size()) {
    const void* found = std::memchr(data + at, '\n', bytes.size() - at);
    if (found == nullptr)
      break;
    const auto length = static_cast<size_t>(static_cast<const char*>(found) - (data + at));
    if (length > max_line_length) {
      count_cut(r);
    } else {
      const std::string_view line(data + at, length);
      const int64_t value = classify(line, &r);
      if (open && waits_for_report(r, line, value))
        return {at, true};
      count_classified<true, true>(r, line, value);
    }
    at += length + 1;
  }
  return {at, false};
}

}  // namespace

std::vector<check_sender> senders_of(const check_settings& settings) {
  if (!settings.senders.empty())
    return settings.senders;
  check_sender s;
  s.any_host = settings.host == nullptr;
  s.host = s.any_host ? "" : settings.host;
  s.any_tag = settings.tag == nullptr;
  s.tag = s.any_tag ? "" : settings.tag;
  s.has_report = settings.report != nullptr;
  s.report = s.has_report ? settings.report : "";
  s.max_identical = settings.max_identical;
  return {s};
}

void start_check(check_run& r, const check_settings& settings, std::vector<burst_plan> plans) {
  r = check_run{};
  r.several = !settings.senders.empty();
  r.counts.notice_dropped = 0;
  r.json = settings.json;
  r.notices_of = settings.notices_of;
  r.has_kernel_drops = settings.has_kernel_drops;
  r.kernel_drops = settings.kernel_drops;
  r.has_daemon_drops = settings.has_daemon_drops;
  r.daemon_drops = settings.daemon_drops;
  r.traced = settings.plot != nullptr;
  r.has_run = settings.run_text != nullptr;
  r.run_text = r.has_run ? settings.run_text : "";
  r.since_pending = settings.since_text != nullptr;
  r.since = settings.since;
  std::vector<check_sender> senders = senders_of(settings);
  const size_t n = senders.size();
  // At most a quarter of the slots full, so that a lookup mostly finds its
  // host, or a free slot, at the first: a line's lookup costs a few
  // instructions more for each slot it goes on to.
  const size_t table_size = std::bit_ceil(std::max<size_t>(4 * n, 16));
  r.slots.assign(table_size, host_slot{});
  r.host_shift = 64 - std::countr_zero(table_size);
  r.host_mask = table_size - 1;
  r.next.assign(n, 0);
  r.senders.reserve(n);
  r.finders.reserve(n);
  // The last sender of each host, by its slot, so that a sender joins its
  // host's chain at once however many share the host.
  std::vector<uint32_t> last(table_size, 0);
  for (size_t i = 0; i < n; ++i) {
    auto s = std::make_unique<sender_check>();
    s->sender = std::move(senders[i]);
    const check_sender& c = s->sender;
    if (c.has_report && i < plans.size())
      s->plan = std::move(plans[i]);
    s->matcher = make_line_matcher(c.any_tag ? nullptr : c.tag.c_str());
    s->finder = make_message_finder(*s->matcher);
    r.finders.push_back(s->finder);
    start_sender_tally(r, *s);
    s->state.count_no_ident = !c.any_tag;
    s->runs.chosen = settings.run;
    s->runs.has_since = settings.since_text != nullptr;
    if (s->runs.has_since)
      s->runs.since = settings.since_text;
    // A run on any host, of one ident or of any: a notice is its own only
    // from a host that its messages come from.
    s->tally.notices.check_hosts = c.any_host;
    const bool any_host = c.any_host;
    r.senders.push_back(std::move(s));
    if (any_host) {
      r.any_host.push_back(static_cast<uint32_t>(i));
      continue;
    }
    r.by_host = true;
    // Senders of one host chain in the order given. finders has room for
    // every sender, so that a slot may point at its first sender's.
    const std::string_view host = r.senders[i]->sender.host;
    if (host.empty())
      continue;  // a line's host is never empty
    const host_key k = key_of(host);
    const auto slot = static_cast<size_t>(&slot_of(r, host, k) - r.slots.data());
    const auto member = static_cast<uint32_t>(i + 1);
    if (r.slots[slot].first == 0)
      r.slots[slot] = host_slot{{k.words[0], k.words[1]}, &r.finders[i], member};
    else
      r.next[last[slot] - 1] = member;
    last[slot] = member;
  }
}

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
      in, nullptr, [&](std::string_view line, int64_t) { count_general(line, ++at, r, true); },
      [&] { ++at; }, [] {});
  for (const auto& s : r.senders) {
    s->state.notices_only = false;
    s->state.previous = no_message_number;
  }
  clear_touched(r);
  return read;
}

void count_notice_line(check_run& r, std::string_view line, uint64_t at) {
  count_general(line, at, r, true);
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

void count_cut_log_line(check_run& r) {
  count_cut(r);
}

void log_lines_moved(check_run& r) {
  hold_lines<true, true>(r);
}

bool line_waits_for_report(const check_run& r, std::string_view line, int64_t value) {
  return waits_for_report(r, line, value);
}

counted_lines count_log_lines(check_run& r, std::string_view bytes) {
  const bool one = r.senders.size() == 1 && !r.by_host;
  return one ? count_lines_until_held<classify_for_one>(r, bytes)
             : count_lines_until_held<classify_for_several>(r, bytes);
}

void plan_grew(check_run& r, size_t i) {
  tally_plan_grew(r.senders[i]->tally);
}

// Puts the run that --run chose in the sender's tally, and what the log
// held of runs beside it, before the tally is settled.
void choose_run(const check_run& r, sender_check& s) {
  if (s.run.first_line != 0)
    close_run(s);
  log_runs& runs = s.runs;
  if (runs.chosen == last_run) {
    runs.counted = runs.count;
  } else if (runs.chosen > 0) {
    const auto chosen = static_cast<uint64_t>(runs.chosen);
    if (s.chosen_tally != nullptr) {
      s.tally = std::move(*s.chosen_tally);
      s.chosen_tally.reset();
      if (r.traced)
        s.trace = std::move(s.chosen_trace);
      runs.counted = chosen;
    } else if (runs.count == chosen) {
      runs.counted = chosen;
    } else {
      // No such run: nothing of the log is counted.
      start_sender_tally(r, s);
      runs.counted = 0;
    }
  }
  runs.lines_left_out = r.since_left_out;
  runs.since_form_differs = r.since_form_differs;
  s.tally.runs = runs;
}

void finish_check(check_run& r) {
  for (const auto& s : r.senders) {
    choose_run(r, *s);
    tally_finish(s->tally);
    if (r.traced)
      trace_finish(s->trace, s->tally);
  }
}

std::vector<uint32_t> senders_of_host(const check_run& r, std::string_view host) {
  std::vector<uint32_t> found;
  for (uint32_t m = first_of(r, host); m != 0; m = r.next[m - 1])
    found.push_back(m - 1);
  found.insert(found.end(), r.any_host.begin(), r.any_host.end());
  return found;
}

std::vector<int32_t> identical_candidates(const check_run& r) {
  if (r.several || r.senders.size() != 1)
    return {};
  const sender_check& s = *r.senders.front();
  const check_tally& t = s.tally;
  if (!s.sender.has_report || s.plan.bursts.empty() || s.plan.continues || tally_ok(t) ||
      !tally_has_numbers(t) || t.received != plan_total(s.plan) || t.lowest != 1) {
    return {};
  }
  std::vector<int32_t> found = identicals_ending_at(s.plan, t.highest + 1, 4);
  std::erase(found, s.sender.max_identical);
  if (found.size() > 3)
    found.resize(3);
  return found;
}

bool copies_as_sent(const check_run& r) {
  const check_tally& t = r.senders.front()->tally;
  return t.received > 0 && t.missing == 0 && t.duplicated == 0 && t.unexpected == 0 &&
         t.out_of_order == 0;
}

void note_identical_fit(check_run& r, int32_t value, bool checked) {
  r.has_identical_fit = true;
  r.identical_fit = value;
  r.identical_fit_checked = checked;
  r.identical_fit_or_higher =
      runs_never_restart(plan_with_identical(r.senders.front()->plan, value));
}

check_outcome run_outcome(const check_run& r) {
  return fleet_outcome(results_of(r));
}

std::string run_summary(const check_run& r) {
  if (!r.several) {
    const sender_check& s = *r.senders.front();
    const sender_echo echo = echo_of(r, s.sender);
    run_hints hints;
    hints.tag = echo.tag;
    hints.other_idents = &r.counts.other_idents;
    hints.other_traffic = r.counts.other_traffic;
    hints.has_fit = r.has_identical_fit;
    hints.fit = r.identical_fit;
    hints.fit_checked = r.identical_fit_checked;
    hints.fit_or_higher = r.identical_fit_or_higher;
    return r.json ? format_json(s.tally, r.counts.lines, echo, hints)
                  : format_summary(s.tally, r.counts.lines, echo, hints);
  }
  const sender_echo common = common_echo(r);
  const std::vector<sender_result> results = results_of(r);
  return r.json ? format_fleet_json(results, r.counts, common)
                : format_fleet_summary(results, r.counts, common);
}

bool run_ramp_figures(const check_run& r, ramp_plot_figures& figures) {
  if (r.senders.empty())
    return false;
  for (const auto& s : r.senders) {
    if (s->tally.plan == nullptr || !s->tally.plan->ramp)
      return false;
  }
  if (r.senders.size() == 1) {
    const sender_check& s = *r.senders.front();
    figures = ramp_figures_of(s.tally, echo_of(r, s.sender), r.counts.lines);
  } else {
    figures = fleet_ramp_figures_of(results_of(r), r.counts.lines);
  }
  return true;
}

std::string run_plot(const check_run& r) {
  // A ramp's report gets the ramp's picture: its steps, not its bursts.
  ramp_plot_figures ramp;
  if (run_ramp_figures(r, ramp))
    return format_ramp_plot(ramp);
  std::vector<plot_sender> senders;
  senders.reserve(r.senders.size());
  for (const auto& s : r.senders) {
    const check_sender& c = s->sender;
    senders.push_back({c.any_host ? std::string_view("-") : std::string_view(c.host),
                       c.any_tag ? std::string_view("-") : std::string_view(c.tag), &s->tally,
                       r.traced ? &s->trace : nullptr});
  }
  plot_run run;
  run.senders = senders;
  run.lines = r.counts.lines;
  return format_plot(run);
}
