// Draws the burst picture's sequence-time graph: its frame, axes, bands,
// missing marks, traces and notices. report/plot.h says what it shows.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "check/count/burst_times.h"
#include "check/report/format.h"
#include "check/report/label_board.h"
#include "check/report/plot_parts.h"
#include "check/report/svg.h"

namespace burst_plot {

namespace {

// The ranges of time and number that the sequence-time graph spans.
struct graph_frame {
  // The time of the run's first message; x is measured from it.
  int64_t origin = 0;
  int64_t t_from = 0;
  int64_t t_to = 1;
  double n_from = 0;
  double n_to = 1;
  axis_scale x;
  axis_scale y;
  // The unit of the time axis: its name and how many microseconds it is.
  const char* unit = "s";
  double unit_size = 1e6;
  time_resolution resolution = time_resolution::none;
};

// Sets when a missing range fell and returns whether that is known. The
// burst times tell it best. Without them, the trace's points on either
// side of the range tell it. Failing both (a run of copies cut short,
// whose numbers were not skipped), it is when the first message numbered
// at or above the range came.
bool range_time_of(const plot_sender& s, const number_range& r, int64_t& when) {
  const check_tally& t = *s.tally;
  const range_time rt = time_of_range(t.times, r.first, r.last);
  if ((rt.before_known || rt.after_known) && rt.burst < t.times.bursts.size()) {
    when = t.times.bursts[rt.burst].first + (rt.before_known ? rt.before : rt.after);
    return true;
  }
  if (s.trace == nullptr)
    return false;
  const std::vector<trace_point>& p = s.trace->points;
  for (size_t i = 1; i < p.size(); ++i) {
    if (!p[i].joined && p[i - 1].number <= r.first && p[i].number >= r.last) {
      when = p[i - 1].time;
      return true;
    }
  }
  for (const trace_point& point : p) {
    if (point.number >= r.first) {
      when = point.time;
      return true;
    }
  }
  return false;
}

void frame_times(graph_frame& frame, std::span<const plot_sender> senders,
                 const std::vector<burst_view>& views) {
  bool first = true;
  for (const plot_sender& s : senders) {
    if (!has_times(s))
      continue;
    if (first || s.trace->points.front().time < frame.origin)
      frame.origin = s.trace->points.front().time;
    if (first || s.trace->resolution < frame.resolution)
      frame.resolution = s.trace->resolution;
    first = false;
  }
  int64_t lo = 0;
  int64_t hi = 0;
  const auto take = [&](int64_t t) {
    const int64_t r = t - frame.origin;
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  };
  for (const plot_sender& s : senders) {
    if (!has_times(s))
      continue;
    for (const trace_point& p : s.trace->points)
      take(p.time);
    for (const trace_notice& n : s.trace->notices) {
      if (n.timed)
        take(n.time);
    }
  }
  for (const burst_view& v : views) {
    if (v.timed && has_times(senders[v.sender])) {
      take(v.time_first);
      take(v.time_last);
    }
  }
  if (hi == lo)
    hi = lo + (frame.resolution == time_resolution::second ? 1000000 : 1000);
  frame.t_from = lo;
  frame.t_to = hi;
  const double span = static_cast<double>(hi - lo) / 1e6;
  if (span >= 2) {
    frame.unit = "s";
    frame.unit_size = 1e6;
  } else if (span >= 0.002) {
    frame.unit = "ms";
    frame.unit_size = 1e3;
  } else {
    frame.unit = "\xc2\xb5s";
    frame.unit_size = 1;
  }
}

void frame_numbers(graph_frame& f, std::span<const plot_sender> senders,
                   const std::vector<burst_view>& views) {
  bool any = false;
  uint64_t lo = 0;
  uint64_t hi = 0;
  const auto take = [&](uint64_t n) {
    if (!any) {
      lo = hi = n;
      any = true;
    }
    lo = std::min(lo, n);
    hi = std::max(hi, n);
  };
  for (const plot_sender& s : senders) {
    if (tally_has_numbers(*s.tally)) {
      take(s.tally->lowest);
      take(s.tally->highest);
    } else if (s.trace != nullptr && !s.trace->points.empty()) {
      take(s.trace->points.front().number);
    }
  }
  for (const burst_view& v : views) {
    take(v.first);
    take(v.last);
  }
  if (!any)
    lo = hi = 1;
  f.n_from = static_cast<double>(lo);
  f.n_to = static_cast<double>(hi);
  if (hi == lo) {
    f.n_from -= 1;
    f.n_to += 1;
  }
}

void append_time_axis(std::string& out, const graph_frame& f, double top, double bottom) {
  const double lo = static_cast<double>(f.t_from) / f.unit_size;
  const double hi = static_cast<double>(f.t_to) / f.unit_size;
  double step = nice_step(hi - lo, 10);
  // A log in whole seconds has no ticks between them.
  if (f.resolution == time_resolution::second)
    step = std::max(step, 1e6 / f.unit_size);
  const int decimals = decimals_of(step);
  out += "<g class=\"x-axis\" font-size=\"13\" fill=\"#222\">\n";
  for (double v = std::ceil(lo / step - 1e-9) * step; v <= hi + step * 1e-9; v += step) {
    const double x = f.x.at(v * f.unit_size);
    append_format(out,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>"
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#222\"/>",
                  x, top, x, bottom, x, bottom, x, bottom + 5);
    char label[48];
    std::snprintf(label, sizeof label, "%.*f", decimals, std::fabs(v) < step / 2 ? 0.0 : v);
    append_text(out, x, bottom + 20, "text-anchor=\"middle\"", label);
  }
  append_text(out, (left + right) / 2, bottom + 42, "text-anchor=\"middle\" font-size=\"14\"",
              std::string("time since the run's first message (") + f.unit + ")");
  out += "</g>\n";
}

void append_number_axis(std::string& out, const graph_frame& f, double top, double bottom) {
  const double step = std::max(1.0, nice_step(f.n_to - f.n_from, 8));
  out += "<g class=\"y-axis\" font-size=\"13\" fill=\"#222\">\n";
  for (double v = std::ceil(f.n_from / step - 1e-9) * step; v <= f.n_to + step * 1e-9; v += step) {
    const double y = f.y.at(v);
    append_format(out,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>"
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#222\"/>",
                  left, y, right, y, left - 5, y, left, y);
    append_text(out, left - 8, y + 4, "text-anchor=\"end\"",
                short_count(static_cast<uint64_t>(std::max(0.0, v))));
  }
  append_format(out,
                "<text transform=\"translate(%.1f %.1f) rotate(-90)\" text-anchor=\"middle\" "
                "font-size=\"14\">message number</text>\n",
                left - 70, (top + bottom) / 2);
  out += "</g>\n";
}

// The least width and height of a burst's band, in pixels, so that a burst
// written in an instant still reads as a box.
constexpr double least_band_width = 10;
constexpr double least_band_height = 4;
// A missing mark's width and least height, in pixels. A sender's marks
// closer than mark_gap are drawn as one.
constexpr double mark_width = 6;
constexpr double least_mark_height = 6;
constexpr double mark_gap = 2;
// At most missing_labels missing marks get labels. Labels keep clear of at
// most labelled_marks missing marks and notices.
constexpr size_t missing_labels = 12;
constexpr size_t labelled_marks = 100;

// Sets the time span in which an untimed burst must lie. It starts after
// the last message of the sender's previous timed burst and ends before
// the first message of the next one. Returns false when neither end is
// known.
bool untimed_span(const std::vector<burst_view>& views, size_t at, int64_t& from, int64_t& to,
                  bool& has_from, bool& has_to) {
  has_from = has_to = false;
  for (size_t i = at; i-- > 0;) {
    if (views[i].sender == views[at].sender && views[i].timed) {
      from = views[i].time_last;
      has_from = true;
      break;
    }
  }
  for (size_t i = at + 1; i < views.size(); ++i) {
    if (views[i].sender == views[at].sender && views[i].timed) {
      to = views[i].time_first;
      has_to = true;
      break;
    }
  }
  return has_from || has_to;
}

// Appends the bursts' bands, which lie behind everything else. With one
// sender, it also asks the board for the bands' labels.
void append_bands(std::string& out, const graph_frame& frame, std::span<const plot_sender> senders,
                  const std::vector<burst_view>& views, double top, double bottom,
                  label_board& labels) {
  out += "<g class=\"bands\">\n";
  const bool labelled = senders.size() == 1 && views.size() <= 20;
  // Each band's box, kept so the labels can be placed once all are drawn.
  std::vector<std::array<double, 4>> boxes;
  for (size_t i = 0; i < views.size(); ++i) {
    const burst_view& v = views[i];
    const char* colour = colour_of(v.sender);
    double y0 = std::clamp(frame.y.at(static_cast<double>(v.last) + 0.5), top, bottom);
    double y1 = std::clamp(frame.y.at(static_cast<double>(v.first) - 0.5), top, bottom);
    if (y1 - y0 < least_band_height) {
      const double middle =
          std::clamp((y0 + y1) / 2, top + least_band_height / 2, bottom - least_band_height / 2);
      y0 = middle - least_band_height / 2;
      y1 = middle + least_band_height / 2;
    }
    const bool placed = v.timed && has_times(senders[v.sender]);
    double x0 = left + 2;
    double x1 = right - 2;
    if (placed) {
      x0 = frame.x.at(static_cast<double>(v.time_first - frame.origin));
      x1 = frame.x.at(static_cast<double>(v.time_last - frame.origin));
    } else {
      int64_t from = 0;
      int64_t to = 0;
      bool has_from = false;
      bool has_to = false;
      untimed_span(views, i, from, to, has_from, has_to);
      if (has_from)
        x0 = frame.x.at(static_cast<double>(from - frame.origin)) + 4;
      if (has_to)
        x1 = frame.x.at(static_cast<double>(to - frame.origin)) - 4;
    }
    if (x1 - x0 < least_band_width) {
      const double middle = std::clamp((x0 + x1) / 2, left + 1 + least_band_width / 2,
                                       right - 1 - least_band_width / 2);
      x0 = middle - least_band_width / 2;
      x1 = middle + least_band_width / 2;
    }
    // One sender's bands are filled. Several senders' bands overlap, so
    // they are drawn mostly as outlines and their colours do not mix to
    // mud.
    char attributes[200];
    std::snprintf(attributes, sizeof attributes,
                  "class=\"burst\" fill=\"%s\" fill-opacity=\"%s\" stroke=\"%s\" "
                  "stroke-width=\"1.5\" stroke-opacity=\"0.9\"%s>",
                  colour,
                  senders.size() > 1 ? "0"
                  : !placed          ? "0.03"
                                     : "0.16",
                  colour, placed ? "" : " stroke-dasharray=\"6 4\"");
    append_rect(out, x0, y0, x1 - x0, y1 - y0, attributes);
    std::string title = sender_name(senders[v.sender]) + ", " + burst_label(v, senders[v.sender]) +
                        ": numbers " + number_text(v.first) + " to " + number_text(v.last);
    if (!placed)
      title += v.received == 0 ? ", none of it received" : ", nothing of it timed";
    out += "<title>";
    append_xml_text(out, title);
    out += "</title></rect>\n";
    boxes.push_back({x0, y0, x1, y1});
  }
  out += "</g>\n";
  if (!labelled)
    return;
  // A label goes beside the band's top if it fits there, else inside the
  // band, above it or below it.
  for (size_t i = 0; i < views.size(); ++i) {
    const burst_view& v = views[i];
    const bool placed = v.timed && has_times(senders[v.sender]);
    std::string label = burst_label(v, senders[v.sender]);
    if (!placed)
      label += v.received == 0 ? ": none received" : ": not timed";
    const auto& b = boxes[i];
    const char* attributes =
        "fill=\"#333\" stroke=\"#fff\" stroke-width=\"3\" paint-order=\"stroke\"";
    // An untimed band is wide, so its label tries inside it first.
    if (!placed)
      labels.place({{b[0] + 6, b[1] + 16, 0}, {b[2] - 6, b[1] + 16, 1}, {b[0] + 6, b[3] - 6, 0}},
                   12, attributes, label);
    else
      labels.place({{b[0] - 4, b[1] + 16, 1},
                    {b[2] + 4, b[1] + 16, 0},
                    {b[2] + 14, b[1] + 16, 0},
                    {b[0] + 4, b[1] + 14, 0},
                    {b[0], b[1] - 4, 0},
                    {b[2], b[1] - 4, 1},
                    {b[2] + 14, b[1] - 4, 0},
                    {b[0] - 4, b[1] - 4, 1},
                    {b[0], b[3] + 13, 0},
                    {b[2], b[3] + 13, 1},
                    {b[0] - 4, b[3] - 3, 1},
                    {b[2] + 4, b[3] - 3, 0},
                    {b[2] + 14, b[3] - 3, 0}},
                   12, attributes, label);
  }
}

// A missing mark: one kept range, or several ranges of a sender that are
// too close to tell apart at the picture's scale and are drawn as one.
struct missing_mark {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
  bool placed = true;
  uint64_t ranges = 0;
  uint64_t messages = 0;
  std::string title;
};

// Returns each sender's kept missing ranges as marks, merging marks that
// touch.
std::vector<missing_mark> missing_marks(const graph_frame& frame,
                                        std::span<const plot_sender> senders, double top,
                                        double bottom) {
  std::vector<missing_mark> marks;
  for (const plot_sender& sender : senders) {
    const check_tally& tally = *sender.tally;
    const size_t first = marks.size();
    const uint64_t kept = std::min<uint64_t>(tally.missing_range_count, max_ranges);
    for (uint64_t i = 0; i < kept; ++i) {
      const number_range& range = tally.missing_ranges[i];
      int64_t when = 0;
      missing_mark mark;
      mark.placed = range_time_of(sender, range, when);
      mark.x0 = mark.placed ? frame.x.at(static_cast<double>(when - frame.origin)) + 3 : left + 3;
      mark.x0 = std::min(mark.x0, right - 1 - mark_width);
      mark.x1 = mark.x0 + mark_width;
      mark.y0 = std::clamp(frame.y.at(static_cast<double>(range.last) + 0.5), top, bottom);
      mark.y1 = std::clamp(frame.y.at(static_cast<double>(range.first) - 0.5), top, bottom);
      if (mark.y1 - mark.y0 < least_mark_height) {
        const double middle = std::clamp((mark.y0 + mark.y1) / 2, top + least_mark_height / 2,
                                         bottom - least_mark_height / 2);
        mark.y0 = middle - least_mark_height / 2;
        mark.y1 = middle + least_mark_height / 2;
      }
      mark.ranges = 1;
      mark.messages = range.last - range.first + 1;
      mark.title = range_text(range);
      // Merge it with any mark of the same sender that it touches, and
      // repeat until no two marks touch.
      bool merged = true;
      while (merged) {
        merged = false;
        for (size_t k = first; k < marks.size(); ++k) {
          missing_mark& other = marks[k];
          if (other.placed != mark.placed || mark.x0 > other.x1 + mark_gap ||
              other.x0 > mark.x1 + mark_gap || mark.y0 > other.y1 + mark_gap ||
              other.y0 > mark.y1 + mark_gap)
            continue;
          mark.x0 = std::min(mark.x0, other.x0);
          mark.x1 = std::max(mark.x1, other.x1);
          mark.y0 = std::min(mark.y0, other.y0);
          mark.y1 = std::max(mark.y1, other.y1);
          mark.ranges += other.ranges;
          mark.messages += other.messages;
          mark.title = other.title + ", " + mark.title;
          marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(k));
          merged = true;
          break;
        }
      }
      marks.push_back(std::move(mark));
    }
  }
  return marks;
}

// Appends a red mark where each kept missing range fell. Ranges too close
// to tell apart share one mark.
void append_missing(std::string& out, const std::vector<missing_mark>& marks, label_board& labels) {
  out += "<g class=\"missing-ranges\">\n";
  for (const missing_mark& m : marks) {
    char attributes[200];
    std::snprintf(attributes, sizeof attributes,
                  "class=\"missing\" data-ranges=\"%llu\" fill=\"%s\" stroke=\"#fff\" "
                  "stroke-width=\"0.5\"%s>",
                  ull(m.ranges), missing_colour, m.placed ? "" : " fill-opacity=\"0.5\"");
    append_rect(out, m.x0, m.y0, m.x1 - m.x0, m.y1 - m.y0, attributes);
    std::string title =
        "missing " + m.title + " (" + std::to_string(m.messages) + " message" + plural(m.messages) +
        (m.ranges > 1 ? " in " + std::to_string(m.ranges) + " ranges, too close to draw apart"
                      : std::string()) +
        ")" + (m.placed ? "" : ", time unknown");
    out += "<title>";
    append_xml_text(out, title);
    out += "</title></rect>\n";
    // Past a few marks the graph has no room for labels about them.
    if (marks.size() <= labelled_marks)
      labels.block(m.x0, m.y0, m.x1, m.y1);
  }
  out += "</g>\n";
  if (marks.size() > missing_labels)
    return;
  for (const missing_mark& m : marks) {
    const std::string label = m.ranges == 1 ? "missing " + m.title
                                            : "missing " + short_count(m.messages) + " in " +
                                                  std::to_string(m.ranges) + " ranges";
    const double middle = (m.y0 + m.y1) / 2 + 4;
    labels.place({{m.x1 + 4, middle, 0},
                  {m.x0 - 4, middle, 1},
                  {m.x1 + 4, m.y0 - 3, 0},
                  {m.x0 - 4, m.y0 - 3, 1},
                  {m.x1 + 4, m.y1 + 13, 0},
                  {m.x0 - 4, m.y1 + 13, 1}},
                 12, "fill=\"#8b0000\" stroke=\"#fff\" stroke-width=\"3\" paint-order=\"stroke\"",
                 label);
  }
}

void append_traces(std::string& out, const graph_frame& f, std::span<const plot_sender> senders,
                   double top, double bottom) {
  for (size_t i = 0; i < senders.size(); ++i) {
    const plot_sender& s = senders[i];
    append_format(out,
                  "<g class=\"trace\" data-sender=\"%zu\" fill=\"none\" stroke=\"%s\" "
                  "stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n",
                  i + 1, colour_of(i));
    out += "<title>";
    append_xml_text(out, sender_name(s));
    out += "</title>\n";
    if (has_times(s)) {
      out += "<path d=\"";
      const std::vector<trace_point>& p = s.trace->points;
      // The last point drawn, in whole pixels. Another joined point on the
      // same pixel adds only bytes, so it is skipped unless it ends its
      // run.
      long last_x = 0;
      long last_y = 0;
      bool single = false;
      for (size_t k = 0; k < p.size(); ++k) {
        const double x = f.x.at(static_cast<double>(p[k].time - f.origin));
        const double y = std::clamp(f.y.at(static_cast<double>(p[k].number)), top, bottom);
        const bool ends = k + 1 == p.size() || !p[k + 1].joined;
        const long px = std::lround(x);
        const long py = std::lround(y);
        if (!p[k].joined || k == 0) {
          if (single)
            out += "h0.5";
          append_format(out, "M%.1f %.1f", x, y);
          single = true;
        } else if (px != last_x || py != last_y || ends) {
          append_format(out, "L%.1f %.1f", x, y);
          single = false;
        } else {
          continue;
        }
        last_x = px;
        last_y = py;
      }
      if (single)
        out += "h0.5";
      out += "\"/>\n";
    }
    out += "</g>\n";
  }
}

void append_notices(std::string& out, const graph_frame& frame,
                    std::span<const plot_sender> senders, double top, double bottom,
                    label_board& labels) {
  out += "<g class=\"notices\" font-size=\"12\">\n";
  size_t timed = 0;
  for (size_t i = 0; i < senders.size(); ++i) {
    const plot_sender& s = senders[i];
    if (s.trace == nullptr || !has_times(s))
      continue;
    for (const trace_notice& n : s.trace->notices) {
      if (!n.timed)
        continue;
      const double x = frame.x.at(static_cast<double>(n.time - frame.origin));
      const char* owner = n.owner == notice_owner::run     ? "run"
                          : n.owner == notice_owner::other ? "other"
                                                           : "unknown";
      const char* colour = n.owner == notice_owner::run ? colour_of(i) : other_colour;
      append_format(out, "<g class=\"notice\" data-owner=\"%s\" data-sender=\"%zu\">", owner,
                    i + 1);
      append_format(out,
                    "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                    "stroke-width=\"1.5\" stroke-dasharray=\"2 3\"/>",
                    x, top + 10, x, bottom, colour);
      append_format(out,
                    "<path d=\"M%.1f %.1fl-6 -10h12z\" fill=\"%s\" stroke=\"#222\" "
                    "stroke-width=\"0.6\"/>",
                    x, top + 10, colour);
      // Only the first notices get labels. The graph has no room for
      // more, and each label asked for is checked against every label
      // already placed.
      const bool labelled = ++timed <= labelled_marks;
      if (labelled)
        labels.block(x - 6, top, x + 6, top + 10);
      std::string label =
          n.dropped > 0 ? "dropped " + short_count(n.dropped) : std::string("drops (no count)");
      if (n.owner == notice_owner::other)
        label = "other's: " + label;
      else if (n.owner == notice_owner::unknown)
        label = "whose? " + label;
      // Use the first free row near the mark, on either side.
      const double y = top + 24;
      if (labelled)
        labels.place({{x + 5, y, 0},
                      {x - 5, y, 1},
                      {x + 5, y + 16, 0},
                      {x - 5, y + 16, 1},
                      {x + 5, y + 32, 0},
                      {x - 5, y + 32, 1},
                      {x + 5, y + 48, 0},
                      {x - 5, y + 48, 1},
                      {x + 5, y + 64, 0},
                      {x - 5, y + 64, 1},
                      {x + 5, y + 80, 0},
                      {x - 5, y + 80, 1}},
                     12, "fill=\"#222\" stroke=\"#fff\" stroke-width=\"3\" paint-order=\"stroke\"",
                     label);
      out += "<title>";
      append_xml_text(
          out, "drop notice, " +
                   std::string(owner == std::string_view("run")     ? "the run's"
                               : owner == std::string_view("other") ? "another sender's"
                                                                    : "whose no one can tell") +
                   (n.dropped > 0 ? ": " + std::to_string(n.dropped) + " dropped"
                                  : std::string(": no count")));
      out += "</title></g>\n";
    }
  }
  out += "</g>\n";
}

}  // namespace

double append_graph(std::string& out, std::span<const plot_sender> senders,
                    const std::vector<burst_view>& views, double top, uint64_t& merged_ranges,
                    uint64_t& merged_marks) {
  const bool timed = std::any_of(senders.begin(), senders.end(), has_times);
  if (!timed) {
    const bool received = std::any_of(senders.begin(), senders.end(), [](const plot_sender& s) {
      return s.trace != nullptr && !s.trace->points.empty();
    });
    append_rect(out, left, top, right - left, note_height,
                "class=\"no-times\" fill=\"#f4f4f4\" stroke=\"#bbb\"/>\n");
    append_text(out, (left + right) / 2, top + note_height / 2 + 5,
                "text-anchor=\"middle\" font-size=\"15\" fill=\"#333\"",
                received ? "This log has no times: no sequence-time graph, only the bursts below."
                         : "Nothing of the run was received: no sequence-time graph.");
    return top + note_height + 20;
  }
  graph_frame f;
  frame_times(f, senders, views);
  frame_numbers(f, senders, views);
  const double bottom = top + graph_height;
  // Leave a margin inside the frame so that marks at either end stay
  // inside it.
  f.x = {static_cast<double>(f.t_from), static_cast<double>(f.t_to), left + 10, right - 14};
  f.y = {f.n_from, f.n_to, bottom, top};
  append_rect(out, left, top, right - left, graph_height,
              "class=\"graph\" fill=\"#fff\" stroke=\"#888\"/>\n");
  append_time_axis(out, f, top, bottom);
  append_number_axis(out, f, top, bottom);
  label_board labels;
  labels.frame = {left + 2, top + 2, right - 2, bottom - 2};
  append_bands(out, f, senders, views, top, bottom, labels);
  const std::vector<missing_mark> marks = missing_marks(f, senders, top, bottom);
  for (const missing_mark& m : marks) {
    if (m.ranges > 1) {
      merged_ranges += m.ranges;
      ++merged_marks;
    }
  }
  append_missing(out, marks, labels);
  append_traces(out, f, senders, top, bottom);
  append_notices(out, f, senders, top, bottom, labels);
  labels.write(out);
  append_rect(out, left, top, right - left, graph_height, "fill=\"none\" stroke=\"#888\"/>\n");
  return bottom + 56;
}

}  // namespace burst_plot
