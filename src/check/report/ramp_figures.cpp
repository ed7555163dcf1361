#include "check/report/ramp_figures.h"

#include <algorithm>

#include "check/count/saturated.h"
#include "check/report/steps.h"

namespace {

// Returns the picture's sentence for why no second measured a latency,
// over the tallies of every sender drawn.
std::string why_no_latency(const std::vector<const check_tally*>& tallies) {
  uint64_t received = 0;
  uint64_t whole_seconds = 0;
  uint64_t negative = 0;
  for (const check_tally* t : tallies) {
    for (size_t b = 0; b < t->bursts.size(); ++b) {
      received = saturated_sum(received, t->bursts[b].received);
      if (b < t->latency.steps.size()) {
        whole_seconds = saturated_sum(whole_seconds, t->latency.steps[b].whole_seconds);
        negative = saturated_sum(negative, t->latency.steps[b].negative);
      }
    }
  }
  if (received == 0)
    return "Nothing of the ramp was received: no latency to draw.";
  if (negative > 0)
    return "Every latency measured is negative: a clock or a time zone is wrong.";
  if (whole_seconds > 0)
    return "Latency cannot be measured: the log's times are whole seconds (check a log whose "
           "times have microseconds and a zone).";
  return "Latency cannot be measured: the log's lines carry no time with a zone.";
}

void add_bands(ramp_plot_figures& f, const second_latency& s) {
  const double length = static_cast<double>(s.slot_us) / 1e6;
  for (size_t i = 0; i < s.slots.size(); ++i) {
    const second_histogram& h = s.slots[i];
    if (h.count == 0)
      continue;
    ramp_plot_band b;
    b.start = static_cast<double>(i) * length;
    b.length = length;
    b.count = h.count;
    b.p50 = second_percentile(h, 50000);
    b.p90 = second_percentile(h, 90000);
    b.p99 = second_percentile(h, 99000);
    b.max = h.max;
    f.bands.push_back(b);
  }
}

// Adds from's counts into to, each count held at 2^32 - 1 as a slot's are.
void add_histogram(second_histogram& to, const second_histogram& from) {
  for (size_t b = 0; b < to.counts.size(); ++b) {
    const uint64_t sum = uint64_t{to.counts[b]} + from.counts[b];
    to.counts[b] = static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
  }
  to.count = saturated_sum(to.count, from.count);
  to.max = std::max(to.max, from.max);
}

// The senders' seconds as one, from origin: each sender's slot goes into
// the slot of the widest width that holds its start, so that the senders
// of a fleet started together (the same step starts, to the microsecond)
// add up second by second. The width doubles while the slots would pass
// second_latency_max_slots, as one sender's do.
second_latency merged_seconds(const std::vector<sender_result>& senders, int64_t origin) {
  second_latency all;
  all.active = true;
  int64_t end = 0;
  for (const sender_result& r : senders) {
    const second_latency& s = r.tally->latency.seconds;
    all.slot_us = std::max(all.slot_us, s.slot_us);
    const int64_t offset = r.tally->plan->bursts.front().start_us - origin;
    end = std::max(end, offset + static_cast<int64_t>(s.slots.size()) * s.slot_us);
  }
  while (end / all.slot_us >= static_cast<int64_t>(second_latency_max_slots))
    all.slot_us *= 2;
  for (const sender_result& r : senders) {
    const second_latency& s = r.tally->latency.seconds;
    const int64_t offset = r.tally->plan->bursts.front().start_us - origin;
    for (size_t i = 0; i < s.slots.size(); ++i) {
      if (s.slots[i].count == 0)
        continue;
      const auto at =
          static_cast<size_t>((offset + static_cast<int64_t>(i) * s.slot_us) / all.slot_us);
      if (at >= all.slots.size())
        all.slots.resize(at + 1);
      add_histogram(all.slots[at], s.slots[i]);
    }
  }
  return all;
}

}  // namespace

ramp_plot_figures ramp_figures_of(const check_tally& t, const sender_checked& checked,
                                  uint64_t lines) {
  ramp_plot_figures f;
  f.program = "syslog-burst-check";
  const burst_plan& plan = *t.plan;
  const int64_t origin = plan.bursts.empty() ? 0 : plan.bursts.front().start_us;
  uint64_t sent = 0;
  for (size_t b = 0; b < t.bursts.size() && b < plan.bursts.size(); ++b) {
    const planned_burst& step = plan.bursts[b];
    const burst_tally& bt = t.bursts[b];
    ramp_plot_step s;
    s.rate = static_cast<double>(step.rate) / 1000;
    s.start = static_cast<double>(step.start_us - origin) / 1e6;
    s.length = s.rate > 0 ? static_cast<double>(step.sent) / s.rate : 0;
    s.sent = bt.expected;
    s.received = bt.received;
    s.missing = bt.missing;
    uint64_t accounted = 0;
    s.accounted = step_accounted(t, checked, b, accounted) ? static_cast<int64_t>(accounted) : -1;
    if (step.sent > 0)
      s.received_rate = static_cast<double>(bt.received) * s.rate / static_cast<double>(step.sent);
    s.cut = step.cut;
    if (f.knee < 0 && bt.missing > 0)
      f.knee = static_cast<int64_t>(b);
    sent = saturated_sum(sent, bt.expected);
    f.steps.push_back(s);
  }
  add_bands(f, t.latency.seconds);
  if (f.bands.empty())
    f.latency_note = why_no_latency({&t});
  f.subtitle = "lines read " + std::to_string(lines) + "; received " + std::to_string(t.received) +
               " of " + std::to_string(sent) + " sent, missing " + std::to_string(t.missing) +
               "; latency: its time in the log less when it was meant to go out";
  return f;
}

ramp_plot_figures fleet_ramp_figures_of(const std::vector<sender_result>& senders, uint64_t lines) {
  ramp_plot_figures f;
  f.program = "syslog-burst-check";
  std::vector<sender_result> ramps;
  for (const sender_result& r : senders) {
    if (r.tally->plan != nullptr && !r.tally->plan->bursts.empty())
      ramps.push_back(r);
  }
  int64_t origin = 0;
  size_t steps = 0;
  for (size_t i = 0; i < ramps.size(); ++i) {
    const burst_plan& plan = *ramps[i].tally->plan;
    origin = i == 0 ? plan.bursts.front().start_us : std::min(origin, plan.bursts.front().start_us);
    steps = std::max(steps, std::min(plan.bursts.size(), ramps[i].tally->bursts.size()));
  }
  uint64_t sent = 0;
  uint64_t received = 0;
  uint64_t missing = 0;
  for (const sender_result& r : ramps) {
    received = saturated_sum(received, r.tally->received);
    missing = saturated_sum(missing, r.tally->missing);
  }
  for (size_t b = 0; b < steps; ++b) {
    ramp_plot_step s;
    double end = 0;
    bool any = false;
    bool accounted_known = true;
    uint64_t accounted = 0;
    for (const sender_result& r : ramps) {
      const check_tally& t = *r.tally;
      if (b >= t.plan->bursts.size() || b >= t.bursts.size())
        continue;
      const planned_burst& step = t.plan->bursts[b];
      const burst_tally& bt = t.bursts[b];
      const double rate = static_cast<double>(step.rate) / 1000;
      const double start = static_cast<double>(step.start_us - origin) / 1e6;
      s.start = any ? std::min(s.start, start) : start;
      end = std::max(end, start + (rate > 0 ? static_cast<double>(step.sent) / rate : 0));
      any = true;
      s.rate += rate;
      s.sent = saturated_sum(s.sent, bt.expected);
      s.received = saturated_sum(s.received, bt.received);
      s.missing = saturated_sum(s.missing, bt.missing);
      uint64_t own = 0;
      if (step_accounted(t, r.checked, b, own))
        accounted = saturated_sum(accounted, own);
      else
        accounted_known = false;
      if (step.sent > 0) {
        s.received_rate = std::max(s.received_rate, 0.0) +
                          static_cast<double>(bt.received) * rate / static_cast<double>(step.sent);
      }
      s.cut = s.cut || step.cut;
    }
    s.length = std::max(end - s.start, 0.0);
    s.accounted =
        accounted_known ? static_cast<int64_t>(std::min<uint64_t>(accounted, INT64_MAX)) : -1;
    if (f.knee < 0 && s.missing > 0)
      f.knee = static_cast<int64_t>(b);
    sent = saturated_sum(sent, s.sent);
    f.steps.push_back(s);
  }
  if (!ramps.empty())
    add_bands(f, merged_seconds(ramps, origin));
  if (f.bands.empty()) {
    std::vector<const check_tally*> tallies;
    for (const sender_result& r : ramps)
      tallies.push_back(r.tally);
    f.latency_note = why_no_latency(tallies);
  }
  f.subtitle = std::to_string(ramps.size()) + " senders, each step summed; lines read " +
               std::to_string(lines) + "; received " + std::to_string(received) + " of " +
               std::to_string(sent) + " sent, missing " + std::to_string(missing) +
               "; latency: its time in the log less when it was meant to go out";
  return f;
}
