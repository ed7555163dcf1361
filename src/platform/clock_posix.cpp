#include <sched.h>
#include <time.h>

#include <cerrno>

#include "platform/clock.h"

namespace {

// Seconds from 1601-01-01 to the Unix epoch.
constexpr uint64_t epoch_offset_seconds = 11644473600u;

}  // namespace

file_time current_file_time() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // A time before 1601 cannot be read from a real clock; the casts are safe.
  return (static_cast<uint64_t>(now.tv_sec) + epoch_offset_seconds) *
             static_cast<uint64_t>(ticks_per_second) +
         static_cast<uint64_t>(now.tv_nsec) / 100u;
}

int compare_file_time(file_time a, file_time b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

void sleep_milliseconds(uint32_t milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec remaining{static_cast<time_t>(milliseconds / 1000u),
                     static_cast<long>(milliseconds % 1000u) * 1000000L};
  // A signal that is caught elsewhere must not cut the pause short.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}
