// The burst picture: a self-contained SVG of a finished run, for a
// browser at 1280 pixels or for a printer.
//
// The top is the sequence-time graph. x is the time since the run's first
// message, from the log's times, and y is the message number. Each
// sender's messages are drawn as a trace in its own colour, broken at
// every gap the trace kept. Behind them, each burst of the report is a
// band that shows where its messages fell in time and number. Each kept
// missing range is a red mark where it fell, and each drop notice is a
// mark at its time that says how many it reports dropped. A band or mark
// too small to see at the picture's scale is drawn bigger, a sender's
// missing marks that would touch are drawn as one, and every label stays
// inside the frame and clear of the others. Below the graph, each burst
// of each sender gets a group of bars for its sent, received, missing and
// folded messages, with the rate at which the log received them. A log
// without times gets only the bars, and the picture says so.
//
// Nothing here changes a tally or a trace, reads input or writes output.
// The elements a test counts carry classes: one "trace" group per sender,
// one "missing" mark per kept range or per ranges drawn as one (data-ranges
// gives their number), one "notice" mark per notice placed, one "burst"
// band per burst and one "bar-group" per burst in the bars. The graph's
// labels are in the group "graph-labels".
#ifndef SYSLOG_BURST_CHECK_REPORT_PLOT_H_
#define SYSLOG_BURST_CHECK_REPORT_PLOT_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "check/count/tally.h"
#include "check/count/trace.h"
#include "check/report/outcome.h"

// One sender of the picture. host and tag are as given ("-" means any).
// The tally must be settled; the picture also reads its plan and burst
// times.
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

// Returns the SVG document of a finished run, ending in a newline. Call it
// after finish_check.
std::string format_plot(const plot_run& run);

#endif  // SYSLOG_BURST_CHECK_REPORT_PLOT_H_
