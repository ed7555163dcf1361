#include <signal.h>
#include <sys/prctl.h>
#include <time.h>

#include <csignal>

#include "platform/pacing.h"

namespace {

volatile std::sig_atomic_t requested_stop = 0;

void note_stop(int signal) {
  if (requested_stop == 0)
    requested_stop = signal;
}

}  // namespace

int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t wall_clock_us() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void sleep_until_ns(int64_t deadline) {
  const timespec until{static_cast<time_t>(deadline / 1000000000),
                       static_cast<long>(deadline % 1000000000)};
  // Return on EINTR, so the caller sees the stop request.
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

void prepare_pacing() {
  // A syslog() call blocked in send() is restarted, so the message it was
  // sending is not lost while counted as sent. A sleep is cut short all
  // the same, because clock_nanosleep is never restarted. A second signal
  // of the same kind ends the process, for a client that stays blocked.
  struct sigaction action {};
  action.sa_handler = note_stop;
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // The default timer slack of 50 µs would make every sleep of a fast step
  // wake that much late. One nanosecond is the finest the kernel takes.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

int stop_signal() {
  return requested_stop;
}
