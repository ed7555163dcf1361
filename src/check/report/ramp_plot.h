// The ramp picture: a self-contained SVG, 1280 pixels wide. It is drawn
// from a plain record of figures, so any program that has them can draw
// it: the checker fills them from a ramp's report and its log, the ramp
// from what it watched.
//
// The top shows latency over time. For each second of the run (or each
// longer slot of a long run), the p50, p90, p99 and max latency are drawn
// as bands on a log scale, placed by when the messages were meant to go
// out, with the steps' starts and the knee's span marked. When no latency
// was measured (a log whose times are whole seconds, or nothing received),
// a box says why, in the record's words, instead. Below, each step gets a
// column in three parts: the offered rate against the received one; the
// messages lost as a share of those sent, with the part the daemon's drop
// notices account for (or a "?" when they do not say which step lost
// them); and the daemon's CPU over the step when the record has it, or
// else a line that says it is not known. The knee, the first step that
// failed, is marked in every part.
//
// format_ramp_plot is a pure function: the same record gives the same
// bytes, and it reads and writes nothing. Classes a test may count:
// "latency-band" (one per slot and band), "step-start" (one per step),
// "knee" (one per part when there is a knee), "rate-bar" (two per step,
// data-kind="offered" and "received"), "loss-bar" and "accounted-bar" (one
// per step each), "cpu-bar" (one per step, when any CPU is known),
// "no-latency" (the box in place of the bands) and "no-cpu" (the line in
// place of the CPU bars).
#ifndef SYSLOG_BURST_CHECK_REPORT_RAMP_PLOT_H_
#define SYSLOG_BURST_CHECK_REPORT_RAMP_PLOT_H_

#include <cstdint>
#include <string>
#include <vector>

// One step as the picture shows it.
struct ramp_plot_step {
  // The offered rate, in messages a second (above 0).
  double rate = 0;
  // When it started, in seconds after the first step's start, and how
  // long it was meant to last (sent / rate).
  double start = 0;
  double length = 0;
  uint64_t sent = 0;
  uint64_t received = 0;
  uint64_t missing = 0;
  // Of the missing, those the daemon's drop notices account for; -1 when
  // the notices do not say which step lost them.
  int64_t accounted = 0;
  // The rate received, in messages a second (received over the step's
  // length); -1 when it sent nothing.
  double received_rate = -1;
  // The daemon's CPU over the step, in percent of one CPU (100 is one
  // CPU busy the whole step); -1 when not known.
  double cpu = -1;
  // The step was cut short by INT or TERM.
  bool cut = false;
};

// One slot's latencies, in microseconds, for the messages meant to go out
// [start, start + length) seconds after the first step's start.
struct ramp_plot_band {
  double start = 0;
  double length = 1;
  uint64_t count = 0;
  uint64_t p50 = 0;
  uint64_t p90 = 0;
  uint64_t p99 = 0;
  uint64_t max = 0;
};

struct ramp_plot_figures {
  // The program that drew it, which opens the title: "syslog-burst-check"
  // or "syslog-burst-ramp".
  std::string program;
  // The line under the title, as given (what was read, in what times).
  std::string subtitle;
  std::vector<ramp_plot_step> steps;
  // The bands in time order, leaving out slots without a latency. Empty
  // when no latency was measured; latency_note then says why, in a
  // sentence.
  std::vector<ramp_plot_band> bands;
  std::string latency_note;
  // The first step that failed (from 0), or -1 when every step held. A
  // value past the last step is taken as -1.
  int64_t knee = -1;
  // In place of the CPU's bars when no step has its CPU, the line that says
  // why; empty: "The daemon's CPU per step: not known (no daemon was
  // watched)."
  std::string cpu_note;
  // Lines the drawer adds under the picture's own notes, each a sentence
  // (the ramp's: that a stop ended the run before a step was judged).
  std::vector<std::string> notes;
};

// Returns the SVG document of a ramp, ending in a newline.
std::string format_ramp_plot(const ramp_plot_figures& figures);

#endif  // SYSLOG_BURST_CHECK_REPORT_RAMP_PLOT_H_
