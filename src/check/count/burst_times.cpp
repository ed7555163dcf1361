#include "check/count/burst_times.h"

#include <algorithm>

#include "check/count/saturated.h"
#include "check/line/log_line.h"

namespace {

using burst_times_detail::cursor_time;
using burst_times_detail::time_of;

// A message of burst b written at when; messages are noted in log order,
// so that first and last are the burst's first and last in the log.
void note(burst_time& b, int64_t when) {
  if (!b.seen) {
    b.seen = true;
    b.first = when;
  }
  b.last = when;
}

uint64_t first_after(const burst_plan& plan, size_t b) {
  if (b + 1 < plan.bursts.size())
    return plan.bursts[b + 1].first;
  if (b + 1 == plan.bursts.size() && plan.continues)
    return next_burst_first(plan);
  return UINT64_MAX;
}

// The burst of the last of copies copies of number just counted: its
// burst's, or, for the number a burst begins with, the share of the bursts
// that sent it (burst_of_copy), its copies counted in log order.
size_t burst_of_copies(burst_times& t, uint64_t number, uint64_t copies) {
  const burst_plan& plan = *t.plan;
  const size_t b = burst_of(plan, number);
  const uint64_t first = b < plan.bursts.size() ? plan.bursts[b].first : next_burst_first(plan);
  if (number != first)
    return b;
  uint64_t& seen = t.first_copies[b];
  seen = saturated_sum(seen, std::max<uint64_t>(copies, 1));
  return burst_of_copy(plan, number, seen - 1).burst;
}

}  // namespace

void times_start(burst_times& t, const burst_plan* plan) {
  t = burst_times{};
  t.plan = plan;
  t.active = plan != nullptr && !plan->bursts.empty();
  if (t.active) {
    t.bursts.resize(plan->bursts.size() + 1);
    t.first_copies.resize(plan->bursts.size() + 1);
  } else
    t.next_first = UINT64_MAX;
}

void times_plan_grew(burst_times& t) {
  if (t.plan == nullptr || t.plan->bursts.empty())
    return;
  // A plan that had no burst at the start timed nothing: it does from
  // its first one, as times_start would have had it.
  if (t.bursts.empty()) {
    t.active = true;
    t.next_first = 0;
  }
  t.bursts.resize(t.plan->bursts.size() + 1);
  t.first_copies.resize(t.plan->bursts.size() + 1);
  if (t.started)
    t.next_first = first_after(*t.plan, t.burst);
}

size_t burst_of(const burst_plan& plan, uint64_t number) {
  if (plan.bursts.empty())
    return 0;
  const size_t b = burst_at_or_below(plan, number);
  if (b + 1 == plan.bursts.size() && plan.continues && number >= next_burst_first(plan))
    return plan.bursts.size();
  return b;
}

void time_notable_message(burst_times& t, int32_t number, uint64_t before, uint64_t highest,
                          uint64_t copies, std::string_view line, std::string_view realtime) {
  if (!t.active)
    return;
  const line_time lt = time_of(t, line, realtime);
  if (lt.resolution == time_resolution::none) {
    // A log without times: nothing is timed. A line without one in a log
    // with them tells nothing.
    if (!t.started) {
      t.active = false;
      t.next_first = UINT64_MAX;
    }
    return;
  }
  const int64_t now = lt.microseconds;
  const burst_plan& plan = *t.plan;
  if (static_cast<uint32_t>(number) != static_cast<uint32_t>(highest)) {
    // Behind the highest number: its burst's last message so far, and
    // the cursor stays (noted first, as it came before).
    const auto back = static_cast<uint32_t>(highest) - static_cast<uint32_t>(number);
    if (t.started)
      note(t.bursts[t.burst], cursor_time(t));
    if (back <= highest)
      note(t.bursts[burst_of_copies(t, highest - back, copies)], now);
    return;
  }
  if (t.started) {
    const int64_t previous = cursor_time(t);
    note(t.bursts[t.burst], previous);
    if (highest > before + 1 && t.gaps.size() < max_time_gaps)
      t.gaps.push_back({before + 1, highest - 1, previous, now});
  }
  // Copies of a number that the burst after it begins with too keep the
  // cursor's next_first at that number (first_after), so that each of
  // them comes here until the burst's share of them is in.
  const size_t b = burst_of_copies(t, highest, copies);
  note(t.bursts[b], now);
  t.started = true;
  t.burst = b;
  t.line = {};
  t.realtime = {};
  t.time = now;
  t.fraction_held = false;
  t.next_first = first_after(plan, b);
}

void times_finish(burst_times& t, uint64_t highest) {
  t.number = highest;
  if (t.active && t.started)
    note(t.bursts[t.burst], cursor_time(t));
}

bool burst_drain(const burst_times& t, size_t b, int64_t& drain) {
  if (!t.active || !t.started || b >= t.bursts.size() || !t.bursts[b].seen ||
      t.bursts[b].last < t.bursts[b].first) {
    return false;
  }
  drain = t.bursts[b].last - t.bursts[b].first;
  return true;
}

range_time time_of_range(const burst_times& t, uint64_t first, uint64_t last) {
  range_time r;
  if (!t.active || !t.started)
    return r;
  r.burst = burst_of(*t.plan, first);
  const burst_time& b = t.bursts[r.burst];
  if (!b.seen)
    return r;
  for (const time_gap& g : t.gaps) {
    if (g.from <= first && last <= g.to) {
      r.before_known = r.after_known = true;
      r.before = g.before - b.first;
      r.after = g.after - b.first;
      return r;
    }
  }
  if (first > t.number) {
    r.before_known = true;
    r.before = settled_time(t) - b.first;
  }
  return r;
}
