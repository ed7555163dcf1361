#include "fake_pacing.h"

#include <syslog.h>

#include <cstdarg>

#include "platform/pacing.h"

fake_pacer pacer;

int64_t monotonic_ns() {
  ++pacer.clock_readings;
  return pacer.now_ns;
}

int64_t wall_clock_us() {
  return pacer.wall_at_zero_us + pacer.now_ns / 1000;
}

void sleep_until_ns(int64_t deadline) {
  if (pacer.stop != 0)
    return;
  if (deadline > pacer.now_ns)
    pacer.now_ns = deadline;
  pacer.now_ns += pacer.oversleep(pacer.sleeps++);
}

void prepare_pacing() {}

int stop_signal() {
  return pacer.stop;
}

namespace {

void record(int priority, va_list args) {
  pacer.calls.push_back({pacer.now_ns, priority, va_arg(args, int)});
  pacer.now_ns += pacer.call_cost(pacer.calls.size() - 1);
  if (pacer.stop_after_calls >= 0 &&
      static_cast<int64_t>(pacer.calls.size()) >= pacer.stop_after_calls) {
    pacer.stop = pacer.stop_with;
  }
}

}  // namespace

extern "C" {

void openlog(const char* ident, int, int) {
  pacer.ident = ident;
  pacer.open = true;
}

void syslog(int priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  record(priority, args);
  va_end(args);
}

// Where the build fortifies glibc's calls, syslog() is compiled as this.
void __syslog_chk(int priority, int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  record(priority, args);
  va_end(args);
}

void closelog(void) {
  pacer.open = false;
}
}
