#include "burst/fake_client.h"

#include <syslog.h>

#include <cstdarg>

fake_client fake;

void reset_fake(file_time start, int64_t step) {
  fake = fake_client{};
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
  if (fake.sleeps_allowed == 0)
    throw run_stopped{};
  if (fake.sleeps_allowed > 0)
    --fake.sleeps_allowed;
  fake.calls.push_back({call_kind::sleep, "", milliseconds, 0});
}

namespace {

// The loop's one format takes the message number.
void record_syslog(int priority, const char* format, va_list args) {
  fake.calls.push_back({call_kind::syslog, format, priority, va_arg(args, int)});
}

}  // namespace

extern "C" {

void openlog(const char* ident, int option, int facility) {
  fake.calls.push_back({call_kind::openlog, ident, option, facility});
}

void syslog(int priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  record_syslog(priority, format, args);
  va_end(args);
}

// Where the build fortifies glibc's calls (_FORTIFY_SOURCE), syslog() is
// compiled as a call of this checked variant instead.
void __syslog_chk(int priority, int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  record_syslog(priority, format, args);
  va_end(args);
}

void closelog(void) {
  fake.calls.push_back({call_kind::closelog, "", 0, 0});
}
}
