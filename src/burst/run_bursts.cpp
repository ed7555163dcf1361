#include "burst/run_bursts.h"

#include <syslog.h>

#include <cerrno>
#include <cstdio>

#include "platform/clock.h"
#include "wire/wire.h"

// message_number is left as it is, so when the deadline cuts a run of copies short, the next burst
// begins with the same number and a fresh run.
void start_burst(burst_state& state) {
  state.burst_sent = 0;
  state.repeat_target = 0;
  state.repeat_done = 0;
}

void send_batch(const run_settings& settings, burst_state& state) {
  // Counters are copied to locals so that they can stay in registers across
  // the opaque client call.
  const int32_t pri = settings.pri;
  const int32_t max_identical = settings.max_identical;
  uint32_t number = state.message_number;
  int32_t repeat_target = state.repeat_target;
  int32_t repeat_done = state.repeat_done;
  for (int i = 0; i < batch_size; ++i) {
    syslog(pri, message_format, static_cast<int>(static_cast<int32_t>(number)));
    // With a target of 2 a number goes out three times: at done 0 and 1 the count goes up, and at
    // done 2 the next number's turn comes.
    if (repeat_done < repeat_target) {
      ++repeat_done;
    } else {
      ++number;
      repeat_done = 0;
      repeat_target = next_repeat_target(repeat_target, max_identical);
    }
  }
  state.message_number = number;
  state.repeat_target = repeat_target;
  state.repeat_done = repeat_done;
  state.burst_sent += batch_size;
  state.total_sent += batch_size;
}

namespace {

// Flushes stdout after a line. A failure is cleared from the stream so that
// the next line gets its own chance, and recorded in first_error.
bool flush_line(bool printed) {
  if (printed && std::fflush(stdout) == 0)
    return true;
  // Saved before clearerr, which may change errno. The callers zero errno first, so 0 here means
  // that the failure gave no reason.
  const int error = errno != 0 ? errno : EIO;
  std::clearerr(stdout);
  errno = error;
  return false;
}

void note_failure(bool written, int& first_error) {
  if (!written && first_error == 0)
    first_error = errno != 0 ? errno : EIO;
}

}  // namespace

bool write_burst_report(const burst_state& state) {
  errno = 0;
  return flush_line(std::printf(report_line_format,
                                static_cast<int>(static_cast<int32_t>(state.burst_sent)),
                                static_cast<int>(static_cast<int32_t>(state.total_sent))) >= 0);
}

int run_all_bursts(run_settings& settings) {
  int first_error = 0;
  openlog(settings.tag != nullptr ? settings.tag : "test", 0, 0);
  burst_state state;
  for (;;) {
    start_burst(state);
    // Modulo 2^64: a negative burst_time puts the deadline in the past.
    const file_time deadline =
        current_file_time() +
        static_cast<uint64_t>(static_cast<int64_t>(settings.burst_time) * ticks_per_second);
    do {
      send_batch(settings, state);
    } while (compare_file_time(current_file_time(), deadline) < 0);
    note_failure(write_burst_report(state), first_error);

    // Unsigned, so that INT32_MIN wraps instead of overflowing. A countdown at 1 ends after this
    // burst; one at 0 becomes -1 and goes on.
    settings.iterations = static_cast<int32_t>(static_cast<uint32_t>(settings.iterations) - 1u);
    if (settings.iterations == 0) {
      break;
    }
    errno = 0;
    note_failure(flush_line(std::printf(pause_line_format, static_cast<int>(settings.iterations),
                                        static_cast<int>(settings.sleep_time)) >= 0),
                 first_error);
    sleep_milliseconds(static_cast<uint32_t>(settings.sleep_time) * 1000u);
  }
  closelog();
  return first_error;
}
