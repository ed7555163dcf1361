// Any bytes as a whole log, checked against a plan of two bursts: the counts
// always add up, whatever arrived.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "check/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* in = std::tmpfile();
  if (in == nullptr)
    return 0;
  std::fwrite(data, 1, size, in);
  std::rewind(in);
  burst_plan plan = make_plan(2);
  add_burst(plan, 100, 100);
  add_burst(plan, 100, 200);
  check_tally tally;
  tally_start(tally, &plan, 3, 16);
  check_settings settings;
  settings.tag = "load";
  uint64_t lines = 0;
  scan_stream(in, settings, tally, lines);
  std::fclose(in);
  tally_finish(tally);
  for (const burst_tally& b : tally.bursts) {
    if (b.expected != b.received + b.missing)
      std::abort();
  }
  if (tally.missing > plan_total(plan))
    std::abort();
  format_summary(tally, lines);
  format_json(tally, lines);
  return 0;
}
