// Any bytes as a log checked against a ramp's report of two steps (their
// rates and starts chosen by the first bytes): the latencies measured of
// the lines that the reading's shortcut takes are exactly those measured
// of the same lines through its general path (a '\r' before each newline
// keeps every line off the shortcut and changes nothing else), every step's figures add up to no
// more than what was received, and the percentiles are in order, none above the largest value. The
// report itself is read from the input's first line too, as a report reader reads any line: a
// report taken as a ramp's holds steps of single copies whose numbers go on from one to the next.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check/count/ramp_plan.h"
#include "check/count/report_reading.h"
#include "check/engine.h"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "ramp_check_fuzz: %s\n", what);
    std::abort();
  }
}

std::FILE* file_with(const std::string& text) {
  std::FILE* f = std::tmpfile();
  if (f == nullptr)
    return nullptr;
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

// The run's tally after reading log against plan; false when no file.
bool check(const std::string& log, const burst_plan& plan, check_run& run) {
  check_settings settings;
  settings.tag = "ramp";
  settings.report = "ramp.txt";
  start_check(run, settings, {plan});
  std::FILE* in = file_with(log);
  if (in == nullptr)
    return false;
  read_log(in, run);
  std::fclose(in);
  finish_check(run);
  return true;
}

const uint64_t quantiles[] = {50000, 90000, 99000, 99900};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4)
    return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);
  // The input's first line as a report line, after a step line of its own.
  {
    burst_plan plan = make_plan(0);
    report_reader reader;
    read_report_line(reader, plan,
                     "step 1: rate 3/s, start 1.000000, numbers 1 to 2, sent 2, behind 0.000000 s "
                     "at worst, blocked 0.000000 s in all");
    read_report_line(reader, plan, std::string_view(text).substr(0, text.find('\n')));
    if (reader.consistent && plan.ramp) {
      uint64_t next = 1;
      for (const planned_burst& b : plan.bursts) {
        require(b.first == next && b.whole_runs == b.sent && b.partial == 0 && b.rate > 0,
                "a ramp's step is not its numbers once each, going on");
        next += b.sent;
      }
    }
  }
  // Two steps of 1000 numbers, at rates and starts the first bytes choose,
  // about the times the fixtures' logs hold.
  burst_plan plan = make_plan(0);
  report_reader reader;
  const millirate rate1 = 1 + static_cast<millirate>(data[0]) * 997;
  const millirate rate2 = 1 + static_cast<millirate>(data[1]) * 1000003;
  const int64_t start =
      int64_t{1797900000} + static_cast<int64_t>(data[2]) * 400000 + static_cast<int64_t>(data[3]);
  const std::string lines[] = {
      "step 1: rate " + format_rate(rate1) + "/s, start " + format_seconds(start * 1000000, 6) +
          ", numbers 1 to 1000, sent 1000, behind 0.000000 s at worst, blocked 0.000000 s in all",
      "pause 2.000 s before step 2",
      "step 2: rate " + format_rate(rate2) + "/s, start " +
          format_seconds(start * 1000000 + 5123456, 6) +
          ", numbers 1001 to 2000, sent 1000, behind 0.000000 s at worst, blocked 0.000000 s in "
          "all",
  };
  for (const std::string& line : lines)
    require(read_report_line(reader, plan, line), "the fuzzer's own report is refused");
  require(plan.ramp && plan.bursts.size() == 2, "the fuzzer's report is no ramp's");

  std::string off_shortcut;
  for (char c : text) {
    if (c == '\n')
      off_shortcut += '\r';
    off_shortcut += c;
  }
  check_run one;
  check_run two;
  if (!check(text, plan, one) || !check(off_shortcut, plan, two))
    return 0;
  const check_tally& a = one.senders.front()->tally;
  const check_tally& b = two.senders.front()->tally;
  require(a.latency.steps.size() == 2 && b.latency.steps.size() == 2, "a step has no latency");
  uint64_t counted = 0;
  for (size_t s = 0; s < 2; ++s) {
    const step_latency& x = a.latency.steps[s];
    const step_latency& y = b.latency.steps[s];
    require(x.histogram.count == y.histogram.count, "the shortcut measured another count");
    require(x.histogram.max == y.histogram.max, "the shortcut measured another largest");
    require(x.negative == y.negative && x.most_negative == y.most_negative,
            "the shortcut measured other negative latencies");
    require(x.whole_seconds == y.whole_seconds && x.untimed == y.untimed,
            "the shortcut counted other unmeasured messages");
    uint64_t last = 0;
    for (uint64_t q : quantiles) {
      const uint64_t p = step_percentile(x, q);
      require(p == step_percentile(y, q), "the shortcut gives another percentile");
      require(p >= last && p <= x.histogram.max, "the percentiles are out of order");
      last = p;
    }
    counted += x.histogram.count + x.negative + x.whole_seconds + x.untimed;
  }
  require(counted <= a.received, "more latencies than messages received");
  return 0;
}
