// The time of reading one line's timestamp in each form the checker meets,
// next to parsing the same line, against which it has to be cheap; and of a
// journal's realtime value.
#include <benchmark/benchmark.h>

#include <string>

#include "check/line/line_time.h"
#include "check/line/log_line.h"

namespace {

const std::string lines[] = {
    "Dec 22 02:30:02 vm load: test message 123456",
    "<134>Dec 22 02:30:02 load: test message 123456",
    "2026-12-22T02:30:02.419762+00:00 vm load: test message 123456",
    "2026-12-22T02:30:02.419762+0000 vm load[4242]: test message 123456",
    "<134>1 2026-12-22T02:30:02.419762+00:00 vm load 4242 - - test message 123456",
    "- vm load: test message 123456",
};

void BM_ReadLineTime(benchmark::State& state) {
  const std::string& line = lines[state.range(0)];
  state.SetLabel(line.substr(0, line.find(' ', 16)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(read_line_time(line));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadLineTime)->DenseRange(0, 5);

// Twelve lines, a month each, so that the month's name is not always the same.
void BM_ReadLineTimeMonths(benchmark::State& state) {
  const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string month_lines[12];
  for (int i = 0; i < 12; ++i)
    month_lines[i] = std::string(months[i]) + " 22 02:30:02 vm load: test message 1";
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(read_line_time(month_lines[i]));
    i = i == 11 ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadLineTimeMonths);

void BM_ParseSameLine(benchmark::State& state) {
  const std::string& line = lines[0];
  for (auto _ : state) {
    benchmark::DoNotOptimize(parse_log_line(line));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseSameLine);

void BM_ReadJournalTime(benchmark::State& state) {
  const std::string digits = "1797906602419762";
  for (auto _ : state) {
    benchmark::DoNotOptimize(read_journal_time(digits));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadJournalTime);

}  // namespace

BENCHMARK_MAIN();
