#include "fake_client.h"

#include <syslog.h>

#include <cstdarg>

fake_client fake;

void reset_fake(file_time start, int64_t step) {
  fake = fake_client{};
  // Reading n, counted from 0, returns start + n * step. The sum is unsigned, so a negative step
  // moves the clock back.
  fake.clock = [start, step](int reading) { return start + static_cast<uint64_t>(step * reading); };
}

std::vector<int32_t> sent_numbers() {
  std::vector<int32_t> numbers;
  for (const recorded_call& call : fake.calls) {
    if (call.kind == call_kind::syslog)
      numbers.push_back(call.extra);
  }
  return numbers;
}

// A batch is closed only by the next clock reading, and a call that is neither a reading nor a
// message drops the open one. Clock, 3 messages, clock, 2 messages, sleep, clock gives {3}.
std::vector<int> batch_lengths() {
  std::vector<int> lengths;
  bool counting = false;
  int length = 0;
  for (const recorded_call& call : fake.calls) {
    if (call.kind == call_kind::clock) {
      if (counting)
        lengths.push_back(length);
      counting = true;
      length = 0;
    } else if (call.kind == call_kind::syslog) {
      ++length;
    } else {
      counting = false;
    }
  }
  return lengths;
}

file_time current_file_time() {
  fake.calls.push_back({call_kind::clock, "", 0, 0});
  return fake.clock(fake.readings++);
}

int compare_file_time(file_time a, file_time b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

void sleep_milliseconds(uint32_t milliseconds) {
  // Checked before the call is recorded, so the pause that throws does not appear in fake.calls.
  if (fake.sleeps_allowed == 0)
    throw run_stopped{};
  if (fake.sleeps_allowed > 0)
    --fake.sleeps_allowed;
  fake.calls.push_back({call_kind::sleep, "", milliseconds, 0});
}

extern "C" {

void openlog(const char* ident, int option, int facility) {
  fake.calls.push_back({call_kind::openlog, ident, option, facility});
}

void syslog(int priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int number = va_arg(args, int);
  va_end(args);
  fake.calls.push_back({call_kind::syslog, format, priority, number});
}

void closelog(void) {
  fake.calls.push_back({call_kind::closelog, "", 0, 0});
}
}
