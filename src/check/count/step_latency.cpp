#include "check/count/step_latency.h"

void latency_start(run_latency& l, const burst_plan* plan) {
  l = run_latency{};
  l.plan = plan;
  latency_plan_grew(l);
}

void latency_plan_grew(run_latency& l) {
  l.active = l.plan != nullptr && l.plan->ramp;
  if (l.active && l.steps.size() < l.plan->bursts.size()) {
    l.steps.resize(l.plan->bursts.size());
    if (l.at != nullptr)
      l.at = &l.steps[l.step];
  }
}

void latency_note_slow(run_latency& l, uint64_t n, std::string_view line,
                       std::string_view realtime) {
  if (!l.active || l.plan->bursts.empty())
    return;
  const std::vector<planned_burst>& steps = l.plan->bursts;
  if (!(n - l.step_first < l.step_end - l.step_first)) {
    const size_t b = burst_at_or_below(*l.plan, n);
    const planned_burst& step = steps[b];
    if (n < step.first || n >= step.first + step.sent)
      return;  // past the plan, or below it
    if (l.steps.size() < steps.size())
      l.steps.resize(steps.size());
    l.step = b;
    l.step_first = step.first;
    l.step_end = step.first + step.sent;
    l.step_start_us = step.start_us;
    l.step_rate = static_cast<uint64_t>(step.rate);
    l.at = &l.steps[b];
  }
  step_latency& s = *l.at;
  const int64_t intended = ramp_intended_us(steps[l.step], n - l.step_first);
  // The moment of the read needs no time stamp: measured first.
  if (l.read != nullptr)
    latency_record_read(s.read, intended, *l.read);
  const line_time lt =
      realtime.empty() ? read_log_line_time(line, l.memo) : read_journal_time(realtime);
  if (lt.resolution == time_resolution::none) {
    ++s.untimed;
    return;
  }
  if (lt.resolution != time_resolution::microsecond || lt.yearless) {
    ++s.whole_seconds;
    return;
  }
  latency_record_one(s, intended, lt.microseconds);
  latency_record_second(l, intended, lt.microseconds);
}
