// The client's own speed, the ceiling for syslog-burst: openlog once, then
// syslog(pri, "test message %d", n) back to back, with one clock read per 100
// messages and nothing else. Prints a report line in the tool's form, so that
// the checker can compare what arrived.
//
// usage: reference_loop seconds [pri [ident]]   (a timed burst, as -b)
//        reference_loop -c count [pri [ident]]  (exactly count messages)
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

double now_seconds() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: reference_loop seconds|-c count [pri [ident]]\n", stderr);
    return 2;
  }
  const bool counted = std::strcmp(argv[1], "-c") == 0;
  const int first_optional = counted ? 3 : 2;
  if (counted && argc < 3) return 2;
  const long amount = std::atol(argv[counted ? 2 : 1]);
  const int pri = argc > first_optional ? std::atoi(argv[first_optional]) : 5;
  const char* ident = argc > first_optional + 1 ? argv[first_optional + 1] : "test";
  openlog(ident, 0, 0);
  int n = 1;
  if (counted) {
    for (long i = 0; i < amount; ++i) syslog(pri, "test message %d", n++);
  } else {
    const double deadline = now_seconds() + static_cast<double>(amount);
    do {
      for (int i = 0; i < 100; ++i) syslog(pri, "test message %d", n++);
    } while (now_seconds() < deadline);
  }
  closelog();
  std::printf("%d messages sent in burst, total %d messages sent\n", n - 1, n - 1);
  return 0;
}
