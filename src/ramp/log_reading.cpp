#include "ramp/log_reading.h"

#include <syslog.h>

#include <algorithm>
#include <chrono>

#include "check/count/notice_book.h"
#include "check/report/steps.h"
#include "platform/pacing.h"

namespace {

// A second after a step's end, and every second after that while its
// verdict has not come: a window of a rate limit is a second at the least
// (rsyslog's whole seconds), so that one message of these comes after it.
constexpr int64_t nudge_after_ns = 1000000000;
constexpr int64_t nudge_every_ns = 1000000000;
// How long a wait for a verdict sleeps at most before it looks at the stop
// request and the clock again.
constexpr int64_t longest_wait_ns = 100000000;

// The name the follower gives the ramp's own lines, for what is wrong with them.
constexpr char report_name[] = "the ramp's step lines";

latency_gap gap_of(const step_latency* s, uint64_t received) {
  if (received == 0 || s == nullptr)
    return latency_gap::none_received;
  if (s->histogram.count > 0)
    return latency_gap::none;
  if (s->negative > 0)
    return latency_gap::all_negative;
  return s->whole_seconds > 0 ? latency_gap::whole_seconds : latency_gap::untimed;
}

// The percentiles of s into v, as the checker's steps give them.
void fill_latency(step_verdict& v, const step_latency* s) {
  v.gap = gap_of(s, v.received);
  if (v.gap != latency_gap::none)
    return;
  int64_t* const at[] = {&v.p50_us, &v.p90_us, &v.p99_us, &v.p999_us};
  size_t k = 0;
  for (const latency_quantile* q = latency_quantiles; q->text != nullptr && k < 4; ++q, ++k)
    *at[k] = static_cast<int64_t>(step_percentile(*s, q->per_100k));
  v.max_us = static_cast<int64_t>(s->histogram.max);
  v.measured = s->histogram.count;
}

// Skips what a file of the log holds already: the run's reading begins
// where the file ends now. False when it cannot be read.
bool skip_to_end(followed_file* log) {
  std::vector<char> chunk(size_t{1} << 16);
  for (;;) {
    const follow_read_result got = follow_read(log, chunk.data(), chunk.size());
    if (got.failed)
      return false;
    if (got.bytes == 0)
      return true;
  }
}

void follow_on_thread(log_reading& r) {
  follow_options options;
  options.settle_ms = r.settings.settle_ms;
  options.catch_signals = false;
  options.ended = [&r] { return r.end.load() || stop_signal() != 0; };
  follow_output output;
  // The follower's burst lines are the checker's: the ramp prints its own.
  output.print = [](const std::string&) { return true; };
  output.note = [](const std::string&) {};
  output.settled = [&r](const check_run& run, size_t, size_t b, const burst_tally& counts) {
    const step_verdict v = verdict_of(run, b, counts, r.settings);
    const std::lock_guard<std::mutex> lock(r.mutex);
    if (r.verdicts.size() == b)
      r.verdicts.push_back(v);
    r.changed.notify_all();
  };
  const std::string error = follow_logs(r.run, r.inputs, options, output);
  const std::lock_guard<std::mutex> lock(r.mutex);
  r.error = error;
  r.finished = true;
  r.changed.notify_all();
}

// Opens name to be followed from where it ends now (a stream from what it
// gives first); nullptr, with the reason in error, when it is not there or
// cannot be read.
followed_file* open_from_end(const std::string& name, const char* option, std::string& error) {
  followed_file* f = follow_open(name.c_str(), error);
  if (f == nullptr)
    return nullptr;
  if (follow_missing(f)) {
    error = "cannot open " + name + ": no such file (" + option + " reads a file that is there)";
  } else if (!follow_is_stream(f) && !skip_to_end(f)) {
    error = "cannot read " + name;
  } else {
    return f;
  }
  follow_close(f);
  return nullptr;
}

}  // namespace

std::string nudge_text(uint32_t step) {
  return "syslog-burst-ramp: step " + std::to_string(step) + " sent";
}

step_verdict verdict_of(const check_run& run, size_t b, const burst_tally& counts,
                        const ramp_settings& settings) {
  const sender_check& s = *run.senders.front();
  const check_tally& t = s.tally;
  step_verdict v;
  v.step = static_cast<uint32_t>(b + 1);
  v.rate = b < s.plan.bursts.size() ? s.plan.bursts[b].rate : 0;
  v.sent = counts.expected;
  v.received = counts.received;
  v.missing = counts.missing;
  // The notices as the end of the reading would settle them, now: every
  // step before this one lost nothing, so that what they give is this
  // step's (and its messages of its own, dropped in the window).
  const notice_totals n = settle_notices(t.notices);
  v.by_notices = v.missing > 0 ? std::min(v.missing, n.run_dropped) : 0;
  uint64_t rest = v.missing - v.by_notices;
  v.has_statistics = settings.has_daemon_drops;
  if (v.has_statistics) {
    v.by_statistics = std::min(rest, settings.daemon_drops);
    rest -= v.by_statistics;
  }
  v.has_kernel = settings.has_kernel_drops;
  if (v.has_kernel) {
    v.by_kernel = std::min(rest, settings.kernel_drops);
    rest -= v.by_kernel;
  }
  const bool unsettled = n.full_notices > 0 || n.hostless_notices > 0 || n.ambiguous_notices > 0 ||
                         t.notices.counters_left_out > 0;
  v.accounted_known = rest == 0 || !unsettled;
  v.count_never_came = rest > 0 && n.open_windows > 0;
  fill_latency(v, t.latency.active && b < t.latency.steps.size() ? &t.latency.steps[b] : nullptr);
  v.judgement = judge_step(v, latency_bound{settings.has_max_p99, settings.max_p99_us});
  return v;
}

bool start_log_reading(log_reading& r, const ramp_settings& settings, std::string& error) {
  r.settings = settings;
  r.log = open_from_end(settings.log, "--log", error);
  if (r.log == nullptr)
    return false;
  for (const std::string& name : settings.notices_from) {
    followed_file* f = open_from_end(name, "--notices-from", error);
    if (f == nullptr)
      return false;
    r.notices.push_back(f);
    r.inputs.notices.push_back(f);
    r.inputs.notice_names.push_back(name);
  }
  r.report = follow_open_pipe(r.writer, error);
  if (r.report == nullptr)
    return false;
  r.inputs.reports = {r.report};
  r.inputs.report_names = {report_name};
  r.inputs.logs = {r.log};
  r.inputs.log_names = {settings.log};
  check_settings check;
  check.tag = r.settings.tag.c_str();
  check.report = report_name;
  check.loss.notices_of = settings.notices_of;
  check.loss.kernel_drops = settings.kernel_drops;
  check.loss.has_kernel_drops = settings.has_kernel_drops;
  check.loss.daemon_drops = settings.daemon_drops;
  check.loss.has_daemon_drops = settings.has_daemon_drops;
  check.follow = true;
  check.settle_ms = settings.settle_ms;
  // A picture wants the latencies second by second, which the checker
  // keeps only when it is to draw one.
  check.plot = r.settings.has_plot ? r.settings.plot.c_str() : nullptr;
  std::vector<burst_plan> plans;
  plans.push_back(make_plan(0));
  start_check(r.run, check, std::move(plans));
  r.thread = std::thread(follow_on_thread, std::ref(r));
  return true;
}

bool judge_step_from_log(log_reading& r, step_record& record) {
  if (record.line.cut)
    return false;
  if (!pipe_write(r.writer, format_ramp_step_line(record.line))) {
    const std::lock_guard<std::mutex> lock(r.mutex);
    if (r.error.empty())
      r.error = "cannot hand the step lines to the log's reader";
    return false;
  }
  const size_t want = record.line.step;
  int64_t nudge_at = record.end_ns + nudge_after_ns;
  std::unique_lock<std::mutex> lock(r.mutex);
  for (;;) {
    if (r.verdicts.size() >= want) {
      record.verdict = r.verdicts[want - 1];
      record.judged = true;
      return record.verdict.judgement == step_judgement::held;
    }
    if (r.finished || stop_signal() != 0)
      return false;
    const int64_t now = monotonic_ns();
    if (now >= nudge_at) {
      lock.unlock();
      syslog(r.settings.pri, "%s", nudge_text(record.line.step).c_str());
      lock.lock();
      nudge_at += nudge_every_ns;
      continue;
    }
    r.changed.wait_for(lock, std::chrono::nanoseconds(std::min(nudge_at - now, longest_wait_ns)));
  }
}

std::string end_log_reading(log_reading& r) {
  r.end = true;
  pipe_close(r.writer);
  r.writer = nullptr;
  if (r.thread.joinable())
    r.thread.join();
  follow_close(r.report);
  follow_close(r.log);
  for (followed_file* f : r.notices)
    follow_close(f);
  r.notices.clear();
  r.report = r.log = nullptr;
  return r.error;
}
