// A ramp's run as its picture's figures (ramp_plot.h): what the checker
// counted of each step, the latency bands of each second it kept, and the
// knee, the first step that lost a message. The checker cannot know a
// daemon's CPU from a ramp's report, so that every step's is unknown.
// It reads the tally and never changes it.
#ifndef SYSLOG_BURST_CHECK_REPORT_RAMP_FIGURES_H_
#define SYSLOG_BURST_CHECK_REPORT_RAMP_FIGURES_H_

#include <cstdint>

#include "check/count/tally.h"
#include "check/report/ramp_plot.h"
#include "check/report/summary.h"

// The figures of a tally whose plan is a ramp's, after finish_check; lines
// the lines read, for the subtitle.
ramp_plot_figures ramp_figures_of(const check_tally& tally, const sender_checked& checked,
                                  uint64_t lines);

#endif  // SYSLOG_BURST_CHECK_REPORT_RAMP_FIGURES_H_
