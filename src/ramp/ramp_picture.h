// The ramp's own picture of its run (--plot): the figures the checker
// gives of the ramp's reading of the log (check/report/ramp_figures.h),
// with what only the ramp knows put in. The ramp draws the steps it
// judged, each with the daemon's CPU over it when --daemon watched the
// daemon (summed over the processes watched, as the verdict line gives
// it), and marks the knee where its verdicts stopped the run: the first
// step that did not hold, for a loss or for --max-p99. A stop (INT, TERM)
// leaves the step it came in undrawn, its reading cut short, and a note
// says so; the subtitle's totals are then those of the steps drawn. A
// pure function of its inputs, which it never changes.
#ifndef SYSLOG_BURST_RAMP_RAMP_PICTURE_H_
#define SYSLOG_BURST_RAMP_RAMP_PICTURE_H_

#include "check/report/ramp_plot.h"
#include "ramp/run_ramp.h"

// The picture's figures of outcome, from checked, the checker's figures of
// the same run's reading.
ramp_plot_figures ramp_picture_figures(const ramp_plot_figures& checked,
                                       const ramp_outcome& outcome);

#endif  // SYSLOG_BURST_RAMP_RAMP_PICTURE_H_
