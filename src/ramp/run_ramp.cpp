#include "ramp/run_ramp.h"

#include <syslog.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "check/report/json.h"
#include "platform/pacing.h"
#include "platform/processes.h"
#include "ramp/pace.h"

namespace {

// How long before a step's start the daemons are read: reading a process's
// files takes some tens of microseconds.
constexpr int64_t daemon_reading_lead_ns = 5000000;

// Writes text and flushes it; false, with errno set, when either failed. A
// failure is cleared from the stream so that the next line gets its chance.
bool write_line(const std::string& text) {
  errno = 0;
  if (std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0)
    return true;
  const int error = errno != 0 ? errno : EIO;
  std::clearerr(stdout);
  errno = error;
  return false;
}

void note(bool written, int& first_error) {
  if (!written && first_error == 0)
    first_error = errno != 0 ? errno : EIO;
}

std::vector<process_sample> sample_all(const std::vector<watched_process>& processes) {
  std::vector<process_sample> samples;
  for (const watched_process& process : processes)
    samples.push_back(sample_process(process, monotonic_ns()));
  return samples;
}

std::string fixed(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

void append_cost(std::string& out, const daemon_cost& cost) {
  if (cost.pid != 0) {
    out += "{\"pid\":" + std::to_string(cost.pid) + ",\"name\":";
    append_json_string(out, cost.name.c_str());
    out += ',';
  } else {
    out += '{';
  }
  if (cost.gone) {
    out += "\"cpu_percent\":null,\"cpu_us_per_message\":null,\"rss_bytes\":null,\"gone\":true}";
    return;
  }
  out += "\"cpu_percent\":" + fixed(cost.cpu_percent) + ",\"cpu_us_per_message\":" +
         (cost.has_per_message ? fixed(cost.cpu_us_per_message) : std::string("null")) +
         ",\"rss_bytes\":" + std::to_string(cost.rss_bytes) + ",\"gone\":false}";
}

// The knee of the steps judged, and without -j its line.
void end_judged_run(const ramp_settings& settings, const latency_bound& bound,
                    ramp_outcome& outcome) {
  std::vector<step_verdict> verdicts;
  for (const step_record& record : outcome.steps) {
    if (record.judged)
      verdicts.push_back(record.verdict);
  }
  outcome.judged = true;
  outcome.knee = find_knee(verdicts, settings.rates.size());
  if (!settings.json) {
    note(write_line(format_knee_line(verdicts, outcome.knee, settings.rates, bound)),
         outcome.write_error);
  }
}

}  // namespace

std::string format_ramp_status(uint32_t step, size_t steps, millirate rate, uint32_t sent,
                               uint32_t messages, int64_t elapsed_ns) {
  // Whole messages a second.
  const int64_t sent_rate =
      elapsed_ns > 0 ? static_cast<int64_t>(
                           static_cast<double>(sent) * 1e9 / static_cast<double>(elapsed_ns) + 0.5)
                     : 0;
  return "step " + std::to_string(step) + " of " + std::to_string(steps) + ": " +
         format_rate(rate) + "/s offered, " + std::to_string(sent_rate) + "/s sent, " +
         std::to_string(sent) + " of " + std::to_string(messages) + " sent";
}

namespace {

// The record of step number step, planned as plan and sent as sent, that
// started at start_us on the wall clock; the daemons' costs are the
// caller's to add.
step_record record_of_step(const step_plan& plan, const step_outcome& sent, uint32_t step,
                           int64_t start_us) {
  step_record record;
  record.start_ns = plan.start_ns;
  record.end_ns = sent.end_ns;
  ramp_step_line& line = record.line;
  line.step = step;
  line.rate = plan.rate;
  line.start_us = start_us;
  line.sent = sent.sent;
  line.first = sent.sent != 0 ? plan.first_number : 0;
  line.last = sent.sent != 0 ? plan.first_number + sent.sent - 1u : 0;
  line.behind_us = sent.behind_ns / 1000;
  line.blocked_us = sent.blocked_ns / 1000;
  line.cut = sent.cut;
  return record;
}

}  // namespace

ramp_outcome run_ramp(const ramp_settings& settings, const std::vector<watched_process>& processes,
                      const step_hook& hook, const status_drawer& status) {
  ramp_outcome outcome;
  const latency_bound bound{settings.has_max_p99, settings.max_p99_us};
  prepare_pacing();
  openlog(settings.tag.c_str(), 0, 0);
  const int64_t step_ns = settings.step_us * 1000;
  const int64_t pause_ns = settings.pause_ms * 1000000;
  // The one reading of the wall clock, beside the monotonic clock: every
  // step's start is told from it, so that a wall clock set during the run
  // moves neither the schedule nor the starts printed.
  const int64_t run_ns = monotonic_ns();
  const int64_t run_wall_us = wall_clock_us();
  int64_t start_ns = run_ns;
  if (settings.has_start_at)
    start_ns += (settings.start_at_us - run_wall_us) * 1000;
  uint32_t number = 1;
  for (size_t i = 0; i < settings.rates.size(); ++i) {
    step_plan plan;
    plan.rate = settings.rates[i];
    plan.messages = static_cast<uint32_t>(step_messages(plan.rate, settings.step_us));
    plan.first_number = number;
    plan.pri = settings.pri;
    plan.start_ns = start_ns;
    if (status) {
      plan.progress = [&status, &plan, i, &settings](uint32_t sent, int64_t now_ns) {
        status(format_ramp_status(static_cast<uint32_t>(i + 1), settings.rates.size(), plan.rate,
                                  sent, plan.messages, now_ns - plan.start_ns));
      };
    }
    // Read just before the step starts, so that reading costs the step
    // nothing and the pause's work (a daemon draining the step before)
    // counts for no step.
    bool waited = true;
    if (!processes.empty())
      waited = wait_until(start_ns - daemon_reading_lead_ns);
    const std::vector<process_sample> before = sample_all(processes);
    step_outcome sent;
    if (waited && wait_until(start_ns)) {
      sent = send_step(plan);
    } else {
      sent.cut = true;
      sent.end_ns = monotonic_ns();
    }
    const std::vector<process_sample> after = sample_all(processes);

    step_record record = record_of_step(plan, sent, static_cast<uint32_t>(i + 1),
                                        run_wall_us + (start_ns - run_ns) / 1000);
    record.watched = !processes.empty();
    for (size_t p = 0; p < processes.size(); ++p) {
      record.daemons.push_back(
          cost_between(processes[p], before[p], after[p], sent.sent, cpu_ticks_per_second()));
    }
    record.daemon = total_cost(record.daemons);
    number += sent.sent;

    if (status)
      status("");
    note(write_line(format_ramp_step_line(record.line)), outcome.write_error);
    const bool go_on = !hook || hook(record);
    if (record.judged) {
      note(write_line(settings.json
                          ? format_verdict_json(record.verdict)
                          : format_verdict_line(record.verdict, bound,
                                                record.watched ? &record.daemon : nullptr)),
           outcome.write_error);
    }
    outcome.steps.push_back(record);
    if (sent.cut || (!go_on && stop_signal() != 0)) {
      outcome.stop_signal = stop_signal();
      break;
    }
    if (!go_on || i + 1 == settings.rates.size())
      break;
    note(write_line(format_ramp_pause_line(settings.pause_ms, static_cast<uint32_t>(i + 2))),
         outcome.write_error);
    start_ns = std::max(start_ns + step_ns + pause_ns, sent.end_ns + pause_ns);
    // A verdict that took longer than the pause holds the next step back.
    if (hook)
      start_ns = std::max(start_ns, monotonic_ns());
  }
  closelog();
  if (settings.has_log)
    end_judged_run(settings, bound, outcome);
  if (settings.json) {
    note(write_line(format_ramp_json(outcome.steps, outcome.judged ? &outcome.knee : nullptr)),
         outcome.write_error);
  }
  return outcome;
}

int ramp_status(const ramp_outcome& outcome) {
  if (outcome.write_error != 0)
    return ramp_error;
  if (outcome.stop_signal != 0)
    return 128 + outcome.stop_signal;
  if (outcome.judged && !outcome.knee.all_held)
    return ramp_failed;
  return ramp_ok;
}

std::string format_ramp_json(const std::vector<step_record>& steps, const ramp_knee* knee) {
  std::string out = "{\"steps\":[";
  for (size_t i = 0; i < steps.size(); ++i) {
    const step_record& record = steps[i];
    const ramp_step_line& line = record.line;
    if (i != 0)
      out += ',';
    out += "{\"step\":" + std::to_string(line.step) + ",\"rate\":" + format_rate(line.rate) +
           ",\"start\":" + format_seconds(line.start_us, 6);
    if (line.sent != 0) {
      out += ",\"first\":" + std::to_string(static_cast<int32_t>(line.first)) +
             ",\"last\":" + std::to_string(static_cast<int32_t>(line.last));
    } else {
      out += ",\"first\":null,\"last\":null";
    }
    out += ",\"sent\":" + std::to_string(line.sent) +
           ",\"behind_max\":" + format_seconds(line.behind_us, 6) +
           ",\"blocked\":" + format_seconds(line.blocked_us, 6) +
           ",\"cut\":" + (line.cut ? "true" : "false");
    out +=
        record.judged
            ? format_verdict_keys(record.verdict)
            : ",\"received\":null,\"missing\":null,\"accounted_by_notices\":null,\"latency\":null";
    if (record.watched) {
      out += ",\"daemon\":";
      append_cost(out, record.daemon);
      out += ",\"daemons\":[";
      for (size_t p = 0; p < record.daemons.size(); ++p) {
        if (p != 0)
          out += ',';
        append_cost(out, record.daemons[p]);
      }
      out += ']';
    }
    out += '}';
  }
  std::vector<const step_verdict*> verdicts;
  for (const step_record& record : steps) {
    if (record.judged)
      verdicts.push_back(&record.verdict);
  }
  const bool has_capacity = knee != nullptr && knee->any_held && knee->capacity < verdicts.size();
  const bool has_failed = knee != nullptr && knee->failed && knee->failed_at < verdicts.size();
  out += "],\"capacity\":";
  out += has_capacity ? format_rate(verdicts[knee->capacity]->rate) : std::string("null");
  out += ",\"failed_at\":";
  out += has_failed ? format_rate(verdicts[knee->failed_at]->rate) : std::string("null");
  out += "}\n";
  return out;
}
