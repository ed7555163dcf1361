#include "ramp/pace.h"

#include <syslog.h>

#include "platform/pacing.h"
#include "wire/wire.h"

bool wait_until(int64_t deadline) {
  for (;;) {
    if (stop_signal() != 0)
      return false;
    if (monotonic_ns() >= deadline)
      return true;
    sleep_until_ns(deadline);
  }
}

step_outcome send_step(const step_plan& plan) {
  step_outcome outcome;
  const int32_t pri = plan.pri;
  uint32_t number = plan.first_number;
  int64_t now = monotonic_ns();
  int64_t next_progress = plan.progress ? now : INT64_MAX;
  for (uint32_t k = 0; k < plan.messages; ++k) {
    const int64_t intended = plan.start_ns + send_offset_ns(k, plan.rate);
    while (now < intended && stop_signal() == 0) {
      sleep_until_ns(intended);
      now = monotonic_ns();
    }
    if (stop_signal() != 0) {
      outcome.cut = true;
      break;
    }
    if (now - intended > outcome.behind_ns)
      outcome.behind_ns = now - intended;
    syslog(pri, message_format, static_cast<int>(static_cast<int32_t>(number)));
    const int64_t after = monotonic_ns();
    if (after - now >= blocked_call_ns)
      outcome.blocked_ns += after - now;
    now = after;
    ++number;
    ++outcome.sent;
    if (now >= next_progress) {
      plan.progress(outcome.sent, now);
      next_progress = now + plan.progress_every_ns;
    }
  }
  outcome.end_ns = now;
  return outcome;
}
