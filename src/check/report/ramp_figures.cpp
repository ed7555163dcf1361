#include "check/report/ramp_figures.h"

#include "check/count/saturated.h"
#include "check/report/steps.h"

namespace {

// Returns the picture's sentence for why no second measured a latency.
std::string why_no_latency(const check_tally& t) {
  uint64_t received = 0;
  uint64_t whole_seconds = 0;
  uint64_t negative = 0;
  for (size_t b = 0; b < t.bursts.size(); ++b) {
    received = saturated_sum(received, t.bursts[b].received);
    if (b < t.latency.steps.size()) {
      whole_seconds = saturated_sum(whole_seconds, t.latency.steps[b].whole_seconds);
      negative = saturated_sum(negative, t.latency.steps[b].negative);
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
    f.latency_note = why_no_latency(t);
  f.subtitle = "lines read " + std::to_string(lines) + "; received " + std::to_string(t.received) +
               " of " + std::to_string(sent) + " sent, missing " + std::to_string(t.missing) +
               "; latency: its time in the log less when it was meant to go out";
  return f;
}
