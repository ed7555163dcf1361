// Counts to a picture: a self-contained SVG of a finished run, for a
// browser at 1280 pixels or a printer.
//
// On top, the sequence-time graph: x the time since the run's first
// message (the log's times), y the message number, each sender's messages
// its own colour (a trace, broken at every gap it kept); each burst of the
// report a band behind them, where its messages fell in time and number;
// each kept missing range a red mark where it fell; each drop notice a
// mark at its time with what it gives as dropped. A band or mark too small
// to see at the picture's scale is drawn bigger, a sender's missing marks
// that would touch are drawn as one, and every label stays inside the
// frame and clear of the others. Below, for each burst of
// each sender, its sent, received, missing and folded messages as a group
// of bars, with the rate at which the log received them. A log without
// times gets the bars alone, and says so.
//
// Everything here reads tallies and traces and never changes them; it
// reads no input and writes no output of its own. The elements a test
// counts carry classes: one "trace" group per sender, one "missing" mark
// per kept range or ranges drawn as one (data-ranges their number), one
// "notice" mark per notice placed, one "burst" band per burst and one
// "bar-group" per burst in the bars; the graph's labels are in the group
// "graph-labels".
#ifndef SYSLOG_BURST_CHECK_REPORT_PLOT_H_
#define SYSLOG_BURST_CHECK_REPORT_PLOT_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "check/count/tally.h"
#include "check/count/trace.h"
#include "check/report/outcome.h"

// One sender as the picture shows it: its host and ident as given ("-"
// for any), its settled tally (its plan and burst times too) and trace.
struct plot_sender {
  std::string_view host;
  std::string_view tag;
  const check_tally* tally = nullptr;
  const message_trace* trace = nullptr;
};

struct plot_run {
  std::span<const plot_sender> senders;
  // Lines read, for the subtitle.
  uint64_t lines = 0;
};

// The picture's size, in pixels.
constexpr int plot_width = 1280;

// The SVG document of a finished run (after finish_check), ending in a
// newline.
std::string format_plot(const plot_run& run);

#endif  // SYSLOG_BURST_CHECK_REPORT_PLOT_H_
