// The client's own speed, the ceiling for syslog-burst: openlog once, then
// syslog(pri, "test message %d", n) back to back, with one clock read per 100
// messages and nothing else. Prints a report line in the tool's form, so that
// the checker can compare what arrived.
//
// usage: reference_loop seconds [pri [ident]]   (a timed burst, as -b)
//        reference_loop -c count [pri [ident]]  (exactly count messages)
// It reads the clock through the same platform layer as the tool, so that on
// Windows it runs against the same client library and clock.
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: reference_loop seconds|-c count [pri [ident]]\n", stderr);
    return 2;
  }
  const bool counted = std::strcmp(argv[1], "-c") == 0;
  const int first_optional = counted ? 3 : 2;
  if (counted && argc < 3)
    return 2;
  const long amount = std::atol(argv[counted ? 2 : 1]);
  const int pri = argc > first_optional ? std::atoi(argv[first_optional]) : 5;
  const char* ident = argc > first_optional + 1 ? argv[first_optional + 1] : "test";
  openlog(ident, 0, 0);
  int n = 1;
  if (counted) {
    for (long i = 0; i < amount; ++i)
      syslog(pri, "test message %d", n++);
  } else {
    const file_time deadline =
        current_file_time() + static_cast<uint64_t>(amount) * ticks_per_second;
    do {
      for (int i = 0; i < 100; ++i)
        syslog(pri, "test message %d", n++);
    } while (current_file_time() < deadline);
  }
  closelog();
  std::printf("%d messages sent in burst, total %d messages sent\n", n - 1, n - 1);
  return 0;
}
