#include "check/count/ramp_plan.h"

#include <string>

namespace {

bool refuse(report_reader& reader, const std::string& why) {
  reader.consistent = false;
  reader.error = "line " + std::to_string(reader.lines) + ": " + why;
  return true;
}

}  // namespace

bool read_ramp_report_line(report_reader& reader, burst_plan& plan, std::string_view line) {
  ramp_step_line step;
  int64_t pause_ms = 0;
  uint32_t next_step = 0;
  if (parse_ramp_step_line(line, step)) {
    ++reader.lines;
    reader.ends_in_burst = true;
    if (!reader.consistent)
      return true;
    if (!plan.ramp && !plan.bursts.empty())
      return refuse(reader, "a ramp's step line in the tool's report");
    if (plan.run_cycle != 1) {
      return refuse(reader,
                    "a ramp's report, whose messages have no identical runs, checked with an -i "
                    "above 0: check it without -i");
    }
    const auto due = static_cast<uint32_t>(plan.bursts.size() + 1);
    if (step.step != due) {
      return refuse(reader, "step " + std::to_string(step.step) + " where step " +
                                std::to_string(due) + " was due");
    }
    if (plan.ramp && plan.bursts.back().cut)
      return refuse(reader, "a step after one that was cut: another run's");
    const uint64_t first = next_burst_first(plan);
    if (step.sent > 0 && step.first != static_cast<uint32_t>(first)) {
      return refuse(reader, "step " + std::to_string(step.step) + " begins at " +
                                std::to_string(static_cast<int32_t>(step.first)) + " where " +
                                std::to_string(static_cast<int32_t>(first)) + " was due");
    }
    plan.ramp = true;
    add_burst(plan, step.sent, plan.last_total + step.sent);
    planned_burst& added = plan.bursts.back();
    added.rate = step.rate;
    added.start_us = step.start_us;
    added.cut = step.cut;
    return true;
  }
  if (parse_ramp_pause_line(line, pause_ms, next_step)) {
    ++reader.lines;
    reader.ends_in_burst = false;
    if (!reader.consistent || !plan.ramp)
      return true;
    if (next_step != plan.bursts.size() + 1) {
      return refuse(reader, "a pause before step " + std::to_string(next_step) + " after step " +
                                std::to_string(plan.bursts.size()));
    }
    plan.continues = true;
    return true;
  }
  // Skip the ramp's verdict lines; the report still ends where it did.
  if (plan.ramp &&
      (line.starts_with("verdict ") || line.starts_with("knee: ") || line.starts_with("{"))) {
    ++reader.lines;
    return true;
  }
  uint32_t burst = 0;
  uint32_t total = 0;
  if (plan.ramp && parse_report_line(line, burst, total)) {
    ++reader.lines;
    reader.ends_in_burst = false;
    return reader.consistent ? refuse(reader, "the tool's report line in a ramp's report") : true;
  }
  return false;
}
