#include "check/count/tally.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "check/read/zero_pages.h"

struct tally_state {
  // Without a plan: the longest run of one number that is allowed.
  uint64_t run_cycle = 1;
  // Whether the plan continues into a burst it did not report.
  bool unreported_open = false;
  // The window: numbers base .. base + window_size - 1 are open, and
  // settled half a window at a time as higher numbers come.
  uint64_t window_size = 0;
  // The counts of the open numbers, number n in slot n & slots_mask: as
  // many slots as the open numbers' spread needs, doubled as it grows, up
  // to window_size; none before the first message is counted. No slot of
  // a number outside base .. highest holds a count.
  uint32_t* slots = nullptr;
  uint64_t slots_size = 0;
  uint64_t slots_mask = 0;
  // The slots the first message gets.
  uint64_t first_slots = 0;
  // The window's lowest number and the end of its commonest step are in
  // check_tally's open (tally.h), where tally_one's inline step reads them.
  size_t burst_cursor = 0;
  uint64_t last_missing = 0;
  bool started = false;
};

void tally_state_free::operator()(tally_state* state) const {
  unmap_zero_pages(state->slots, state->slots_size * sizeof(uint32_t));
  delete state;
}

namespace {

constexpr uint64_t wrap = uint64_t{1} << 32;

// The unwrapped number with these low 32 bits that lies closest to near.
uint64_t unwrap(int32_t number, uint64_t near) {
  const uint64_t low = static_cast<uint32_t>(number);
  uint64_t candidate = (near & ~(wrap - 1)) | low;
  if (candidate > near && candidate - near > wrap / 2 && candidate >= wrap)
    candidate -= wrap;
  if (candidate < near && near - candidate > wrap / 2)
    candidate += wrap;
  return candidate;
}

void note_missing(check_tally& t, uint64_t first, uint64_t last) {
  if (t.missing_range_count > 0 && t.state->last_missing + 1 == first) {
    if (t.missing_range_count <= max_ranges)
      t.missing_ranges[t.missing_range_count - 1].last = last;
  } else {
    if (t.missing_range_count < max_ranges)
      t.missing_ranges[t.missing_range_count] = {first, last};
    ++t.missing_range_count;
  }
  t.state->last_missing = last;
}

// Whether the unreported burst reaches number: it was sent at least up to
// the highest number received.
bool in_unreported(const check_tally& t, uint64_t number) {
  return t.state->unreported_open && t.state->started && number >= t.unreported_first &&
         number <= t.highest;
}

// The copies of number in the unreported burst's pattern.
uint64_t unreported_copies(const check_tally& t, uint64_t number) {
  return (number - t.unreported_first) % t.plan->run_cycle + 1;
}

// The burst whose per-burst counts a message of number goes to, as
// burst_tally says; nullptr without a plan or bursts.
burst_tally* burst_of_number(check_tally& t, uint64_t number) {
  if (t.plan == nullptr)
    return nullptr;
  if (t.state->unreported_open && number >= plan_end(*t.plan))
    return &t.unreported;
  if (t.plan->bursts.empty())
    return nullptr;
  return &t.bursts[burst_at_or_below(*t.plan, number)];
}

// Counts copies of number that were never sent, in total and at its burst.
void count_unexpected(check_tally& t, uint64_t number, uint64_t copies) {
  t.unexpected = saturated_sum(t.unexpected, copies);
  if (burst_tally* b = burst_of_number(t, number))
    b->unexpected = saturated_sum(b->unexpected, copies);
}

// Moves the burst cursor past the bursts that end at or below number: the
// first burst that may still hold it, or bursts.size().
size_t advance_cursor(check_tally& t, uint64_t number) {
  const std::vector<planned_burst>& bursts = t.plan->bursts;
  size_t& cursor = t.state->burst_cursor;
  while (cursor < bursts.size() && burst_end(bursts[cursor]) <= number)
    ++cursor;
  return cursor;
}

void settle_planned(check_tally& t, uint64_t number, uint64_t received) {
  const std::vector<planned_burst>& bursts = t.plan->bursts;
  const size_t cursor = advance_cursor(t, number);
  uint64_t remaining = received;
  uint64_t short_by = 0;
  size_t last = bursts.size();
  for (size_t b = cursor; b < bursts.size() && bursts[b].first <= number; ++b) {
    const uint64_t expected = expected_copies(*t.plan, b, number);
    const uint64_t got = std::min(remaining, expected);
    t.bursts[b].received += got;
    t.bursts[b].missing += expected - got;
    short_by += expected - got;
    remaining -= got;
    last = b;
  }
  burst_tally* over = last == bursts.size() ? nullptr : &t.bursts[last];
  if (in_unreported(t, number)) {
    const uint64_t expected = unreported_copies(t, number);
    const uint64_t got = std::min(remaining, expected);
    t.unreported.received += got;
    remaining -= got;
    // The burst may have been stopped inside the run of its highest number.
    if (number < t.highest) {
      t.unreported.missing += expected - got;
      short_by += expected - got;
    }
    over = &t.unreported;
  }
  if (over == nullptr) {
    count_unexpected(t, number, remaining);
  } else if (remaining > 0) {
    over->duplicated = saturated_sum(over->duplicated, remaining);
    t.duplicated = saturated_sum(t.duplicated, remaining);
  }
  if (short_by > 0) {
    t.missing = saturated_sum(t.missing, short_by);
    note_missing(t, number, number);
  }
}

// Settles first .. end - 1, none of which was received, against the plan:
// each burst's copies over the span in closed form and one missing range,
// so that a span of billions costs no more than one of a few.
void settle_unreceived(check_tally& t, uint64_t first, uint64_t end) {
  const std::vector<planned_burst>& bursts = t.plan->bursts;
  const size_t cursor = advance_cursor(t, first);
  uint64_t short_by = 0;
  for (size_t b = cursor; b < bursts.size() && bursts[b].first < end; ++b) {
    const uint64_t expected = expected_copies_between(*t.plan, b, first, end);
    t.bursts[b].missing += expected;
    short_by += expected;
  }
  // The bursts follow on from each other, the unreported one too: every
  // number below the end of what was sent was sent at least once.
  uint64_t sent_end = std::min(end, plan_end(*t.plan));
  const uint64_t from = std::max(first, t.unreported_first);
  const uint64_t to = std::min(end, t.highest);  // the highest's own run may be cut
  if (t.state->unreported_open && t.state->started && from < to) {
    const uint64_t cycle = t.plan->run_cycle;
    const uint64_t expected = run_pattern_sum(to - t.unreported_first, cycle) -
                              run_pattern_sum(from - t.unreported_first, cycle);
    t.unreported.missing = saturated_sum(t.unreported.missing, expected);
    short_by = saturated_sum(short_by, expected);
    sent_end = std::max(sent_end, to);
  }
  if (short_by > 0) {
    t.missing = saturated_sum(t.missing, short_by);
    note_missing(t, first, sent_end - 1);
  }
}

// The window's lowest number moves to base.
void set_base(check_tally& t, uint64_t base) {
  const tally_state& s = *t.state;
  t.open.base = base;
  t.open.span = s.started ? s.slots_size : 0;
}

// Settles from first on, below end, the numbers that arrived exactly as
// their one burst sent them, the commonest case, in a loop of its own: a
// number of the whole runs of the cursor's burst that no other burst and
// not the unreported one sent, with its run's copies. Returns the first
// number it did not settle, for settle_planned.
uint64_t settle_as_sent(check_tally& t, uint64_t first, uint64_t end) {
  tally_state& s = *t.state;
  const std::vector<planned_burst>& bursts = t.plan->bursts;
  const size_t cursor = advance_cursor(t, first);
  if (cursor == bursts.size() || bursts[cursor].first > first)
    return first;
  const planned_burst& burst = bursts[cursor];
  uint64_t stop = std::min(end, burst.first + burst.whole_runs);
  if (cursor + 1 < bursts.size())
    stop = std::min(stop, bursts[cursor + 1].first);
  if (s.unreported_open && s.started)
    stop = std::min(stop, std::max(first, t.unreported_first));
  const uint64_t cycle = t.plan->run_cycle;
  uint64_t phase = (first - burst.first) % cycle;  // the run's place in the pattern
  uint32_t* const window = s.slots;
  const uint64_t mask = s.slots_mask;
  uint64_t received = 0;
  uint64_t n = first;
  for (; n < stop; ++n) {
    uint32_t& slot = window[n & mask];
    if (slot != phase + 1)
      break;
    received += slot;
    slot = 0;
    phase = phase + 1 == cycle ? 0 : phase + 1;
  }
  t.bursts[cursor].received += received;
  return n;
}

// The first number from n on, below end, whose slot holds a count; end
// when there is none. Read eight slots at a time, so that a gap inside
// the window costs a fraction of a nanosecond a number.
uint64_t next_counted(const uint32_t* slots, uint64_t mask, uint64_t n, uint64_t end) {
  while (n < end) {
    const uint64_t at = n & mask;
    // The slots up to end or to the top of the window, where it wraps.
    const uint64_t stop = std::min(end - n, mask + 1 - at);
    const uint32_t* const p = slots + at;
    uint64_t k = 0;
    for (; k + 8 <= stop; k += 8) {
      uint64_t words[4];
      std::memcpy(words, p + k, sizeof words);
      if ((words[0] | words[1] | words[2] | words[3]) != 0)
        break;
    }
    while (k < stop && p[k] == 0)
      ++k;
    n += k;
    if (k < stop)
      return n;
  }
  return end;
}

// Settles numbers below limit, sliding the window up. No slot above
// counted_high holds a count. A run of two or more numbers none of which
// was received is settled at once, as the span above counted_high is.
void settle_below(check_tally& t, uint64_t limit, uint64_t counted_high) {
  tally_state& s = *t.state;
  if (limit <= t.open.base)
    return;
  const uint64_t mask = s.slots_mask;
  uint32_t* const window = s.slots;
  const uint64_t first = t.open.base;
  const uint64_t counted_end = s.started ? std::clamp(counted_high + 1, first, limit) : first;
  // A copy of its own, which std::clamp's references do not reach, so that
  // it stays in a register through the loops.
  uint64_t base = first;
  if (t.plan != nullptr) {
    while (base < counted_end) {
      base = settle_as_sent(t, base, counted_end);
      if (base == counted_end)
        break;
      uint32_t& slot = window[base & mask];
      if (slot == 0 && base + 1 < counted_end && window[(base + 1) & mask] == 0) {
        const uint64_t next = next_counted(window, mask, base + 2, counted_end);
        settle_unreceived(t, base, next);
        base = next;
        continue;
      }
      settle_planned(t, base, slot);
      if (slot != 0)
        slot = 0;
      ++base;
    }
    if (base < limit)
      settle_unreceived(t, base, limit);
  } else {
    const uint64_t cycle = s.run_cycle;
    while (base < counted_end) {
      uint32_t& slot = window[base & mask];
      const uint32_t count = slot;
      if (count == 0) {
        const uint64_t next = base + 1 < counted_end && window[(base + 1) & mask] == 0
                                  ? next_counted(window, mask, base + 2, counted_end)
                                  : base + 1;
        t.missing = saturated_sum(t.missing, next - base);
        note_missing(t, base, next - 1);
        base = next;
        continue;
      }
      slot = 0;
      // Seen: copies past the longest run are duplicates.
      if (count > cycle) {
        t.duplicated = saturated_sum(t.duplicated, count - cycle);
        t.longest_run = std::max<uint64_t>(t.longest_run, count);
      }
      ++base;
    }
    // Above the highest counted, below a higher number that came: none of
    // them arrived.
    if (s.started && base < limit) {
      t.missing = saturated_sum(t.missing, limit - base);
      note_missing(t, base, limit - 1);
    }
  }
  set_base(t, limit);
}

// Gives the window slots for need numbers from base on (need at most
// window_size): twice as many as it has, or more, until they are enough.
// A slot keeps its place where its number's new slot is the same one (in
// a first pass over the window, every slot), so that growing costs a
// copy only of the counts that move.
void grow_slots(check_tally& t, uint64_t need) {
  tally_state& s = *t.state;
  const uint64_t old_size = s.slots_size;
  uint64_t size = std::max(old_size, s.first_slots);
  while (size < need)
    size *= 2;
  auto* const slots =
      static_cast<uint32_t*>(old_size == 0 ? map_zero_pages(size * sizeof(uint32_t))
                                           : grow_zero_pages(s.slots, old_size * sizeof(uint32_t),
                                                             size * sizeof(uint32_t)));
  // The new slots are about to be used: one call maps them for less than a
  // fault each (two, where a slot is read before it is written).
  populate_zero_pages(slots + old_size, (size - old_size) * sizeof(uint32_t));
  // Number n was in slot n % old_size, and goes to n % size: the counts of
  // the open numbers between two multiples of old_size move together, or
  // stay, as they are in the top half of a doubled span of such multiples
  // or not.
  const uint64_t base = t.open.base;
  const uint64_t end = std::min(t.highest + 1, base + old_size);
  for (uint64_t n = base; n < end;) {
    const uint64_t from = n & (old_size - 1);
    const uint64_t to = n & (size - 1);
    const uint64_t run = std::min(end - n, old_size - from);
    if (to != from) {
      std::memcpy(slots + to, slots + from, run * sizeof(uint32_t));
      std::memset(slots + from, 0, run * sizeof(uint32_t));
    }
    n += run;
  }
  s.slots = slots;
  s.slots_size = size;
  s.slots_mask = size - 1;
  t.open.slots = slots;
  t.open.mask = s.slots_mask;
  set_base(t, base);
}

}  // namespace

void tally_start(check_tally& tally, const burst_plan* plan, uint64_t run_cycle,
                 uint64_t window_size, uint64_t first_slots) {
  tally = check_tally{};
  tally.state.reset(new tally_state);
  tally_state& s = *tally.state;
  tally.plan = plan;
  times_start(tally.times, plan);
  latency_start(tally.latency, plan);
  tally.latency_active = tally.latency.active;
  s.run_cycle = std::max<uint64_t>(run_cycle, 1);
  // A power of two, so that a number finds its slot with a mask.
  s.window_size = std::bit_ceil(std::max<uint64_t>(window_size, 2));
  s.first_slots = std::min(std::bit_ceil(std::max<uint64_t>(first_slots, 1)), s.window_size);
  if (plan != nullptr) {
    tally.bursts.resize(plan->bursts.size());
    s.unreported_open = plan->continues;
    tally.unreported_first = next_burst_first(*plan);
  }
  for (size_t b = 0; plan != nullptr && b < plan->bursts.size(); ++b) {
    tally.bursts[b].expected = plan->bursts[b].sent;
  }
}

void tally_plan_grew(check_tally& t) {
  if (t.plan == nullptr)
    return;
  const burst_plan& plan = *t.plan;
  const size_t had = t.bursts.size();
  t.bursts.resize(plan.bursts.size());
  for (size_t b = had; b < plan.bursts.size(); ++b)
    t.bursts[b].expected = plan.bursts[b].sent;
  t.state->unreported_open = plan.continues;
  t.unreported_first = next_burst_first(plan);
  times_plan_grew(t.times);
  latency_plan_grew(t.latency);
  t.latency_active = t.latency.active;
}

burst_tally tally_burst_so_far(const check_tally& t, size_t b) {
  burst_tally so_far = t.bursts[b];
  const burst_plan& plan = *t.plan;
  const std::vector<planned_burst>& bursts = plan.bursts;
  const planned_burst& burst = bursts[b];
  const tally_state& s = *t.state;
  // The bursts before b that also sent a number of it: the one whose run
  // b goes on with.
  size_t earliest = b;
  while (earliest > 0 && burst_end(bursts[earliest - 1]) > burst.first)
    --earliest;
  // b is the last burst of the numbers below last_below, which takes their
  // copies over; past a plan that continues, the next burst may have sent
  // some.
  const uint64_t last_below = b + 1 < bursts.size() ? bursts[b + 1].first
                              : plan.continues      ? next_burst_first(plan)
                                                    : UINT64_MAX;
  // No slot above the highest number holds a count.
  const bool slots = s.started && s.slots != nullptr;
  const uint64_t end = burst_end(burst);
  uint64_t n = std::max(burst.first, t.open.base);
  // The number's run in the burst, and its place in the run cycle, kept
  // from number to number rather than divided out for each: a settling
  // follower walks the whole burst (expected_copies' rule).
  uint64_t run = n - burst.first;
  uint64_t in_cycle = run % plan.run_cycle;
  for (; n < end; ++n, ++run) {
    uint64_t remaining = slots && n <= t.highest ? s.slots[n & s.slots_mask] : 0;
    // As settle_planned shares a number's copies: the earlier bursts first.
    for (size_t e = earliest; e < b; ++e)
      remaining -= std::min(remaining, expected_copies(plan, e, n));
    const uint64_t expected = run < burst.whole_runs    ? in_cycle + 1
                              : run == burst.whole_runs ? burst.partial
                                                        : 0;
    if (++in_cycle == plan.run_cycle)
      in_cycle = 0;
    const uint64_t got = std::min(remaining, expected);
    so_far.received += got;
    so_far.missing += expected - got;
    remaining -= got;
    if (n < last_below)
      so_far.duplicated = saturated_sum(so_far.duplicated, remaining);
  }
  return so_far;
}

void tally_message(check_tally& t, int32_t number, uint64_t copies) {
  if (copies == 0)
    return;
  t.last_called_number = number;
  t.received_after_call = saturated_sum(t.received, copies);
  if (tally_detail::count_next(t, number, copies))
    return;
  tally_state& s = *t.state;
  const uint64_t size = s.window_size;
  const uint64_t n = unwrap(number, s.started ? t.highest : 1);
  t.received = saturated_sum(t.received, copies);
  // Every first copy of 1 comes here (the window has no slots before the
  // first message, and 1 is below any other the tool sends), but after a
  // 0, which no run of the tool sends before its 1.
  if (n == 1)
    t.one_counted = true;
  // Never sent: counted, and kept out of the window and of lowest and
  // highest, so that one stray number cannot send the settling up to it.
  // An unreported burst goes on from the highest number received so far.
  const uint64_t reach = t.plan == nullptr ? 0
                         : s.unreported_open && s.started
                             ? std::max(plan_end(*t.plan), t.highest + 1)
                             : plan_end(*t.plan);
  if (t.plan != nullptr && (n == 0 || n >= reach + size)) {
    count_unexpected(t, n, copies);
    return;
  }
  if (!s.started) {
    s.started = true;
    t.lowest = t.highest = n;
    // Without a plan nothing is known below the first number seen.
    set_base(t, t.plan == nullptr ? n : t.open.base);
    grow_slots(t, 1);
  }
  if (n < t.highest) {
    t.out_of_order = saturated_sum(t.out_of_order, copies);
    if (burst_tally* b = burst_of_number(t, n))
      b->out_of_order = saturated_sum(b->out_of_order, copies);
  }
  t.lowest = std::min(t.lowest, n);
  if (n < t.open.base) {
    t.late = saturated_sum(t.late, copies);
    return;
  }
  if (n >= t.open.base + size) {
    if (t.plan == nullptr && n > t.highest + size) {
      // A jump: settle what is open, then the numbers skipped are one gap.
      settle_below(t, t.highest + 1, t.highest);
      t.missing = saturated_sum(t.missing, n - t.highest - 1);
      note_missing(t, t.highest + 1, n - 1);
      set_base(t, n);
    } else {
      // Half a window at a time, so that settling is not a call per message.
      // n is the highest from here on, so that an unreported burst is known
      // to have sent what lies below it; the slots hold counts only up to
      // the highest before it.
      const uint64_t counted = t.highest;
      t.highest = n;
      settle_below(t, n - size / 2 + 1, counted);
    }
  }
  t.highest = std::max(t.highest, n);
  if (n - t.open.base >= s.slots_size)
    grow_slots(t, n - t.open.base + 1);
  uint32_t& slot = s.slots[n & s.slots_mask];
  slot += static_cast<uint32_t>(std::min<uint64_t>(copies, UINT32_MAX - slot));
}

bool tally_detail::restart_in_time(check_tally& t, std::string_view line,
                                   std::string_view realtime) {
  burst_times& times = t.times;
  if (!times.active || !times.started)
    return true;
  const line_time lt = burst_times_detail::time_of(times, line, realtime);
  if (lt.resolution == time_resolution::none)
    return true;
  const int64_t highest_at = burst_times_detail::cursor_time(times);
  if (lt.microseconds < highest_at)
    return false;
  // A new run comes once the old one has reached its last burst, or after
  // a pause; a copy of 1 soon after the highest number of an earlier burst
  // is rather the run's own 1 again (a relay's retry).
  constexpr int64_t pause = 1000000;
  return t.highest >= times.plan->bursts.back().first || lt.microseconds - highest_at >= pause;
}

uint64_t tally_copies_counted(const check_tally& t, uint64_t number) {
  const tally_state& s = *t.state;
  if (!s.started || s.slots == nullptr || number < t.open.base || number > t.highest ||
      number - t.open.base >= s.slots_size) {
    return UINT64_MAX;
  }
  return s.slots[number & s.slots_mask];
}

void tally_fold(check_tally& t, int32_t number, uint64_t copies) {
  t.folded = saturated_sum(t.folded, copies);
  t.fold_lines = saturated_sum(t.fold_lines, 1);
  tally_message(t, number, copies);
}

void tally_drop_notice(check_tally& t, const notice_seen& notice) {
  book_notice(t.notices, notice);
}

void tally_daemon_counter(check_tally& t, std::string_view counter, notice_subject subject,
                          std::string_view name, std::string_view host, uint64_t total,
                          bool in_notices_file) {
  const uint64_t grew = book_counter(t.notices, counter, host, subject, name, total);
  if (grew > 0) {
    notice_seen n;
    n.subject = subject;
    n.name = name;
    n.host = host;
    n.dropped = grew;
    n.in_notices_file = in_notices_file;
    book_notice(t.notices, n);
  }
}

bool tally_has_unsettled_notices(const check_tally& t) {
  return t.full_notices > 0 || t.hostless_notices > 0 || t.ambiguous_notices > 0 ||
         t.counters_left_out > 0;
}

void tally_cut_line(check_tally& t) {
  t.cut_lines = saturated_sum(t.cut_lines, 1);
}

void tally_unreadable(check_tally& t) {
  t.received = saturated_sum(t.received, 1);
  t.unexpected = saturated_sum(t.unexpected, 1);
}

void tally_finish(check_tally& t) {
  uint64_t end = t.state->started ? t.highest + 1 : t.open.base;
  if (t.plan != nullptr)
    end = std::max(end, plan_end(*t.plan));
  settle_below(t, end, t.highest);
  times_finish(t.times, t.highest);
  const notice_totals notices = settle_notices(t.notices);
  t.drop_notices = notices.run_notices;
  t.dropped_reported = notices.run_dropped;
  t.other_drop_notices = notices.other_notices;
  t.other_dropped_reported = notices.other_dropped;
  for (int p = 0; p < notice_places; ++p)
    t.dropped_at[p] = notices.run_dropped_at[p];
  t.full_notices = notices.full_notices;
  t.full_dropped = notices.full_dropped;
  t.hostless_notices = notices.hostless_notices;
  t.hostless_dropped = notices.hostless_dropped;
  t.ambiguous_notices = notices.ambiguous_notices;
  t.ambiguous_dropped = notices.ambiguous_dropped;
  t.counters_left_out = t.notices.counters_left_out;
  t.open_windows = notices.open_windows;
  if (notices.open_window != nullptr) {
    t.open_window_subject = notices.open_window->subject;
    t.open_window_name = notices.open_window->name;
    t.open_window_host = notices.open_window->host;
    t.open_window_time = notices.open_window->window_time;
  }
}

bool tally_has_numbers(const check_tally& t) {
  return t.state->started;
}

bool tally_ok(const check_tally& t) {
  return t.missing == 0 && t.duplicated == 0 && t.unexpected == 0 && t.out_of_order == 0 &&
         t.drop_notices == 0;
}

int32_t shown_number(uint64_t number) {
  return static_cast<int32_t>(static_cast<uint32_t>(number));
}
