#include "check/count/report_reading.h"

#include "check/count/ramp_plan.h"
#include "check/read/each_line.h"
#include "wire/wire.h"

bool read_report_line(report_reader& reader, burst_plan& plan, std::string_view line) {
  if (read_ramp_report_line(reader, plan, line))
    return reader.consistent;
  ++reader.lines;
  uint32_t burst = 0;
  uint32_t total = 0;
  reader.ends_in_burst = false;
  if (parse_report_line(line, burst, total)) {
    reader.ends_in_burst = true;
    if (reader.consistent && !add_burst(plan, burst, total)) {
      reader.consistent = false;
      reader.error = "line " + std::to_string(reader.lines) +
                     ": the total does not follow from the line before";
    }
  } else if (reader.consistent && !plan.bursts.empty() && parse_pause_line(line)) {
    plan.continues = true;
  }
  return reader.consistent;
}

void read_report_cut_line(report_reader& reader) {
  ++reader.lines;
  reader.ends_in_burst = false;
}

bool read_report(std::FILE* in, int32_t max_identical, burst_plan& plan, std::string& error) {
  plan = make_plan(max_identical);
  report_reader reader;
  const bool read = for_each_plain_line(
      in, [&](std::string_view line) { read_report_line(reader, plan, line); },
      [&] { read_report_cut_line(reader); });
  if (!read) {
    error = "read error";
    return false;
  }
  error = reader.error;
  if (reader.consistent && plan.bursts.empty())
    error = "no burst report lines";
  return reader.consistent && !plan.bursts.empty();
}
