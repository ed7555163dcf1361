#include "check/count/step_latency.h"

void latency_start(run_latency& l, const burst_plan* plan) {
  l = run_latency{};
  l.plan = plan;
  latency_plan_grew(l);
}

void latency_plan_grew(run_latency& l) {
  l.active = l.plan != nullptr && l.plan->ramp;
  if (l.active && l.cursor == nullptr)
    l.cursor = std::make_unique<latency_cursor>();
  if (l.active && l.steps.size() < l.plan->bursts.size()) {
    l.steps.resize(l.plan->bursts.size());
    latency_cursor& c = *l.cursor;
    if (c.at != nullptr)
      c.at = &l.steps[c.step];
  }
}

void latency_cursor_at(latency_cursor& c, uint64_t k) {
  const uint64_t rate = c.step_rate;
  constexpr uint64_t second_ns = 1000000000;
  c.next = c.step_first + k;
  // As ramp_intended_us reads it: the start + k * 10^9 / rate, of which the
  // rounding up is left to latency_cursor_intended.
  c.next_whole_us = c.step_start_us + static_cast<int64_t>(k * second_ns / rate);
  c.next_rest = k * second_ns % rate;
  c.step_whole = second_ns / rate;
  c.step_rest = second_ns % rate;
}

namespace {

// Keeps line's time stamp, whose time is lt, when it has the form the
// inline step reads (with its fraction). Otherwise keeps none.
void keep_stamp(latency_cursor& c, std::string_view line, const line_time& lt) {
  namespace d = step_latency_detail;
  uint64_t fraction = 0;
  if (std::endian::native != std::endian::little || !memo_reads_fraction(c.memo, line, fraction)) {
    c.stamp[3] = 1;
    return;
  }
  const char* p = line.data();
  c.stamp[0] = load_word(p);
  c.stamp[1] = load_word(p + 8);
  c.stamp[2] = load_word(p + 12);
  c.stamp[3] = d::stamp_tail(p);
  c.stamp_us = lt.microseconds - line_time_detail::fraction_value(fraction);
}

}  // namespace

void latency_note_slow(run_latency& l, uint64_t n, std::string_view line,
                       std::string_view realtime) {
  if (!l.active || l.plan->bursts.empty())
    return;
  latency_cursor& c = *l.cursor;
  const std::vector<planned_burst>& steps = l.plan->bursts;
  if (!(n - c.step_first < c.step_end - c.step_first)) {
    const size_t b = burst_at_or_below(*l.plan, n);
    const planned_burst& step = steps[b];
    if (n < step.first || n >= step.first + step.sent)
      return;  // past the plan, or below it
    if (l.steps.size() < steps.size())
      l.steps.resize(steps.size());
    c.step = b;
    c.step_first = step.first;
    c.step_end = step.first + step.sent;
    c.step_start_us = step.start_us;
    c.step_rate = static_cast<uint64_t>(step.rate);
    c.at = &l.steps[b];
    latency_histogram& h = c.at->histogram;
    if (h.pages[0] == nullptr)
      latency_histogram_add_page(h, 0);
    c.exact = h.pages[0].get();
  }
  step_latency& s = *c.at;
  const int64_t intended = ramp_intended_us(steps[c.step], n - c.step_first);
  latency_cursor_at(c, n - c.step_first + 1);
  // The latency to the read needs no time stamp, so measure it first.
  if (l.read != nullptr)
    latency_record_read(s.read, intended, *l.read);
  const line_time lt =
      realtime.empty() ? read_log_line_time(line, c.memo) : read_journal_time(realtime);
  if (realtime.empty())
    keep_stamp(c, line, lt);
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
