#include "check/engine.h"

#include <algorithm>
#include <bit>

#include "check/count/saturated.h"
#include "check/line/log_line.h"
#include "check/read/each_line.h"

namespace {

uint64_t host_hash(std::string_view host) {
  uint64_t h = 0xcbf29ce484222325u;
  for (const char c : host) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3u;
  }
  return h;
}

// The slot of host's first sender in the table, or the free slot where it
// goes.
size_t slot_of(const check_run& r, std::string_view host) {
  const size_t mask = r.slots.size() - 1;
  for (size_t s = host_hash(host) & mask;; s = (s + 1) & mask) {
    const uint32_t m = r.slots[s];
    if (m == 0 || r.senders[m - 1]->sender.host == host)
      return s;
  }
}

// The first sender of host, + 1; 0 for none.
uint32_t first_of(const check_run& r, std::string_view host) {
  if (host.empty())
    return 0;
  return r.slots[slot_of(r, host)];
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
  const int64_t n = message_number(r.senders.front()->finder, line);
  return n == no_message_number ? n : pack(0, n);
}

// The number of a common line of one of the senders that try it.
int64_t classify_for_several(std::string_view line, const void* context) {
  const check_run& r = *static_cast<const check_run*>(context);
  if (r.by_host) {
    const uint32_t first = first_of(r, line_host(line));
    for (uint32_t m = first; m != 0; m = r.next[m - 1]) {
      const int64_t n = message_number(r.senders[m - 1]->finder, line);
      if (n != no_message_number)
        return pack(m - 1, n);
    }
    // The senders of its host come first: what their shortcut leaves is
    // the general path's to decide, before any sender of any host.
    if (first != 0)
      return no_message_number;
  }
  for (const uint32_t m : r.any_host) {
    const int64_t n = message_number(r.senders[m]->finder, line);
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

// A line the shortcut gave no sender: the senders that try it, in order,
// until one takes it as its run's (a line is one sender's, as the shortcut
// has it); a notice goes to them all. A message that none of them takes is
// other traffic.
void count_general(std::string_view line, uint64_t at, check_run& r) {
  std::string_view host;
  if (r.by_host) {
    host = line_host(line);
    if (host.empty() && !line.empty() && line.front() == '{')
      host = parse_log_line(line).host;
  }
  bool tried = false;
  bool message = false;
  bool done = false;
  bool notice = false;
  const auto try_sender = [&](uint32_t m) {
    if (done)
      return;
    sender_check& s = *r.senders[m];
    s.state.at = at;
    const line_owner owner = count_general_line(line, *s.matcher, s.tally, s.state);
    tried = true;
    message = message || owner == line_owner::other_ident;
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
  if (message || (!tried && line_kind_is_message(line)))
    r.counts.other_traffic = saturated_sum(r.counts.other_traffic, 1);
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
// instruction or more).
template <bool timed>
[[gnu::always_inline]] inline void count_classified(check_run& r, std::string_view line,
                                                    int64_t value) {
  uint64_t& lines = r.counts.lines;
  ++lines;
  if (value != no_message_number) {
    sender_check& s = *r.senders[static_cast<uint64_t>(value) >> 32];
    const auto number = static_cast<int32_t>(static_cast<uint32_t>(value));
    // The run's host, from its first message, when notices must be
    // of it: the shortcut reads no host.
    if (s.tally.notices.check_hosts && !s.tally.notices.host_noted)
      book_run_ids(s.tally.notices, {}, {}, line_host(line));
    count_message<timed>(s.tally, number, line);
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
  for (const auto& s : r.senders)
    tally_cut_line(s->tally);
}

// Before the memory of the lines given so far is reused: what the senders
// still look at is read or copied out of it.
template <bool timed>
void hold_lines(check_run& r) {
  for (const auto& s : r.senders) {
    if constexpr (timed)
      times_hold(s->tally.times);
    hold_previous_line(s->state, r.counts.lines);
  }
}

// The lines of in; classify and whether times are kept are template
// arguments, so that a run of one sender pays nothing for the host table
// and a reading without times nothing for them.
template <line_classifier classify, bool timed>
bool read_lines(std::FILE* in, check_run& r) {
  return for_each_line<classify>(
      in, &r,
      [&](std::string_view line, int64_t value) { count_classified<timed>(r, line, value); },
      [&] { count_cut(r); }, [&] { hold_lines<timed>(r); });
}

sender_echo echo_of(const check_run& r, const check_sender& s) {
  sender_echo e;
  e.tag = s.any_tag ? nullptr : s.tag.c_str();
  e.host = s.any_host ? nullptr : s.host.c_str();
  e.report = s.has_report ? s.report.c_str() : nullptr;
  e.max_identical = s.max_identical;
  e.notices_of = r.notices_of;
  e.has_kernel_drops = r.has_kernel_drops;
  e.kernel_drops = r.kernel_drops;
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
  std::vector<check_sender> senders = senders_of(settings);
  const size_t n = senders.size();
  r.slots.assign(std::bit_ceil(std::max<size_t>(2 * n, 16)), 0);
  r.next.assign(n, 0);
  r.senders.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    auto s = std::make_unique<sender_check>();
    s->sender = std::move(senders[i]);
    const check_sender& c = s->sender;
    if (c.has_report && i < plans.size())
      s->plan = std::move(plans[i]);
    s->matcher = make_line_matcher(c.any_tag ? nullptr : c.tag.c_str());
    s->finder = make_message_finder(*s->matcher);
    tally_start(s->tally, c.has_report ? &s->plan : nullptr, run_cycle_of(c.max_identical));
    s->tally.notices.any_sender = c.any_tag;
    s->tally.notices.named = settings.notices_of;
    s->state.count_no_ident = !c.any_tag;
    // A run of one ident on any host: a notice is its own only from a host
    // that its messages come from.
    s->tally.notices.check_hosts = c.any_host && !c.any_tag;
    const bool any_host = c.any_host;
    r.senders.push_back(std::move(s));
    if (any_host) {
      r.any_host.push_back(static_cast<uint32_t>(i));
      continue;
    }
    r.by_host = true;
    // Senders of one host chain in the order given.
    const size_t slot = slot_of(r, r.senders[i]->sender.host);
    if (r.slots[slot] == 0) {
      r.slots[slot] = static_cast<uint32_t>(i + 1);
    } else {
      uint32_t m = r.slots[slot];
      while (r.next[m - 1] != 0)
        m = r.next[m - 1];
      r.next[m - 1] = static_cast<uint32_t>(i + 1);
    }
  }
}

bool read_log(std::FILE* in, check_run& r) {
  const bool timed = std::any_of(r.senders.begin(), r.senders.end(),
                                 [](const auto& s) { return s->tally.times.active; });
  const bool one = r.senders.size() == 1 && !r.by_host;
  if (one)
    return timed ? read_lines<classify_for_one, true>(in, r)
                 : read_lines<classify_for_one, false>(in, r);
  return timed ? read_lines<classify_for_several, true>(in, r)
               : read_lines<classify_for_several, false>(in, r);
}

int64_t classify_log_line(const check_run& r, std::string_view line) {
  const bool one = r.senders.size() == 1 && !r.by_host;
  return one ? classify_for_one(line, &r) : classify_for_several(line, &r);
}

void count_log_line(check_run& r, std::string_view line, int64_t value) {
  // Timed whether or not any sender's times are active: times that are
  // not take nothing from a line, and a plan that grows may make them so.
  count_classified<true>(r, line, value);
}

void count_cut_log_line(check_run& r) {
  count_cut(r);
}

void log_lines_moved(check_run& r) {
  hold_lines<true>(r);
}

bool line_waits_for_report(const check_run& r, std::string_view line, int64_t value) {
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

void plan_grew(check_run& r, size_t i) {
  tally_plan_grew(r.senders[i]->tally);
}

void finish_check(check_run& r) {
  for (const auto& s : r.senders)
    tally_finish(s->tally);
}

std::vector<uint32_t> senders_of_host(const check_run& r, std::string_view host) {
  std::vector<uint32_t> found;
  for (uint32_t m = first_of(r, host); m != 0; m = r.next[m - 1])
    found.push_back(m - 1);
  found.insert(found.end(), r.any_host.begin(), r.any_host.end());
  return found;
}

check_outcome run_outcome(const check_run& r) {
  return fleet_outcome(results_of(r));
}

std::string run_summary(const check_run& r) {
  if (!r.several) {
    const sender_check& s = *r.senders.front();
    const sender_echo echo = echo_of(r, s.sender);
    return r.json ? format_json(s.tally, r.counts.lines, echo)
                  : format_summary(s.tally, r.counts.lines, echo);
  }
  sender_echo common;
  common.notices_of = r.notices_of;
  common.has_kernel_drops = r.has_kernel_drops;
  common.kernel_drops = r.kernel_drops;
  const std::vector<sender_result> results = results_of(r);
  return r.json ? format_fleet_json(results, r.counts, common)
                : format_fleet_summary(results, r.counts, common);
}
