#include "ramp/ramp_picture.h"

#include <csignal>
#include <cstdint>
#include <string>

namespace {

std::string signal_name(int signal) {
  if (signal == SIGINT)
    return "INT";
  if (signal == SIGTERM)
    return "TERM";
  return "signal " + std::to_string(signal);
}

// The daemon's CPU over a step as the picture takes it: -1 when no daemon
// was watched or one of those watched went away.
double cpu_of(const step_record& record) {
  if (!record.watched || record.daemon.gone)
    return -1;
  return record.daemon.cpu_percent;
}

}  // namespace

ramp_plot_figures ramp_picture_figures(const ramp_plot_figures& checked,
                                       const ramp_outcome& outcome) {
  ramp_plot_figures f = checked;
  f.program = "syslog-burst-ramp";
  // The steps judged come first and in order: the run stops at the first
  // step that is not.
  size_t judged = 0;
  while (judged < outcome.steps.size() && judged < checked.steps.size() &&
         outcome.steps[judged].judged)
    ++judged;
  f.steps.resize(judged);
  bool watched = false;
  for (size_t i = 0; i < judged; ++i) {
    f.steps[i].cpu = cpu_of(outcome.steps[i]);
    watched = watched || outcome.steps[i].watched;
  }
  if (watched)
    f.cpu_note = "The daemon's CPU per step: not known (the processes watched went away).";
  // The totals of the checker's subtitle count the steps left out too.
  if (judged < checked.steps.size()) {
    uint64_t sent = 0;
    uint64_t received = 0;
    uint64_t missing = 0;
    for (const ramp_plot_step& s : f.steps) {
      sent += s.sent;
      received += s.received;
      missing += s.missing;
    }
    f.subtitle = "of the steps drawn, received " + std::to_string(received) + " of " +
                 std::to_string(sent) + " sent, missing " + std::to_string(missing) +
                 "; latency: its time in the log less when it was meant to go out";
  }
  f.knee = outcome.judged && outcome.knee.failed && outcome.knee.failed_at < judged
               ? static_cast<int64_t>(outcome.knee.failed_at)
               : -1;
  // The latencies of a step not drawn are left out with it.
  f.bands.clear();
  if (judged > 0) {
    const ramp_plot_step& last = f.steps.back();
    const double end = last.start + last.length;
    for (const ramp_plot_band& b : checked.bands) {
      if (b.start < end)
        f.bands.push_back(b);
    }
  }
  if (f.bands.empty() && f.latency_note.empty())
    f.latency_note = "No step was judged: no latency to draw.";
  if (outcome.stop_signal != 0) {
    std::string note = "the run was stopped by " + signal_name(outcome.stop_signal);
    if (judged < outcome.steps.size())
      note += ": step " + std::to_string(judged + 1) + " was not judged, and is not drawn";
    f.notes.push_back(note);
  }
  return f;
}
