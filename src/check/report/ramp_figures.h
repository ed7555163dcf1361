// Turns a ramp's tally into the figures its picture draws (ramp_plot.h):
// what the checker counted of each step, the latency bands of each second
// it kept, and the knee, the first step that lost a message. Several
// senders' ramps (-S) are drawn as one: each step is summed over the
// senders that sent it (the rate offered is the sum of their rates), and
// the bands cover all their messages. A ramp's report does not give the
// daemon's CPU, so every step's CPU is unknown. The tallies are read and
// never changed.
#ifndef SYSLOG_BURST_CHECK_REPORT_RAMP_FIGURES_H_
#define SYSLOG_BURST_CHECK_REPORT_RAMP_FIGURES_H_

#include <cstdint>
#include <vector>

#include "check/count/tally.h"
#include "check/report/ramp_plot.h"
#include "check/report/summary.h"

// Returns the figures of a tally whose plan is a ramp's. Call it after
// finish_check. lines is the number of lines read, for the subtitle.
ramp_plot_figures ramp_figures_of(const check_tally& tally, const sender_checked& checked,
                                  uint64_t lines);

// The figures of several senders, each of whose plan is a ramp's, after
// finish_check; lines the lines read, for the subtitle.
ramp_plot_figures fleet_ramp_figures_of(const std::vector<sender_result>& senders, uint64_t lines);

#endif  // SYSLOG_BURST_CHECK_REPORT_RAMP_FIGURES_H_
