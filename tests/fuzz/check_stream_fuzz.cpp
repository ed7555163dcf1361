// Any bytes as a whole log, checked against a plan of two bursts (that the
// run went on from, for half the inputs): the counts always add up, whatever
// arrived; and the reading's shortcut for the common line gives exactly what
// the general path gives (a '\r' before each newline keeps every line off
// the shortcut and changes nothing else).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "check/check.h"

namespace {

struct outcome {
  check_tally tally;
  burst_plan plan;
  uint64_t lines = 0;
};

void check_text(const std::string& text, const char* tag, bool continues, outcome& o) {
  std::FILE* in = std::tmpfile();
  if (in == nullptr)
    std::abort();
  std::fwrite(text.data(), 1, text.size(), in);
  std::rewind(in);
  o.plan = make_plan(2);
  add_burst(o.plan, 100, 100);
  add_burst(o.plan, 100, 200);
  o.plan.continues = continues;
  tally_start(o.tally, &o.plan, 3, 16);
  check_settings settings;
  settings.tag = tag;
  scan_stream(in, settings, o.tally, o.lines);
  std::fclose(in);
  tally_finish(o.tally);
}

void same(const check_tally& a, const check_tally& b) {
  if (a.received != b.received || a.missing != b.missing || a.duplicated != b.duplicated ||
      a.unexpected != b.unexpected || a.out_of_order != b.out_of_order || a.late != b.late ||
      a.lowest != b.lowest || a.highest != b.highest || a.folded != b.folded) {
    std::abort();
  }
  for (size_t i = 0; i < a.bursts.size(); ++i) {
    if (a.bursts[i].received != b.bursts[i].received)
      std::abort();
  }
  if (a.unreported.received != b.unreported.received ||
      a.unreported.missing != b.unreported.missing) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string slow;
  for (char c : text) {
    if (c == '\n')
      slow += '\r';
    slow += c;
  }
  for (const char* tag : {"load", "", "eight-ch", "an-ident-longer-than-8", "pid]", "x[1]",
                          static_cast<const char*>(nullptr)}) {
    outcome fast;
    outcome general;
    // Half the inputs against a run stopped before its last report.
    const bool continues = size > 0 && (data[0] & 1) != 0;
    check_text(text, tag, continues, fast);
    check_text(slow, tag, continues, general);
    same(fast.tally, general.tally);
    uint64_t reported_missing = 0;
    for (const burst_tally& b : fast.tally.bursts) {
      if (b.expected != b.received + b.missing)
        std::abort();
      reported_missing += b.missing;
    }
    if (reported_missing > plan_total(fast.plan) ||
        fast.tally.missing != reported_missing + fast.tally.unreported.missing) {
      std::abort();
    }
    format_summary(fast.tally, fast.lines);
    check_settings settings;
    settings.tag = tag;
    format_json(fast.tally, fast.lines, settings);
  }
  return 0;
}
