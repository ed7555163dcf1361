// How far a burst runs past its deadline, next to how long one batch takes:
// the loop's own batch and clock functions against the real syslog client,
// the burst ended as the tool ends it (the clock read only between batches).
//
// usage: overrun_bench [bursts [seconds]]   Prints a Markdown table.
#include <syslog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "burst/run_bursts.h"
#include "platform/clock.h"

int main(int argc, char** argv) {
  const int bursts = argc > 1 ? std::atoi(argv[1]) : 5;
  run_settings settings;
  settings.burst_time = argc > 2 ? std::atoi(argv[2]) : 1;
  settings.tag = "overrun";
  openlog(settings.tag, 0, 0);
  burst_state state;
  std::printf(
      "| burst | messages | overrun, us | the batch that crossed the deadline, us | longest batch, "
      "us | mean batch, us |\n");
  std::printf("| --- | --- | --- | --- | --- | --- |\n");
  for (int b = 1; b <= bursts; ++b) {
    start_burst(state);
    const file_time deadline =
        current_file_time() + static_cast<uint64_t>(settings.burst_time * ticks_per_second);
    file_time now;
    uint64_t longest = 0;
    uint64_t total = 0;
    uint64_t batches = 0;
    uint64_t last = 0;
    do {
      const file_time batch_start = current_file_time();
      send_batch(settings, state);
      now = current_file_time();
      last = now - batch_start;
      longest = std::max<uint64_t>(longest, last);
      total += last;
      ++batches;
    } while (compare_file_time(now, deadline) < 0);
    std::printf("| %d | %u | %.1f | %.1f | %.1f | %.1f |\n", b, state.burst_sent,
                static_cast<double>(now - deadline) / 10.0, static_cast<double>(last) / 10.0,
                static_cast<double>(longest) / 10.0,
                static_cast<double>(total) / static_cast<double>(batches) / 10.0);
  }
  closelog();
  return 0;
}
