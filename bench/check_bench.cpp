// Lines per second of the checker's reading and parsing, on a generated log
// in rsyslog's traditional format, with repeat lines and unrelated lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "check/check.h"
#include "check/log_line.h"

namespace {

constexpr int lines_in_file = 1000000;

std::FILE* generated_log() {
  static std::FILE* file = [] {
    std::FILE* f = std::tmpfile();
    for (int n = 1; n <= lines_in_file; ++n) {
      if (n % 50 == 0) {
        std::fprintf(f, "Dec 22 02:30:02 vm load: message repeated 2 times: [ test message %d]\n",
                     n - 1);
      } else if (n % 97 == 0) {
        std::fprintf(f, "Dec 22 02:30:02 vm CRON[123]: (root) CMD (run-parts /etc/cron.hourly)\n");
      } else {
        std::fprintf(f, "Dec 22 02:30:02 vm load: test message %d\n", n);
      }
    }
    std::fflush(f);
    return f;
  }();
  return file;
}

void BM_ScanLog(benchmark::State& state) {
  std::FILE* log = generated_log();
  check_settings settings;
  settings.tag = "load";
  for (auto _ : state) {
    std::rewind(log);
    check_tally tally;
    tally_start(tally, nullptr, 3);
    uint64_t lines = 0;
    scan_stream(log, settings, tally, lines);
    tally_finish(tally);
    benchmark::DoNotOptimize(tally.received);
  }
  state.SetItemsProcessed(state.iterations() * lines_in_file);
}
BENCHMARK(BM_ScanLog)->Unit(benchmark::kMillisecond);

void BM_ParseLine(benchmark::State& state) {
  const std::string line = "Dec 22 02:30:02 vm load: test message 123456";
  check_tally tally;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parse_log_line(line));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseLine);

}  // namespace

BENCHMARK_MAIN();
