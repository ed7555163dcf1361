// Lines per second of the checker's reading and matching, on a generated log
// in rsyslog's traditional format, with repeat lines and unrelated lines,
// its numbers from 1 or from 10 digits on; the time of one line through
// the matcher at every width of number; and the time a tally takes to
// settle the numbers missing between those that arrived.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "check/count/tally.h"
#include "check/engine.h"
#include "check/line/line_matcher.h"
#include "check/line/log_line.h"

namespace {

constexpr int lines_in_file = 1000000;

// The log of lines_in_file lines whose numbers start at first.
std::FILE* generated_log(int64_t first) {
  std::FILE* f = std::tmpfile();
  for (int i = 1; i <= lines_in_file; ++i) {
    const auto n = static_cast<int32_t>(static_cast<uint32_t>(first + i - 1));
    if (i % 50 == 0) {
      std::fprintf(f, "Dec 22 02:30:02 vm load: message repeated 2 times: [ test message %d]\n",
                   static_cast<int32_t>(static_cast<uint32_t>(n) - 1));
    } else if (i % 97 == 0) {
      std::fprintf(f, "Dec 22 02:30:02 vm CRON[123]: (root) CMD (run-parts /etc/cron.hourly)\n");
    } else {
      std::fprintf(f, "Dec 22 02:30:02 vm load: test message %d\n", n);
    }
  }
  std::fflush(f);
  return f;
}

void BM_ScanLog(benchmark::State& state) {
  static std::FILE* from_one = generated_log(1);
  static std::FILE* from_ten_digits = generated_log(1000000000);
  std::FILE* log = state.range(0) == 1 ? from_one : from_ten_digits;
  check_settings settings;
  settings.tag = "load";
  settings.max_identical = 2;
  for (auto _ : state) {
    std::rewind(log);
    check_run run;
    start_check(run, settings, {});
    read_log(log, run);
    finish_check(run);
    benchmark::DoNotOptimize(run.senders.front()->tally.received);
  }
  state.SetItemsProcessed(state.iterations() * lines_in_file);
}
BENCHMARK(BM_ScanLog)->Arg(1)->Arg(1000000000)->Unit(benchmark::kMillisecond);

void BM_ParseLine(benchmark::State& state) {
  const std::string line = "Dec 22 02:30:02 vm load: test message 123456";
  for (auto _ : state) {
    benchmark::DoNotOptimize(parse_log_line(line));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseLine);

// One message line through the matcher's shortcut, its number the argument.
void BM_MessageNumber(benchmark::State& state) {
  const line_matcher_ptr matcher = make_line_matcher("load");
  const std::string line =
      "Dec 22 02:30:02 vm load: test message " + std::to_string(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(message_number(*matcher, line));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MessageNumber)->Arg(1)->Arg(1234567)->Arg(12345678)->Arg(2000000000)->Arg(-2147483648);

// Missing numbers settled a second: a burst of 2^26 messages of which one
// number in every stride arrived (the argument), in order, with its report
// (the plan) and without; the gaps lie inside the window and settle as it
// slides and at the end.
void settle_gaps(benchmark::State& state, bool planned) {
  const auto stride = static_cast<uint32_t>(state.range(0));
  constexpr uint32_t sent = uint32_t{1} << 26;
  burst_plan plan = make_plan(0);
  add_burst(plan, sent, sent);
  uint64_t missing = 0;
  for (auto _ : state) {
    check_tally tally;
    tally_start(tally, planned ? &plan : nullptr, 1);
    for (uint32_t n = 1; n <= sent; n += stride)
      tally_one(tally, static_cast<int32_t>(n));
    tally_finish(tally);
    missing = tally.missing;
    benchmark::DoNotOptimize(missing);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * missing));
}

void BM_SettleGaps(benchmark::State& state) {
  settle_gaps(state, true);
}
BENCHMARK(BM_SettleGaps)->Arg(2)->Arg(64)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_SettleGapsWithoutPlan(benchmark::State& state) {
  settle_gaps(state, false);
}
BENCHMARK(BM_SettleGapsWithoutPlan)->Arg(2)->Arg(64)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
