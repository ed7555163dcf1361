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

void latency_cursor_at(run_latency& l, uint64_t k) {
  const uint64_t rate = l.step_rate;
  constexpr uint64_t second_ns = 1000000000;
  l.next = l.step_first + k;
  // As ramp_intended_us reads it: the start + k * 10^9 / rate, of which the
  // rounding up is left to latency_cursor_intended.
  l.next_whole_us = l.step_start_us + static_cast<int64_t>(k * second_ns / rate);
  l.next_rest = k * second_ns % rate;
  l.step_whole = second_ns / rate;
  l.step_rest = second_ns % rate;
}

namespace {

// Keeps line's time stamp, of time lt, when it is in the form the inline
// step reads (the memo reads it with its fraction): otherwise none.
void keep_stamp(run_latency& l, std::string_view line, const line_time& lt) {
  namespace d = step_latency_detail;
  uint64_t fraction = 0;
  if (std::endian::native != std::endian::little || !memo_reads_fraction(l.memo, line, fraction)) {
    l.stamp[3] = 1;
    return;
  }
  const char* p = line.data();
  l.stamp[0] = load_word(p);
  l.stamp[1] = load_word(p + 8);
  l.stamp[2] = load_word(p + 12);
  l.stamp[3] = d::stamp_tail(p);
  l.stamp_us = lt.microseconds - line_time_detail::fraction_value(fraction);
}

}  // namespace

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
    latency_histogram& h = l.at->histogram;
    if (h.pages[0] == nullptr)
      latency_histogram_add_page(h, 0);
    l.exact = h.pages[0].get();
  }
  step_latency& s = *l.at;
  const int64_t intended = ramp_intended_us(steps[l.step], n - l.step_first);
  latency_cursor_at(l, n - l.step_first + 1);
  // The moment of the read needs no time stamp: measured first.
  if (l.read != nullptr)
    latency_record_read(s.read, intended, *l.read);
  const line_time lt =
      realtime.empty() ? read_log_line_time(line, l.memo) : read_journal_time(realtime);
  if (realtime.empty())
    keep_stamp(l, line, lt);
  if (lt.resolution == time_resolution::none) {
    ++s.untimed;
    return;
  }
  if (lt.resolution != time_resolution::microsecond || lt.yearless) {
    ++s.whole_seconds;
    return;
  }
  latency_record_one(s, intended, lt.microseconds);
}
