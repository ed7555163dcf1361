#include "check/report/plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "check/count/burst_plan.h"
#include "check/count/burst_times.h"
#include "check/report/format.h"

namespace {

const char* plural(uint64_t n) {
  return n == 1 ? "" : "s";
}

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

const char* colour_of(size_t sender) {
  return palette[sender % (sizeof palette / sizeof palette[0])];
}

// The advance widths of DejaVu Sans, the picture's first font, for the
// printable ASCII characters (space to tilde), in 1/2048 of the font size:
// what a label's box is measured with, so that labels are kept apart and
// inside the frame. A character past ASCII counts as wide as the widest
// letter's half again (other fonts and other scripts run wider).
constexpr uint16_t regular_advance[95] = {
    651,  821,  942,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,  651,  690,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 690,  690,  1716, 1716, 1716, 1087,
    2048, 1401, 1405, 1430, 1577, 1294, 1178, 1587, 1540, 604,  604,  1343, 1141, 1767, 1532, 1612,
    1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403, 1251, 1403, 799,  690,  799,  1716, 1024,
    1024, 1255, 1300, 1126, 1300, 1260, 721,  1300, 1298, 569,  569,  1186, 569,  1995, 1298, 1253,
    1300, 1300, 842,  1067, 803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716};
constexpr uint16_t bold_advance[95] = {
    713,  934,  1067, 1716, 1425, 2052, 1786, 627,  936,  936,  1071, 1716, 778,  850,  778,  748,
    1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 819,  819,  1716, 1716, 1716, 1188,
    2048, 1585, 1561, 1503, 1700, 1399, 1399, 1681, 1714, 762,  762,  1587, 1305, 2038, 1714, 1741,
    1501, 1741, 1577, 1475, 1397, 1663, 1585, 2259, 1579, 1483, 1485, 936,  748,  936,  1716, 1024,
    1024, 1382, 1466, 1214, 1466, 1389, 891,  1466, 1458, 702,  702,  1362, 702,  2134, 1458, 1407,
    1466, 1466, 1010, 1219, 979,  1458, 1335, 1892, 1321, 1335, 1192, 1458, 748,  1458, 1716};
constexpr double wide_advance = 3072;
// How far a line of text reaches above and below its baseline, in font
// sizes (the font's ascender and descender).
constexpr double ascent = 0.93;
constexpr double descent = 0.24;

// The width in pixels of text at a font size.
double text_width(std::string_view text, double size, bool bold = false) {
  const uint16_t* advance = bold ? bold_advance : regular_advance;
  double units = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f)
      units += advance[c - 0x20];
    else if (c < 0x80 || c >= 0xc0)
      units += wide_advance;
  }
  return units / 2048 * size;
}

// Text cut, with an ellipsis, to fit a width in pixels at a font size;
// cut between UTF-8 sequences.
std::string fit_text(std::string_view text, double size, double width, bool bold = false) {
  if (text_width(text, size, bold) <= width)
    return std::string(text);
  const std::string_view ellipsis = "\xe2\x80\xa6";
  size_t end = text.size();
  while (end > 0) {
    --end;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
      --end;
    if (text_width(text.substr(0, end), size, bold) + text_width(ellipsis, size, bold) <= width)
      break;
  }
  return std::string(text.substr(0, end)) + std::string(ellipsis);
}

// A linear map from values to pixels.
struct axis_scale {
  double from = 0;
  double to = 1;
  double p0 = 0;
  double p1 = 1;
  double at(double v) const { return p0 + (v - from) / (to - from) * (p1 - p0); }
};

// A step of 1, 2 or 5 times a power of ten giving about target ticks.
double nice_step(double span, int target) {
  if (!(span > 0))
    return 1;
  const double raw = span / target;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / magnitude;
  const double step = norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10;
  return step * magnitude;
}

// Decimals that a tick step needs.
int decimals_of(double step) {
  if (step >= 1)
    return 0;
  return std::min(6, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
}

std::string sender_name(const plot_sender& s) {
  std::string name;
  name += s.host == "-" ? "any host" : "host " + std::string(s.host);
  name += ", ";
  name += s.tag == "-" ? "every ident" : "ident " + std::string(s.tag);
  return name;
}

std::string number_text(uint64_t n) {
  return std::to_string(shown_number(n));
}

std::string range_text(const number_range& r) {
  std::string text = number_text(r.first);
  if (r.last != r.first)
    text +=
        (shown_number(r.first) < 0 || shown_number(r.last) < 0 ? ".." : "-") + number_text(r.last);
  return text;
}

// A rate of messages a second, in few characters.
std::string rate_text(double rate) {
  char text[32];
  if (rate >= 1e6)
    std::snprintf(text, sizeof text, "%.3gM/s", rate / 1e6);
  else if (rate >= 1e4)
    std::snprintf(text, sizeof text, "%.3gk/s", rate / 1e3);
  else if (rate >= 100)
    std::snprintf(text, sizeof text, "%.0f/s", rate);
  else
    std::snprintf(text, sizeof text, "%.3g/s", rate);
  return text;
}

// A burst of a sender as the bars and bands show it.
struct burst_view {
  size_t sender = 0;
  // Its index in the plan; the plan's size for the unreported final burst.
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

std::vector<burst_view> bursts_of(const plot_sender& s, size_t index) {
  std::vector<burst_view> views;
  const check_tally& t = *s.tally;
  if (t.plan == nullptr || t.plan->bursts.empty())
    return views;
  const burst_plan& plan = *t.plan;
  // A band is one run's: runs counted together give none, nor does a
  // burst whose times go back (burst_drain).
  const bool timed = t.times.active && t.times.started && !runs_mixed(t.runs);
  int64_t drain = 0;
  const auto folded = [&](size_t b) {
    return s.trace != nullptr && b < s.trace->folded.size() ? s.trace->folded[b] : 0;
  };
  for (size_t b = 0; b < plan.bursts.size() && b < t.bursts.size(); ++b) {
    burst_view v;
    v.sender = index;
    v.burst = b;
    v.first = plan.bursts[b].first;
    v.last = burst_end(plan.bursts[b]) - 1;
    v.sent = t.bursts[b].expected;
    v.received = t.bursts[b].received;
    v.missing = t.bursts[b].missing;
    v.duplicated = t.bursts[b].duplicated;
    v.folded = folded(b);
    if (timed && burst_drain(t.times, b, drain)) {
      v.timed = true;
      v.time_first = t.times.bursts[b].first;
      v.time_last = t.times.bursts[b].last;
    }
    views.push_back(v);
  }
  if (plan.continues && t.unreported.received > 0) {
    const size_t b = plan.bursts.size();
    burst_view v;
    v.sender = index;
    v.burst = b;
    v.first = t.unreported_first;
    v.last = std::max(t.highest, t.unreported_first);
    v.received = t.unreported.received;
    v.missing = t.unreported.missing;
    v.duplicated = t.unreported.duplicated;
    v.folded = folded(b);
    if (timed && burst_drain(t.times, b, drain)) {
      v.timed = true;
      v.time_first = t.times.bursts[b].first;
      v.time_last = t.times.bursts[b].last;
    }
    views.push_back(v);
  }
  return views;
}

std::string burst_label(const burst_view& v, const plot_sender& s) {
  return v.burst < s.tally->bursts.size() ? "burst " + std::to_string(v.burst + 1)
                                          : std::string("unreported burst");
}

// The received rate of a burst over its drain; negative when unknown.
double rate_of(const burst_view& v) {
  if (!v.timed || v.time_last <= v.time_first || v.received < 2)
    return -1;
  return static_cast<double>(v.received) / (static_cast<double>(v.time_last - v.time_first) / 1e6);
}

// Where the sequence-time graph's values lie.
struct graph_frame {
  // The run's first message's time: x is measured from it.
  int64_t origin = 0;
  int64_t t_from = 0;
  int64_t t_to = 1;
  double n_from = 0;
  double n_to = 1;
  axis_scale x;
  axis_scale y;
  // The unit of the time axis: its name and microseconds in one.
  const char* unit = "s";
  double unit_size = 1e6;
  time_resolution resolution = time_resolution::none;
};

bool has_times(const plot_sender& s) {
  return s.trace != nullptr && s.trace->timed && !s.trace->points.empty();
}

// The time of a missing range: where it fell, from the burst times or,
// without them, the trace's points on either side of it, or else (a run of
// copies cut short, whose numbers were not skipped) where the first
// message of its numbers or above came.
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

void frame_times(graph_frame& f, std::span<const plot_sender> senders,
                 const std::vector<burst_view>& views) {
  bool first = true;
  for (const plot_sender& s : senders) {
    if (!has_times(s))
      continue;
    if (first || s.trace->points.front().time < f.origin)
      f.origin = s.trace->points.front().time;
    if (first || s.trace->resolution < f.resolution)
      f.resolution = s.trace->resolution;
    first = false;
  }
  int64_t lo = 0;
  int64_t hi = 0;
  const auto take = [&](int64_t t) {
    const int64_t r = t - f.origin;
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
    hi = lo + (f.resolution == time_resolution::second ? 1000000 : 1000);
  f.t_from = lo;
  f.t_to = hi;
  const double span = static_cast<double>(hi - lo) / 1e6;
  if (span >= 2) {
    f.unit = "s";
    f.unit_size = 1e6;
  } else if (span >= 0.002) {
    f.unit = "ms";
    f.unit_size = 1e3;
  } else {
    f.unit = "\xc2\xb5s";
    f.unit_size = 1;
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

void append_rect(std::string& out, double x, double y, double w, double h, const char* attributes) {
  append_format(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" %s", x, y, w, h,
                attributes);
}

void append_text(std::string& out, double x, double y, const char* attributes,
                 std::string_view text) {
  append_format(out, "<text x=\"%.1f\" y=\"%.1f\" %s>", x, y, attributes);
  append_xml_text(out, text);
  out += "</text>\n";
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

// The graph's labels, asked for as the marks are drawn and placed once
// all marks are known, in the order asked: each at the first of its places
// that lies inside the frame and covers neither a label placed before nor
// a mark; a label with no such place is left out (its mark's title still
// says it). They are written after the marks, over them.
struct label_board {
  // A label asked for: its places, each a baseline's start (x, y) and
  // whether the label ends there instead (1) or starts there (0).
  struct request {
    std::vector<std::array<double, 3>> places;
    double size = 12;
    std::string attributes;
    std::string text;
  };
  // The frame the labels must stay in: left, top, right, bottom.
  std::array<double, 4> frame = {0, 0, 0, 0};
  // What labels must not cover: the marks, then the labels placed, as
  // boxes (left, top, right, bottom).
  std::vector<std::array<double, 4>> boxes;
  std::vector<request> requests;

  static bool apart(const std::array<double, 4>& a, const std::array<double, 4>& b) {
    return a[2] <= b[0] || b[2] <= a[0] || a[3] <= b[1] || b[3] <= a[1];
  }

  // A mark that labels must not cover.
  void block(double x0, double y0, double x1, double y1) { boxes.push_back({x0, y0, x1, y1}); }

  void place(std::initializer_list<std::array<double, 3>> places, double size,
             const char* attributes, const std::string& text) {
    requests.push_back({places, size, attributes, text});
  }

  // Places the labels asked for and writes those placed.
  void write(std::string& out) {
    out += "<g class=\"graph-labels\">\n";
    for (const request& r : requests) {
      const double width = text_width(r.text, r.size);
      for (const auto& at : r.places) {
        const double x0 = at[2] != 0 ? at[0] - width : at[0];
        // A pixel's room about it, so that no two labels touch.
        const std::array<double, 4> box = {x0 - 1, at[1] - ascent * r.size - 1, x0 + width + 1,
                                           at[1] + descent * r.size + 1};
        if (box[0] < frame[0] || box[2] > frame[2] || box[1] < frame[1] || box[3] > frame[3])
          continue;
        if (!std::all_of(boxes.begin(), boxes.end(),
                         [&](const std::array<double, 4>& b) { return apart(box, b); }))
          continue;
        boxes.push_back(box);
        append_format(out, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"%.0f\" %s>", x0, at[1], r.size,
                      r.attributes.c_str());
        append_xml_text(out, r.text);
        out += "</text>\n";
        break;
      }
    }
    out += "</g>\n";
  }
};

// The narrowest and the lowest a burst's band is drawn, in pixels, so that
// a burst written in an instant still reads as a box.
constexpr double least_band_width = 10;
constexpr double least_band_height = 4;
// A missing mark's width and least height, in pixels; marks of a sender
// closer than mark_gap are drawn as one.
constexpr double mark_width = 6;
constexpr double least_mark_height = 6;
constexpr double mark_gap = 2;
// Missing marks labelled, at most; missing marks and notices that labels
// keep clear of, at most.
constexpr size_t missing_labels = 12;
constexpr size_t labelled_marks = 100;

// The time span a burst with nothing of it timed may lie in: after the
// last message of the sender's burst before it that was timed, before the
// first of the one after; false where neither is known.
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

// The bands of the bursts, behind everything; their labels (one sender's)
// on the board.
void append_bands(std::string& out, const graph_frame& f, std::span<const plot_sender> senders,
                  const std::vector<burst_view>& views, double top, double bottom,
                  label_board& labels) {
  out += "<g class=\"bands\">\n";
  const bool labelled = senders.size() == 1 && views.size() <= 20;
  // Each band's box, for the labels after them all.
  std::vector<std::array<double, 4>> boxes;
  for (size_t i = 0; i < views.size(); ++i) {
    const burst_view& v = views[i];
    const char* colour = colour_of(v.sender);
    double y0 = std::clamp(f.y.at(static_cast<double>(v.last) + 0.5), top, bottom);
    double y1 = std::clamp(f.y.at(static_cast<double>(v.first) - 0.5), top, bottom);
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
      x0 = f.x.at(static_cast<double>(v.time_first - f.origin));
      x1 = f.x.at(static_cast<double>(v.time_last - f.origin));
    } else {
      int64_t from = 0;
      int64_t to = 0;
      bool has_from = false;
      bool has_to = false;
      untimed_span(views, i, from, to, has_from, has_to);
      if (has_from)
        x0 = f.x.at(static_cast<double>(from - f.origin)) + 4;
      if (has_to)
        x1 = f.x.at(static_cast<double>(to - f.origin)) - 4;
    }
    if (x1 - x0 < least_band_width) {
      const double middle = std::clamp((x0 + x1) / 2, left + 1 + least_band_width / 2,
                                       right - 1 - least_band_width / 2);
      x0 = middle - least_band_width / 2;
      x1 = middle + least_band_width / 2;
    }
    // One sender's bands filled; several senders' bands, which overlap,
    // mostly their outlines, so that their colours do not mix to mud.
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
  // The labels: beside the band's top, else inside it, above or below it.
  for (size_t i = 0; i < views.size(); ++i) {
    const burst_view& v = views[i];
    const bool placed = v.timed && has_times(senders[v.sender]);
    std::string label = burst_label(v, senders[v.sender]);
    if (!placed)
      label += v.received == 0 ? ": none received" : ": not timed";
    const auto& b = boxes[i];
    const char* attributes =
        "fill=\"#333\" stroke=\"#fff\" stroke-width=\"3\" paint-order=\"stroke\"";
    // A band with nothing of it timed is wide: its label inside it first.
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

// A missing mark: one kept range, or several of a sender too close to
// tell apart at the picture's scale, drawn as one.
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

// Each sender's kept missing ranges as marks, those that touch merged.
std::vector<missing_mark> missing_marks(const graph_frame& f, std::span<const plot_sender> senders,
                                        double top, double bottom) {
  std::vector<missing_mark> marks;
  for (const plot_sender& s : senders) {
    const check_tally& t = *s.tally;
    const size_t first = marks.size();
    const uint64_t kept = std::min<uint64_t>(t.missing_range_count, max_ranges);
    for (uint64_t i = 0; i < kept; ++i) {
      const number_range& r = t.missing_ranges[i];
      int64_t when = 0;
      missing_mark m;
      m.placed = range_time_of(s, r, when);
      m.x0 = m.placed ? f.x.at(static_cast<double>(when - f.origin)) + 3 : left + 3;
      m.x0 = std::min(m.x0, right - 1 - mark_width);
      m.x1 = m.x0 + mark_width;
      m.y0 = std::clamp(f.y.at(static_cast<double>(r.last) + 0.5), top, bottom);
      m.y1 = std::clamp(f.y.at(static_cast<double>(r.first) - 0.5), top, bottom);
      if (m.y1 - m.y0 < least_mark_height) {
        const double middle = std::clamp((m.y0 + m.y1) / 2, top + least_mark_height / 2,
                                         bottom - least_mark_height / 2);
        m.y0 = middle - least_mark_height / 2;
        m.y1 = middle + least_mark_height / 2;
      }
      m.ranges = 1;
      m.messages = r.last - r.first + 1;
      m.title = range_text(r);
      // Merged with a mark of the sender's that it touches, and on until
      // none touches another.
      bool merged = true;
      while (merged) {
        merged = false;
        for (size_t k = first; k < marks.size(); ++k) {
          missing_mark& o = marks[k];
          if (o.placed != m.placed || m.x0 > o.x1 + mark_gap || o.x0 > m.x1 + mark_gap ||
              m.y0 > o.y1 + mark_gap || o.y0 > m.y1 + mark_gap)
            continue;
          m.x0 = std::min(m.x0, o.x0);
          m.x1 = std::max(m.x1, o.x1);
          m.y0 = std::min(m.y0, o.y0);
          m.y1 = std::max(m.y1, o.y1);
          m.ranges += o.ranges;
          m.messages += o.messages;
          m.title = o.title + ", " + m.title;
          marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(k));
          merged = true;
          break;
        }
      }
      marks.push_back(std::move(m));
    }
  }
  return marks;
}

// A red mark for each kept missing range where it fell, ranges too close
// to tell apart merged into one mark.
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
      // The last point drawn, in whole pixels: a joined point on the same
      // pixel adds nothing but bytes, unless it ends its run.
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

void append_notices(std::string& out, const graph_frame& f, std::span<const plot_sender> senders,
                    double top, double bottom, label_board& labels) {
  out += "<g class=\"notices\" font-size=\"12\">\n";
  size_t timed = 0;
  for (size_t i = 0; i < senders.size(); ++i) {
    const plot_sender& s = senders[i];
    if (s.trace == nullptr || !has_times(s))
      continue;
    for (const trace_notice& n : s.trace->notices) {
      if (!n.timed)
        continue;
      const double x = f.x.at(static_cast<double>(n.time - f.origin));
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
      // The first notices labelled: a graph holds no more labels than
      // that, and each asked for costs a look at those placed.
      const bool labelled = ++timed <= labelled_marks;
      if (labelled)
        labels.block(x - 6, top, x + 6, top + 10);
      std::string label =
          n.dropped > 0 ? "dropped " + short_count(n.dropped) : std::string("drops (no count)");
      if (n.owner == notice_owner::other)
        label = "other's: " + label;
      else if (n.owner == notice_owner::unknown)
        label = "whose? " + label;
      // The first row near its mark, on either side, where it is free.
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

// The legend: a line per sender (the first legend_senders), then the keys.
double append_legend(std::string& out, std::span<const plot_sender> senders, bool timed,
                     bool bursts, double top) {
  double y = top;
  out += "<g class=\"legend\" font-size=\"13\" fill=\"#222\">\n";
  for (size_t i = 0; i < senders.size() && i < legend_senders; ++i) {
    const plot_sender& s = senders[i];
    const check_tally& t = *s.tally;
    append_format(out,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                  "stroke-width=\"4\"/>",
                  left, y - 4, left + 26, y - 4, colour_of(i));
    std::string text = sender_name(s) + ": received " + std::to_string(t.received);
    if (t.plan != nullptr)
      text += " of " + std::to_string(plan_total(*t.plan)) + " sent";
    text +=
        ", missing " + std::to_string(t.missing) + ", result " + outcome_text(check_outcome_of(t));
    append_text(out, left + 34, y, "", fit_text(text, 13, right - left - 34));
    y += 20;
  }
  if (senders.size() > legend_senders) {
    append_text(out, left + 34, y, "",
                "and " + std::to_string(senders.size() - legend_senders) + " more senders");
    y += 20;
  }
  // The keys of the graph's marks.
  if (!timed) {
    out += "</g>\n";
    return y - 10;
  }
  double x = left;
  if (bursts) {
    append_format(out,
                  "<rect x=\"%.1f\" y=\"%.1f\" width=\"26\" height=\"12\" fill=\"%s\" "
                  "fill-opacity=\"0.16\" stroke=\"%s\" stroke-opacity=\"0.5\"/>",
                  x, y - 12, colour_of(0), colour_of(0));
    append_text(out, x + 34, y, "", "a burst of the report: its numbers, when they were written");
    x += 470;
  }
  append_format(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"5\" height=\"14\" fill=\"%s\"/>", x,
                y - 13, missing_colour);
  append_text(out, x + 12, y, "", "missing range");
  x += 140;
  append_format(out,
                "<path d=\"M%.1f %.1fl-6 -10h12z\" fill=\"%s\" stroke=\"#222\" "
                "stroke-width=\"0.6\"/>",
                x, y + 1, colour_of(0));
  append_text(out, x + 12, y, "", "drop notice, what it gives as dropped");
  out += "</g>\n";
  return y + 10;
}

// The graph; merged_ranges and merged_marks count the missing ranges drawn
// merged and the marks they were drawn as.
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
  // A margin inside the frame, so that marks at either end stay inside it.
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

double append_bars(std::string& out, std::span<const plot_sender> senders,
                   const std::vector<burst_view>& views, double top) {
  append_text(out, left, top + 14, "font-size=\"15\" font-weight=\"bold\" fill=\"#222\"",
              "Per burst: sent, received, missing and folded messages; the rate received");
  // The bars' keys.
  const struct {
    const char* name;
    const char* colour;
  } keys[] = {{"sent", sent_colour},
              {"received", colour_of(0)},
              {"missing", missing_colour},
              {"folded", folded_colour}};
  double kx = right - 330;
  for (const auto& k : keys) {
    append_format(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"12\" height=\"12\" fill=\"%s\"/>", kx,
                  top + 3, k.colour);
    append_text(out, kx + 16, top + 14, "font-size=\"13\" fill=\"#222\"", k.name);
    kx += 82;
  }
  top += 30;
  if (views.empty()) {
    append_rect(out, left, top, right - left, note_height,
                "class=\"no-bursts\" fill=\"#f4f4f4\" stroke=\"#bbb\"/>\n");
    append_text(out, (left + right) / 2, top + note_height / 2 + 5,
                "text-anchor=\"middle\" font-size=\"15\" fill=\"#333\"",
                "No report given (-r or --sender): no bursts to compare.");
    return top + note_height + 20;
  }
  const size_t groups = std::min(views.size(), max_bar_groups);
  uint64_t highest = 1;
  for (size_t g = 0; g < groups; ++g) {
    const burst_view& v = views[g];
    highest = std::max({highest, v.sent, v.received, v.missing, v.folded});
  }
  const double step = std::max(1.0, nice_step(static_cast<double>(highest), 4));
  const double ceiling = std::ceil(static_cast<double>(highest) / step) * step;
  const double bottom = top + bars_height;
  const axis_scale y{0, ceiling, bottom, top};
  out += "<g class=\"bars\">\n";
  append_rect(out, left, top, right - left, bars_height, "fill=\"#fff\" stroke=\"#888\"/>\n");
  out += "<g class=\"bar-axis\" font-size=\"13\" fill=\"#222\">\n";
  for (double v = 0; v <= ceiling + step * 1e-9; v += step) {
    append_format(out,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>"
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#222\"/>",
                  left, y.at(v), right, y.at(v), left - 5, y.at(v), left, y.at(v));
    append_text(out, left - 8, y.at(v) + 4, "text-anchor=\"end\"",
                short_count(static_cast<uint64_t>(v)));
  }
  append_format(out,
                "<text transform=\"translate(%.1f %.1f) rotate(-90)\" text-anchor=\"middle\" "
                "font-size=\"14\">messages</text>\n",
                left - 70, (top + bottom) / 2);
  out += "</g>\n";
  const double width = (right - left) / static_cast<double>(groups);
  const double bar = std::min(22.0, width * 0.8 / 4);
  for (size_t g = 0; g < groups; ++g) {
    const burst_view& v = views[g];
    const plot_sender& s = senders[v.sender];
    const double x0 = left + width * static_cast<double>(g) + (width - 4 * bar) / 2;
    append_format(out, "<g class=\"bar-group\" data-sender=\"%zu\" data-burst=\"%zu\">",
                  v.sender + 1, v.burst + 1);
    const struct {
      const char* name;
      const char* colour;
      uint64_t value;
    } bars[] = {{"sent", sent_colour, v.sent},
                {"received", colour_of(v.sender), v.received},
                {"missing", missing_colour, v.missing},
                {"folded", folded_colour, v.folded}};
    for (size_t k = 0; k < 4; ++k) {
      // A count that is not 0 stays in sight, if only as a sliver.
      double h = bottom - y.at(static_cast<double>(bars[k].value));
      if (bars[k].value > 0)
        h = std::max(h, 2.0);
      char attributes[96];
      std::snprintf(attributes, sizeof attributes, "class=\"bar bar-%s\" fill=\"%s\"/>",
                    bars[k].name, bars[k].colour);
      append_rect(out, x0 + bar * static_cast<double>(k), bottom - h, bar * 0.92, h, attributes);
    }
    const double rate = rate_of(v);
    std::string title = sender_name(s) + ", " + burst_label(v, s) + ": sent " +
                        (v.burst < s.tally->bursts.size() ? std::to_string(v.sent) : "unknown") +
                        ", received " + std::to_string(v.received) + ", missing " +
                        std::to_string(v.missing) + ", folded " + std::to_string(v.folded) +
                        ", duplicated " + std::to_string(v.duplicated) + ", received at " +
                        (rate < 0 ? "a rate unknown" : rate_text(rate));
    out += "<title>";
    append_xml_text(out, title);
    out += "</title>";
    const double middle = left + width * (static_cast<double>(g) + 0.5);
    // Its number, for several senders after its host (cut to fit), and
    // its rate, each where it fits under its group.
    const double room = width - 6;
    std::string name =
        v.burst < s.tally->bursts.size() ? std::to_string(v.burst + 1) : std::string("u");
    if (senders.size() > 1 && room >= 60)
      name = fit_text(s.host, 12, room - text_width(" " + name, 12)) + " " + name;
    if (text_width(name, 12) <= room)
      append_text(out, middle, bottom + 16, "text-anchor=\"middle\" font-size=\"12\" fill=\"#222\"",
                  name);
    const std::string rate_label = rate < 0 ? "rate unknown" : rate_text(rate);
    if (width >= 70 && text_width(rate_label, 12) <= room)
      append_text(out, middle, bottom + 32, "text-anchor=\"middle\" font-size=\"12\" fill=\"#222\"",
                  rate_label);
    out += "</g>\n";
  }
  out += "</g>\n";
  double y_next = bottom + (width >= 70 ? 38 : 22);
  append_text(
      out, (left + right) / 2, y_next + 12, "text-anchor=\"middle\" font-size=\"14\" fill=\"#222\"",
      std::string(senders.size() > 1 ? "bursts, sender by sender in the legend's order" : "burst") +
          (width >= 70 ? "; below each, the rate over its messages' span in the log" : ""));
  y_next += 24;
  if (views.size() > groups) {
    append_text(out, left, y_next + 12, "font-size=\"13\" fill=\"#222\"",
                "the first " + std::to_string(groups) + " of " + std::to_string(views.size()) +
                    " bursts are drawn");
    y_next += 20;
  }
  return y_next;
}

std::string title_of(std::span<const plot_sender> senders, check_outcome outcome) {
  if (senders.size() == 1)
    return "syslog-burst-check: " + sender_name(senders.front()) + ": " + outcome_text(outcome);
  return "syslog-burst-check: " + std::to_string(senders.size()) + " senders: overall " +
         outcome_text(outcome);
}

// What the picture leaves out or could not place, a line each.
std::vector<std::string> notes_of(std::span<const plot_sender> senders) {
  std::vector<std::string> notes;
  uint64_t ranges = 0;
  uint64_t kept = 0;
  uint64_t merged = 0;
  uint64_t untimed = 0;
  uint64_t left_out = 0;
  for (const plot_sender& s : senders) {
    ranges += s.tally->missing_range_count;
    kept += std::min<uint64_t>(s.tally->missing_range_count, max_ranges);
    if (s.trace == nullptr)
      continue;
    merged += s.trace->merged_gaps;
    left_out += s.trace->notices_left_out;
    for (const trace_notice& n : s.trace->notices)
      untimed += n.timed ? 0 : 1;
  }
  if (ranges > kept)
    notes.push_back("the first " + std::to_string(kept) + " of " + std::to_string(ranges) +
                    " missing ranges are marked");
  if (merged > 0)
    notes.push_back(std::to_string(merged) + " smaller gap" + plural(merged) +
                    " drawn joined: more than the picture keeps");
  if (untimed > 0)
    notes.push_back(std::to_string(untimed) + " drop notice" + plural(untimed) +
                    " without a time not marked");
  if (left_out > 0)
    notes.push_back(std::to_string(left_out) + " drop notice" + plural(left_out) +
                    " past the first " + std::to_string(max_trace_notices) + " not marked");
  return notes;
}

}  // namespace

void append_xml_text(std::string& out, std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = byte(i);
    switch (c) {
      case '&':
        out += "&amp;";
        ++i;
        continue;
      case '<':
        out += "&lt;";
        ++i;
        continue;
      case '>':
        out += "&gt;";
        ++i;
        continue;
      case '"':
        out += "&quot;";
        ++i;
        continue;
      case '\'':
        out += "&apos;";
        ++i;
        continue;
      default:
        break;
    }
    if (c < 0x80) {
      // XML 1.0 allows tab, newline and carriage return of the controls.
      if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
        out += static_cast<char>(c);
      else
        out += "\xef\xbf\xbd";
      ++i;
      continue;
    }
    // The length of the sequence c opens, and the smallest code point of
    // that length, so that an overlong form is refused.
    size_t length = 0;
    uint32_t code = 0;
    uint32_t least = 0;
    if (c >= 0xc2 && c <= 0xdf) {
      length = 2;
      code = c & 0x1f;
      least = 0x80;
    } else if (c >= 0xe0 && c <= 0xef) {
      length = 3;
      code = c & 0x0f;
      least = 0x800;
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4;
      code = c & 0x07;
      least = 0x10000;
    }
    bool good = length > 0 && i + length <= text.size();
    for (size_t k = 1; good && k < length; ++k) {
      if ((byte(i + k) & 0xc0) != 0x80)
        good = false;
      else
        code = (code << 6) | (byte(i + k) & 0x3f);
    }
    // No surrogates, nothing past U+10FFFF, and none of U+FFFE and U+FFFF.
    good = good && code >= least && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff) &&
           code != 0xfffe && code != 0xffff;
    if (good) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += "\xef\xbf\xbd";
      ++i;
    }
  }
}

std::string short_count(uint64_t n) {
  char text[32];
  if (n < 10000)
    std::snprintf(text, sizeof text, "%llu", ull(n));
  else if (n < 1000000)
    std::snprintf(text, sizeof text, "%.3gk", static_cast<double>(n) / 1e3);
  else if (n < 1000000000)
    std::snprintf(text, sizeof text, "%.3gM", static_cast<double>(n) / 1e6);
  else
    std::snprintf(text, sizeof text, "%.3gG", static_cast<double>(n) / 1e9);
  return text;
}

std::string format_plot(const plot_run& run) {
  const std::span<const plot_sender> senders = run.senders;
  std::vector<burst_view> views;
  for (size_t i = 0; i < senders.size(); ++i) {
    const std::vector<burst_view> v = bursts_of(senders[i], i);
    views.insert(views.end(), v.begin(), v.end());
  }
  check_outcome outcome = senders.empty() ? check_outcome::nothing_received : check_outcome::ok;
  for (size_t i = 0; i < senders.size(); ++i) {
    const check_outcome o = check_outcome_of(*senders[i].tally);
    outcome = i == 0 ? o : worse_outcome(outcome, o);
  }
  std::string body;
  const double legend_top = 96;
  const bool timed = std::any_of(senders.begin(), senders.end(), has_times);
  double y = append_legend(body, senders, timed, !views.empty(), legend_top);
  uint64_t merged_ranges = 0;
  uint64_t merged_marks = 0;
  y = append_graph(body, senders, views, y + 14, merged_ranges, merged_marks);
  y = append_bars(body, senders, views, y);
  std::vector<std::string> notes = notes_of(senders);
  if (merged_ranges > 0)
    notes.push_back(std::to_string(merged_ranges) + " missing ranges drawn as " +
                    std::to_string(merged_marks) + " mark" + plural(merged_marks) +
                    ": ranges closer than the picture can show apart are merged (each mark's "
                    "title lists its ranges)");
  for (const std::string& note : notes) {
    append_text(body, left, y + 12, "class=\"note\" font-size=\"13\" fill=\"#222\"", note);
    y += 20;
  }
  const int height = static_cast<int>(std::ceil(y + 16));

  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  append_format(out,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                "viewBox=\"0 0 %d %d\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\">\n",
                plot_width, height, plot_width, height);
  const std::string title = title_of(senders, outcome);
  out += "<title>";
  append_xml_text(out, title);
  out += "</title>\n";
  append_rect(out, 0, 0, plot_width, height, "fill=\"#fff\"/>\n");
  append_text(out, left, 36, "class=\"title\" font-size=\"22\" font-weight=\"bold\" fill=\"#111\"",
              fit_text(title, 22, plot_width - left - 20, true));
  // The subtitle: what was read, and in what resolution.
  uint64_t received = 0;
  uint64_t sent = 0;
  uint64_t missing = 0;
  bool planned = false;
  time_resolution resolution = time_resolution::none;
  for (const plot_sender& s : senders) {
    received += s.tally->received;
    missing += s.tally->missing;
    if (s.tally->plan != nullptr) {
      planned = true;
      sent += plan_total(*s.tally->plan);
    }
    if (has_times(s) && (resolution == time_resolution::none || s.trace->resolution < resolution))
      resolution = s.trace->resolution;
  }
  std::string subtitle = "lines read " + std::to_string(run.lines) + "; received " +
                         std::to_string(received) +
                         (planned ? " of " + std::to_string(sent) + " sent" : std::string()) +
                         ", missing " + std::to_string(missing) + "; " +
                         (resolution == time_resolution::microsecond ? "times to the microsecond"
                          : resolution == time_resolution::second    ? "times to the second"
                                                                     : "no times in the log");
  append_text(out, left, 64, "class=\"subtitle\" font-size=\"14\" fill=\"#333\"",
              fit_text(subtitle, 14, plot_width - left - 20));
  out += body;
  out += "</svg>\n";
  return out;
}
