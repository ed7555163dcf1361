// What the burst picture's two files share; report/plot.h is the
// picture's contract. This holds the frame and colours, the view of a
// burst that the bands and bars draw, and the sequence-time graph, which
// plot_graph.cpp draws and plot.cpp places between the legend and the
// bars. Nothing here is for other callers, and the names live in the
// namespace burst_plot.
#ifndef SYSLOG_BURST_CHECK_REPORT_PLOT_PARTS_H_
#define SYSLOG_BURST_CHECK_REPORT_PLOT_PARTS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "check/count/burst_plan.h"
#include "check/report/plot.h"

namespace burst_plot {

// The picture's frame, in pixels.
constexpr double left = 100;
constexpr double right = plot_width - 40;
constexpr double graph_height = 440;
constexpr double note_height = 70;
constexpr double bars_height = 200;
// Senders named in the legend; the rest are counted.
constexpr size_t legend_senders = 8;
// Bar groups drawn; the rest are counted.
constexpr size_t max_bar_groups = 400;

// Colours told apart by most eyes, and dark enough on white and on paper.
constexpr const char* palette[] = {"#0072b2", "#e69f00", "#009e73", "#cc79a7",
                                   "#56b4e9", "#d55e00", "#7a7a00", "#332288"};
constexpr const char* missing_colour = "#c8102e";
constexpr const char* sent_colour = "#9a9a9a";
constexpr const char* folded_colour = "#7b5ea7";
constexpr const char* other_colour = "#8a8a8a";

inline const char* colour_of(size_t sender) {
  return palette[sender % (sizeof palette / sizeof palette[0])];
}

// One burst of one sender, as the bars and bands draw it.
struct burst_view {
  size_t sender = 0;
  // The burst's index in the plan. The unreported final burst has the
  // plan's size.
  size_t burst = 0;
  uint64_t first = 0;
  uint64_t last = 0;
  uint64_t sent = 0;
  uint64_t received = 0;
  uint64_t missing = 0;
  uint64_t folded = 0;
  uint64_t duplicated = 0;
  bool timed = false;
  int64_t time_first = 0;
  int64_t time_last = 0;
};

// Returns "host H, ident I", with "any host" or "every ident" for "-".
std::string sender_name(const plot_sender& s);

// A message number as the reports show it, and a range of them.
std::string number_text(uint64_t n);
std::string range_text(const number_range& r);

// Returns whether the sender's trace has times to draw.
bool has_times(const plot_sender& s);

// Returns "burst N", or "unreported burst" for the final burst the report
// left out.
std::string burst_label(const burst_view& v, const plot_sender& s);

// Appends the sequence-time graph, starting at top. Returns the y where it
// ends. merged_ranges counts the missing ranges that were merged, and
// merged_marks the marks they were drawn as.
double append_graph(std::string& out, std::span<const plot_sender> senders,
                    const std::vector<burst_view>& views, double top, uint64_t& merged_ranges,
                    uint64_t& merged_marks);

}  // namespace burst_plot

#endif  // SYSLOG_BURST_CHECK_REPORT_PLOT_PARTS_H_
