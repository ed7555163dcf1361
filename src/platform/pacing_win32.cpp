#include <windows.h>

#include <atomic>

#include "platform/pacing.h"

namespace {

std::atomic<int> requested_stop{0};

// Ctrl-C reads as INT, the others as TERM.
BOOL WINAPI note_stop(DWORD event) {
  int expected = 0;
  requested_stop.compare_exchange_strong(expected, event == CTRL_C_EVENT ? 2 : 15);
  return TRUE;
}

int64_t counter_frequency() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

// 100-nanosecond ticks from 1601 to 1970.
constexpr uint64_t epoch_offset_ticks = 116444736000000000u;

}  // namespace

int64_t monotonic_ns() {
  static const int64_t frequency = counter_frequency();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // In two parts, so that the product does not pass 2^63 after a few days.
  const int64_t seconds = now.QuadPart / frequency;
  const int64_t rest = now.QuadPart % frequency;
  return seconds * 1000000000 + rest * 1000000000 / frequency;
}

int64_t wall_clock_us() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<int64_t>((ticks - epoch_offset_ticks) / 10u);
}

void sleep_until_ns(int64_t deadline) {
  // Sleep() wakes up to a timer tick late: sleep until about 2 ms before
  // the deadline, then yield until it.
  for (;;) {
    if (requested_stop.load() != 0)
      return;
    const int64_t left = deadline - monotonic_ns();
    if (left <= 0)
      return;
    if (left > 2000000)
      Sleep(static_cast<DWORD>(
          (left - 2000000) / 1000000 + 1 > 100 ? 100 : (left - 2000000) / 1000000 + 1));
    else
      SwitchToThread();
  }
}

void prepare_pacing() {
  SetConsoleCtrlHandler(note_stop, TRUE);
}

int stop_signal() {
  return requested_stop.load();
}
