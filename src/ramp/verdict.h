// The ramp's judgement of its steps, once it reads the log as it goes
// (--log): what each step lost and how late its messages came, whether it
// held, and where the run's knee is.
//
// A step holds when it lost nothing and, under --max-p99, its p99 latency
// is within the bound; the run stops at the first step that does not. A
// verdict is a plain record, filled from the checker's counts of the step
// (ramp/log_reading.h) or by a test; everything here formats it, and
// nothing here reads a log or writes output.
//
// The lines, each one line with its newline (broken here to fit):
//
//   verdict step 1: rate 500/s, sent 1500, received 1500, missing 0
//       (0 accounted for by notices), latency p50 0.061 ms, p90 0.083 ms,
//       p99 0.140 ms, p99.9 0.305 ms, max 0.412 ms, held
//   verdict step 2: rate 4000/s, sent 12000, received 6000, missing 6000
//       (6000 accounted for by notices), latency ..., failed: messages lost
//   knee: capacity 500/s (p99 0.140 ms), failed at 4000/s: missing 6000
//       of 12000 (6000 accounted for by notices)
//
// Each begins "verdict step N: " or "knee: ", which the checker skips in a
// ramp's report (count/ramp_plan.h), as it skips the JSON objects that -j
// prints in their place (each begins "{"). Latencies are the daemon's time
// stamps less the messages' intended times, in milliseconds with three
// decimals, as the checker measures them (count/step_latency.h).
#ifndef SYSLOG_BURST_RAMP_VERDICT_H_
#define SYSLOG_BURST_RAMP_VERDICT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "ramp/daemon_watch.h"
#include "wire/wire.h"

// Why a step's latency is not given.
enum class latency_gap {
  // It is given.
  none,
  // Nothing of the step came.
  none_received,
  // The log's times are whole seconds.
  whole_seconds,
  // Its lines carry no time with a zone that the checker reads.
  untimed,
  // Every latency measured came out negative (a clock or a zone is wrong).
  all_negative,
};

enum class step_judgement {
  held,
  // It lost messages.
  lost,
  // Its p99 latency passed --max-p99.
  slow,
};

struct step_verdict {
  uint32_t step = 0;
  millirate rate = 0;
  uint64_t sent = 0;
  uint64_t received = 0;
  uint64_t missing = 0;
  // Of missing, what the daemon's notices account for; accounted_known
  // false when notices whose sender is unknown may hold more.
  bool accounted_known = true;
  uint64_t by_notices = 0;
  // What the daemon's statistics (--daemon-drops) and the kernel's drops
  // (-k) account for of the rest, when given.
  bool has_statistics = false;
  uint64_t by_statistics = 0;
  bool has_kernel = false;
  uint64_t by_kernel = 0;
  // The daemon said it began to drop (rsyslog's "begin to drop") and had
  // not written that window's count by the verdict: the rest is not
  // accounted for, never claimed.
  bool count_never_came = false;
  // The latency percentiles, in microseconds, when gap is none.
  latency_gap gap = latency_gap::none_received;
  uint64_t measured = 0;
  int64_t p50_us = 0;
  int64_t p90_us = 0;
  int64_t p99_us = 0;
  int64_t p999_us = 0;
  int64_t max_us = 0;
  step_judgement judgement = step_judgement::held;
};

// The bound of --max-p99, in microseconds; has false: none.
struct latency_bound {
  bool has = false;
  int64_t p99_us = 0;
};

// Whether verdict holds under bound: lost when it missed a message, slow
// when its p99 is past the bound (a latency not measured passes no bound,
// and is said so), held otherwise.
step_judgement judge_step(const step_verdict& verdict, const latency_bound& bound);

// Microseconds as milliseconds with three decimals: "0.140", "12.000".
std::string format_ms(int64_t us);

// The verdict line of a step, newline included; with daemon (the watched
// processes' sum, --daemon), their cost before the verdict: "daemon 5.5%
// of a CPU, 55.000 us a message sent, RSS 12.3 MB", or "daemon gone".
std::string format_verdict_line(const step_verdict& verdict, const latency_bound& bound,
                                const daemon_cost* daemon = nullptr);

// The same as one JSON object and a newline: "step", "rate", "sent",
// "received", "missing", "accounted_by_notices" (null when not known),
// "accounted_by_statistics" and "accounted_by_kernel" (null when not
// given), "count_never_came", "latency" ({"p50", "p90", "p99", "p999",
// "max"} in seconds, or null), "latency_measured", "latency_gap" (null,
// or why none is given), "held" and "failed" (null, "loss" or "p99").
std::string format_verdict_json(const step_verdict& verdict);

// The keys of a verdict that the checker's JSON steps have too, each with
// its leading comma: ",\"received\":...,\"missing\":...,
// \"accounted_by_notices\":...,\"latency\":...".
std::string format_verdict_keys(const step_verdict& verdict);

// Where the run's knee is, from the verdicts of the steps judged, in order,
// out of requested steps.
struct ramp_knee {
  // The highest rate that held (capacity), by its verdict's index.
  bool any_held = false;
  size_t capacity = 0;
  // The first step that did not hold, by its index.
  bool failed = false;
  size_t failed_at = 0;
  // Every requested step was judged, and held.
  bool all_held = false;
};
ramp_knee find_knee(const std::vector<step_verdict>& verdicts, size_t requested);

// The knee line, newline included: "knee: every rate held, up to R/s (p99
// A ms)", "knee: capacity R/s (p99 A ms), failed at F/s: missing M of S
// (...)" or "... failed at F/s: p99 A ms, over the bound of B ms", with
// "capacity none" when no rate held, and "..., stopped before F/s was
// judged" for a run cut short (a stop, or a log that could not be read).
std::string format_knee_line(const std::vector<step_verdict>& verdicts, const ramp_knee& knee,
                             const std::vector<millirate>& rates, const latency_bound& bound);

#endif  // SYSLOG_BURST_RAMP_VERDICT_H_
