#include "check/report/ramp_plot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "check/report/format.h"
#include "check/report/plot.h"
#include "check/report/svg.h"

namespace {

// The picture's frame, in pixels, with the same margins as the burst
// picture.
constexpr double left = 100;
constexpr double right = plot_width - 40;
constexpr double latency_height = 280;
constexpr double note_height = 70;
constexpr double column_height = 170;
// The smallest size a mark is drawn at, so that a short band or a small
// bar stays visible.
constexpr double least_mark = 2;

constexpr const char* p50_colour = "#08306b";
constexpr const char* p90_colour = "#2171b5";
constexpr const char* p99_colour = "#6baed6";
constexpr const char* max_colour = "#c6dbef";
constexpr const char* offered_colour = "#9a9a9a";
constexpr const char* received_colour = "#0072b2";
constexpr const char* lost_colour = "#c8102e";
constexpr const char* accounted_colour = "#7b5ea7";
constexpr const char* cpu_colour = "#009e73";
constexpr const char* knee_colour = "#c8102e";
constexpr const char* label_halo = "stroke=\"#fff\" stroke-width=\"3\" paint-order=\"stroke\"";

// Returns a tick's label for a latency in microseconds: "10 µs", "1 ms",
// "100 s".
std::string latency_text(double us) {
  char text[32];
  if (us < 1000)
    std::snprintf(text, sizeof text, "%g \xc2\xb5s", us);
  else if (us < 1e6)
    std::snprintf(text, sizeof text, "%g ms", us / 1e3);
  else
    std::snprintf(text, sizeof text, "%g s", us / 1e6);
  return text;
}

std::string percent_text(double percent) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g%%", percent);
  return text;
}

// Returns the title's verdict: where the ramp held and where it failed.
std::string title_of(const ramp_plot_figures& f) {
  const std::string title = f.program + ": ";
  if (f.steps.empty())
    return title + "a ramp of no steps";
  if (f.knee < 0)
    return title + "every step held";
  const auto k = static_cast<size_t>(f.knee);
  if (k == 0)
    return title + "failed from step 1 (" + rate_text(f.steps[k].rate) + ")";
  return title + "held to " + rate_text(f.steps[k - 1].rate) + ", knee at step " +
         std::to_string(k + 1) + " (" + rate_text(f.steps[k].rate) + ")";
}

// Returns the subtitle: the ramp's steps, then the record's own words.
std::string subtitle_of(const ramp_plot_figures& f) {
  std::string line = "ramp of " + std::to_string(f.steps.size()) + " step" + plural(f.steps.size());
  // Find the lowest and the highest rate, since a ramp may end on a low
  // step.
  double lowest = 0;
  double highest = 0;
  for (size_t i = 0; i < f.steps.size(); ++i) {
    lowest = i == 0 ? f.steps[i].rate : std::min(lowest, f.steps[i].rate);
    highest = std::max(highest, f.steps[i].rate);
  }
  if (!f.steps.empty())
    line += ", " + rate_text(lowest);
  if (highest > lowest)
    line += " to " + rate_text(highest);
  return f.subtitle.empty() ? line : line + "; " + f.subtitle;
}

// Appends a key at x: a swatch and its text. swatch holds the rect's
// attributes after its box. Returns the x after the key.
double append_key(std::string& out, double x, double y, const char* swatch, std::string_view text) {
  append_format(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"14\" height=\"12\" %s/>", x, y - 11,
                swatch);
  append_text(out, x + 19, y, "", text);
  return x + 19 + text_width(text, 13) + 22;
}

double append_legend(std::string& out, const ramp_plot_figures& f, double y) {
  out += "<g class=\"legend\" font-size=\"13\" fill=\"#222\">\n";
  double x = left;
  if (!f.bands.empty()) {
    append_text(out, x, y, "", "latency:");
    x += text_width("latency:", 13) + 10;
    char swatch[64];
    const struct {
      const char* colour;
      const char* text;
    } keys[] = {{p50_colour, "p50"},
                {p90_colour, "p50 to p90"},
                {p99_colour, "p90 to p99"},
                {max_colour, "p99 to max"}};
    for (const auto& k : keys) {
      std::snprintf(swatch, sizeof swatch, "fill=\"%s\"", k.colour);
      x = append_key(out, x, y, swatch, k.text);
    }
  }
  if (f.knee >= 0) {
    char swatch[96];
    std::snprintf(swatch, sizeof swatch, "fill=\"%s\" fill-opacity=\"0.12\" stroke=\"%s\"",
                  knee_colour, knee_colour);
    append_key(out, x, y, swatch, "knee: the first step that failed");
  }
  out += "</g>\n";
  return y + 12;
}

// Appends the latency graph's bands, which lie behind the steps' lines.
void append_bands(std::string& out, const std::vector<ramp_plot_band>& bands, const axis_scale& x,
                  const axis_scale& y, double top, double bottom) {
  const auto at = [&](uint64_t us) {
    return std::clamp(y.at(std::log10(std::max<double>(static_cast<double>(us), 1))), top, bottom);
  };
  out += "<g class=\"latency-bands\">\n";
  for (const ramp_plot_band& b : bands) {
    double x0 = x.at(b.start);
    double x1 = std::max(x.at(b.start + b.length), x0 + least_mark);
    x1 = std::min(x1, right - 1);
    x0 = std::min(x0, x1 - least_mark);
    const struct {
      const char* name;
      const char* colour;
      uint64_t low;
      uint64_t high;
    } parts[] = {{"max", max_colour, b.p99, b.max},
                 {"p99", p99_colour, b.p90, b.p99},
                 {"p90", p90_colour, b.p50, b.p90},
                 {"p50", p50_colour, b.p50, b.p50}};
    for (const auto& p : parts) {
      double y0 = at(p.high);
      double y1 = at(p.low);
      if (y1 - y0 < least_mark) {
        const double middle = std::clamp((y0 + y1) / 2, top + 1, bottom - 1);
        y0 = middle - least_mark / 2;
        y1 = middle + least_mark / 2;
      }
      char attributes[96];
      std::snprintf(attributes, sizeof attributes,
                    "class=\"latency-band\" data-band=\"%s\" fill=\"%s\"/>", p.name, p.colour);
      append_rect(out, x0, y0, x1 - x0, y1 - y0, attributes);
    }
  }
  out += "</g>\n";
}

void append_latency_axes(std::string& out, const axis_scale& x, double span, const axis_scale& y,
                         int decade_from, int decade_to, double top, double bottom) {
  const double step = nice_step(span, 10);
  const int decimals = decimals_of(step);
  out += "<g class=\"x-axis\" font-size=\"13\" fill=\"#222\">\n";
  for (double v = 0; v <= span + step * 1e-9; v += step) {
    append_format(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#222\"/>",
                  x.at(v), bottom, x.at(v), bottom + 5);
    char label[48];
    std::snprintf(label, sizeof label, "%.*f", decimals, v);
    append_text(out, x.at(v), bottom + 20, "text-anchor=\"middle\"", label);
  }
  append_text(out, (left + right) / 2, bottom + 42, "text-anchor=\"middle\" font-size=\"14\"",
              "time since the first step's start (s)");
  out += "</g>\n<g class=\"y-axis\" font-size=\"13\" fill=\"#222\">\n";
  // Past eight decades only every other one is labelled, so that labels
  // stay apart.
  const int every = decade_to - decade_from > 8 ? 2 : 1;
  for (int d = decade_from; d <= decade_to; d += every) {
    const double at = y.at(d);
    append_format(out,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>"
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#222\"/>",
                  left, at, right, at, left - 5, at, left, at);
    append_text(out, left - 8, at + 4, "text-anchor=\"end\"", latency_text(std::pow(10.0, d)));
  }
  append_format(out,
                "<text transform=\"translate(%.1f %.1f) rotate(-90)\" text-anchor=\"middle\" "
                "font-size=\"14\">latency (log scale)</text>\n",
                left - 76, (top + bottom) / 2);
  out += "</g>\n";
}

// Appends the knee's span over the latency graph, behind the bands.
void append_knee_span(std::string& out, const ramp_plot_figures& f, const axis_scale& x, double top,
                      double bottom) {
  if (f.knee < 0)
    return;
  const ramp_plot_step& k = f.steps[static_cast<size_t>(f.knee)];
  const double x0 = x.at(k.start);
  const double x1 = std::max(x.at(k.start + k.length), x0 + 4);
  char attributes[160];
  std::snprintf(attributes, sizeof attributes,
                "class=\"knee\" fill=\"%s\" fill-opacity=\"0.10\" stroke=\"%s\" "
                "stroke-dasharray=\"6 4\"/>\n",
                knee_colour, knee_colour);
  append_rect(out, x0, top, x1 - x0, bottom - top, attributes);
}

// Appends the knee's label over the bands, after the span's start or, if
// it does not fit there, before it.
void append_knee_label(std::string& out, const ramp_plot_figures& f, const axis_scale& x,
                       double top) {
  const ramp_plot_step& k = f.steps[static_cast<size_t>(f.knee)];
  const double x0 = x.at(k.start);
  const std::string label = "knee: step " + std::to_string(f.knee + 1);
  const double width = text_width(label, 12, true);
  const bool after = x0 + 4 + width <= right - 4;
  append_format(out, "<text x=\"%.1f\" y=\"%.1f\" fill=\"%s\" font-weight=\"bold\" %s>%s</text>\n",
                after ? x0 + 4 : x0 - 4 - width, top + 32, knee_colour, label_halo, label.c_str());
}

// Appends the steps' starts over the latency graph, their labels where
// they fit, and the knee's label.
void append_step_marks(std::string& out, const ramp_plot_figures& f, const axis_scale& x,
                       double top, double bottom) {
  out += "<g class=\"step-marks\" font-size=\"12\" fill=\"#333\">\n";
  if (f.knee >= 0)
    append_knee_label(out, f, x, top);
  for (size_t s = 0; s < f.steps.size(); ++s) {
    const double at = x.at(f.steps[s].start);
    append_format(out,
                  "<line class=\"step-start\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
                  "stroke=\"#555\" stroke-dasharray=\"3 3\"/>\n",
                  at, top, at, bottom);
    // Write a step's number only where it fits before the next start.
    const std::string label = "step " + std::to_string(s + 1);
    const double next = s + 1 < f.steps.size() ? x.at(f.steps[s + 1].start) : right;
    if (at + 3 + text_width(label, 12) + 3 <= next)
      append_format(out, "<text x=\"%.1f\" y=\"%.1f\" %s>%s</text>\n", at + 3, top + 15, label_halo,
                    label.c_str());
  }
  out += "</g>\n";
}

// Appends a part's heading at top. Returns the y below it.
double append_heading(std::string& out, double top, std::string_view text) {
  append_text(out, left, top + 14, "font-size=\"15\" font-weight=\"bold\" fill=\"#222\"", text);
  return top + 26;
}

double append_latency(std::string& out, const ramp_plot_figures& f, double top) {
  top = append_heading(out, top,
                       "Latency over time: each second's messages, by when they were meant to go "
                       "out");
  if (f.bands.empty()) {
    append_rect(out, left, top, right - left, note_height,
                "class=\"no-latency\" fill=\"#f4f4f4\" stroke=\"#bbb\"/>\n");
    append_text(out, (left + right) / 2, top + note_height / 2 + 5,
                "text-anchor=\"middle\" font-size=\"14\" fill=\"#333\"",
                fit_text(f.latency_note, 14, right - left - 20));
    return top + note_height + 20;
  }
  double span = 0;
  uint64_t low = UINT64_MAX;
  uint64_t high = 1;
  for (const ramp_plot_step& s : f.steps)
    span = std::max(span, s.start + s.length);
  for (const ramp_plot_band& b : f.bands) {
    span = std::max(span, b.start + b.length);
    low = std::min(low, std::max<uint64_t>(b.p50, 1));
    high = std::max(high, b.max);
  }
  span = std::max(span, 1.0);
  const int decade_from = static_cast<int>(std::floor(std::log10(static_cast<double>(low))));
  // A little room above the highest band, so that it does not touch the
  // frame or the steps' labels.
  int decade_to = static_cast<int>(std::ceil(std::log10(static_cast<double>(high)) + 0.2));
  decade_to = std::max(decade_to, decade_from + 1);
  const double bottom = top + latency_height;
  const axis_scale x{0, span, left + 4, right - 4};
  const axis_scale y{static_cast<double>(decade_from), static_cast<double>(decade_to), bottom, top};
  append_rect(out, left, top, right - left, latency_height,
              "class=\"graph\" fill=\"#fff\" stroke=\"#888\"/>\n");
  append_latency_axes(out, x, span, y, decade_from, decade_to, top, bottom);
  append_knee_span(out, f, x, top, bottom);
  append_bands(out, f.bands, x, y, top, bottom);
  append_step_marks(out, f, x, top, bottom);
  append_rect(out, left, top, right - left, latency_height, "fill=\"none\" stroke=\"#888\"/>\n");
  return bottom + 56;
}

// Appends a column part's frame, the knee's column and the value axis
// from 0 to ceiling, with a tick every step. label makes each tick's
// label.
template <typename Label>
void append_column_frame(std::string& out, const ramp_plot_figures& f, const axis_scale& y,
                         double step, double ceiling, const char* unit, Label label) {
  const double top = y.p1;
  const double bottom = y.p0;
  append_rect(out, left, top, right - left, column_height, "fill=\"#fff\" stroke=\"#888\"/>\n");
  if (f.knee >= 0) {
    const double width = (right - left) / static_cast<double>(f.steps.size());
    char attributes[128];
    std::snprintf(attributes, sizeof attributes,
                  "class=\"knee\" fill=\"%s\" fill-opacity=\"0.10\" stroke=\"none\"/>\n",
                  knee_colour);
    append_rect(out, left + width * static_cast<double>(f.knee), top, width, column_height,
                attributes);
  }
  out += "<g class=\"column-axis\" font-size=\"13\" fill=\"#222\">\n";
  for (double v = 0; v <= ceiling + step * 1e-9; v += step) {
    append_format(out,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>"
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#222\"/>",
                  left, y.at(v), right, y.at(v), left - 5, y.at(v), left, y.at(v));
    append_text(out, left - 8, y.at(v) + 4, "text-anchor=\"end\"", label(v));
  }
  append_format(out,
                "<text transform=\"translate(%.1f %.1f) rotate(-90)\" text-anchor=\"middle\" "
                "font-size=\"14\">%s</text>\n",
                left - 76, (top + bottom) / 2, unit);
  out += "</g>\n";
}

// Appends the step numbers under a column part, where they fit, and marks
// the knee's. Returns the y below them.
double append_step_numbers(std::string& out, const ramp_plot_figures& f, double bottom) {
  const double width = (right - left) / static_cast<double>(f.steps.size());
  out += "<g class=\"step-numbers\" font-size=\"12\" fill=\"#222\" text-anchor=\"middle\">\n";
  for (size_t s = 0; s < f.steps.size(); ++s) {
    const double middle = left + width * (static_cast<double>(s) + 0.5);
    std::string label = std::to_string(s + 1);
    const bool knee = f.knee >= 0 && s == static_cast<size_t>(f.knee);
    if (knee && text_width(label + " knee", 12, true) <= width - 6)
      label += " knee";
    if (text_width(label, 12, knee) <= width - 6)
      append_format(out, "<text x=\"%.1f\" y=\"%.1f\"%s>%s</text>\n", middle, bottom + 16,
                    knee ? " font-weight=\"bold\" fill=\"#c8102e\"" : "", label.c_str());
  }
  out += "</g>\n";
  return bottom + 22;
}

// Appends a bar of a column. A value that is not 0 always gets a visible
// height.
void append_bar(std::string& out, const char* kind, const char* colour, double x, double width,
                double value, const axis_scale& y, const std::string& title) {
  double h = y.p0 - y.at(value);
  if (value > 0)
    h = std::max(h, least_mark);
  append_format(out,
                "<rect class=\"%s\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" "
                "fill=\"%s\"><title>",
                kind, x, y.p0 - h, width, h, colour);
  append_xml_text(out, title);
  out += "</title></rect>\n";
}

// Appends the offered and the received rate of each step.
double append_rates(std::string& out, const ramp_plot_figures& f, double top) {
  top = append_heading(out, top, "Per step: the rate offered and the rate received");
  out += "<g class=\"legend\" font-size=\"13\" fill=\"#222\">\n";
  double kx = right - 250;
  kx = append_key(out, kx, top - 12, "fill=\"#9a9a9a\"", "offered");
  append_key(out, kx, top - 12, "fill=\"#0072b2\"", "received");
  out += "</g>\n";
  double highest = 1;
  for (const ramp_plot_step& s : f.steps)
    highest = std::max({highest, s.rate, s.received_rate});
  const double step = nice_step(highest, 4);
  const double ceiling = std::ceil(highest / step - 1e-9) * step;
  const double bottom = top + column_height;
  const axis_scale y{0, ceiling, bottom, top};
  append_column_frame(out, f, y, step, ceiling, "messages/s",
                      [](double v) { return short_count(static_cast<uint64_t>(std::llround(v))); });
  const double width = (right - left) / static_cast<double>(f.steps.size());
  const double bar = std::min(28.0, width * 0.8 / 2);
  for (size_t i = 0; i < f.steps.size(); ++i) {
    const ramp_plot_step& s = f.steps[i];
    const double x0 = left + width * static_cast<double>(i) + (width - 2 * bar) / 2;
    const std::string name = "step " + std::to_string(i + 1);
    append_bar(out, "rate-bar\" data-kind=\"offered", offered_colour, x0, bar * 0.92, s.rate, y,
               name + ": offered " + rate_text(s.rate));
    append_bar(out, "rate-bar\" data-kind=\"received", received_colour, x0 + bar, bar * 0.92,
               std::max(s.received_rate, 0.0), y,
               name + ": received " +
                   (s.received_rate < 0 ? std::string("none") : rate_text(s.received_rate)) + " (" +
                   std::to_string(s.received) + " of " + std::to_string(s.sent) + ")");
  }
  double y_next = append_step_numbers(out, f, bottom);
  // The offered rates under the numbers, where they fit.
  out += "<g class=\"step-rates\" font-size=\"12\" fill=\"#222\" text-anchor=\"middle\">\n";
  for (size_t i = 0; i < f.steps.size(); ++i) {
    const std::string label = rate_text(f.steps[i].rate);
    if (text_width(label, 12) <= width - 6)
      append_text(out, left + width * (static_cast<double>(i) + 0.5), y_next + 10, "", label);
  }
  out += "</g>\n";
  append_text(out, (left + right) / 2, y_next + 32,
              "text-anchor=\"middle\" font-size=\"14\" fill=\"#222\"",
              "step; below each, the rate it offered");
  return y_next + 52;
}

// Appends what each step lost and the part of it the notices account for.
double append_losses(std::string& out, const ramp_plot_figures& figures, double top) {
  top = append_heading(out, top, "Per step: messages lost, of those sent");
  out += "<g class=\"legend\" font-size=\"13\" fill=\"#222\">\n";
  double kx = right - 430;
  kx = append_key(out, kx, top - 12, "fill=\"#c8102e\"", "lost");
  append_key(out, kx, top - 12, "fill=\"#7b5ea7\"", "accounted for by drop notices");
  out += "</g>\n";
  const auto share = [](uint64_t part, uint64_t sent) {
    return sent == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(sent);
  };
  double highest = 0;
  for (const ramp_plot_step& s : figures.steps)
    highest = std::max(highest, share(s.missing, s.sent));
  const double step = highest > 0 ? nice_step(std::min(highest, 100.0), 4) : 1;
  // Room above the highest bar for its label.
  const double ceiling =
      highest > 0 ? std::ceil(std::min(highest * 1.15, 100.0) / step - 1e-9) * step : 1;
  const double bottom = top + column_height;
  const axis_scale y{0, ceiling, bottom, top};
  append_column_frame(out, figures, y, step, ceiling, "lost (% of sent)",
                      [](double v) { return percent_text(v); });
  const double width = (right - left) / static_cast<double>(figures.steps.size());
  const double bar = std::min(40.0, width * 0.6);
  out += "<g class=\"loss-labels\" font-size=\"12\" fill=\"#222\" text-anchor=\"middle\">\n";
  for (size_t i = 0; i < figures.steps.size(); ++i) {
    const ramp_plot_step& s = figures.steps[i];
    const double middle = left + width * (static_cast<double>(i) + 0.5);
    const double lost = std::min(share(s.missing, s.sent), ceiling);
    const std::string name = "step " + std::to_string(i + 1) + ": lost " +
                             std::to_string(s.missing) + " of " + std::to_string(s.sent);
    append_bar(out, "loss-bar", lost_colour, middle - bar / 2, bar, lost, y, name);
    const bool known = s.accounted >= 0;
    const auto accounted = static_cast<uint64_t>(std::max<int64_t>(s.accounted, 0));
    append_bar(out,
               known ? "accounted-bar\" data-accounted=\"known"
                     : "accounted-bar\" data-accounted=\"unknown",
               accounted_colour, middle - bar / 2, bar, std::min(share(accounted, s.sent), lost), y,
               known ? name + ", " + std::to_string(accounted) + " of them accounted for by notices"
                     : name + ", the notices do not say which step lost what they count");
    if (s.missing == 0)
      continue;
    std::string label = percent_text(share(s.missing, s.sent));
    if (!known)
      label += " ?";
    // Above the bar, or beside its top when the bar reaches the top.
    const double bar_top = y.at(lost) - (lost > 0 ? 0 : least_mark);
    const double label_width = text_width(label, 12);
    if (bar_top - 5 >= top + 14 && label_width <= width - 6)
      append_format(out, "<text x=\"%.1f\" y=\"%.1f\" %s>%s</text>\n", middle, bar_top - 5,
                    label_halo, label.c_str());
    else if (bar / 2 + 4 + label_width <= width / 2 - 3)
      append_format(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"start\" %s>%s</text>\n",
                    middle + bar / 2 + 4, bar_top + 12, label_halo, label.c_str());
  }
  out += "</g>\n";
  if (highest == 0)
    append_text(out, (left + right) / 2, top + column_height / 2 + 5,
                "text-anchor=\"middle\" font-size=\"14\" fill=\"#333\"", "no step lost a message");
  return append_step_numbers(out, figures, bottom) + 24;
}

// Appends the daemon's CPU for each step, or a line saying it is not
// known.
double append_cpu(std::string& out, const ramp_plot_figures& f, double top) {
  const bool known = std::any_of(f.steps.begin(), f.steps.end(),
                                 [](const ramp_plot_step& s) { return s.cpu >= 0; });
  if (!known) {
    append_text(out, left, top + 14, "class=\"no-cpu\" font-size=\"14\" fill=\"#333\"",
                f.cpu_note.empty() ? "The daemon's CPU per step: not known (no daemon was watched)."
                                   : f.cpu_note);
    return top + 30;
  }
  top = append_heading(out, top, "Per step: the daemon's CPU, in % of one CPU");
  double highest = 1;
  for (const ramp_plot_step& s : f.steps)
    highest = std::max(highest, s.cpu);
  const double step = nice_step(highest, 4);
  const double ceiling = std::ceil(highest / step - 1e-9) * step;
  const double bottom = top + column_height;
  const axis_scale y{0, ceiling, bottom, top};
  append_column_frame(out, f, y, step, ceiling, "CPU (%)",
                      [](double v) { return percent_text(v); });
  const double width = (right - left) / static_cast<double>(f.steps.size());
  const double bar = std::min(40.0, width * 0.6);
  for (size_t i = 0; i < f.steps.size(); ++i) {
    const ramp_plot_step& s = f.steps[i];
    const double middle = left + width * (static_cast<double>(i) + 0.5);
    append_bar(out, "cpu-bar", cpu_colour, middle - bar / 2, bar, std::max(s.cpu, 0.0), y,
               "step " + std::to_string(i + 1) + ": the daemon's CPU " +
                   (s.cpu < 0 ? std::string("not known") : percent_text(s.cpu)));
  }
  return append_step_numbers(out, f, bottom) + 24;
}

// Returns a note line for each thing the picture leaves out or makes
// coarse.
std::vector<std::string> notes_of(const ramp_plot_figures& f) {
  std::vector<std::string> notes;
  for (size_t i = 0; i < f.steps.size(); ++i) {
    if (f.steps[i].cut)
      notes.push_back("step " + std::to_string(i + 1) + " was cut short (INT or TERM)");
  }
  if (std::any_of(f.steps.begin(), f.steps.end(),
                  [](const ramp_plot_step& s) { return s.missing > 0 && s.accounted < 0; }))
    notes.push_back("?: the drop notices count messages lost but not which step lost them");
  double slot = 1;
  for (const ramp_plot_band& b : f.bands)
    slot = std::max(slot, b.length);
  if (slot > 1) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "each latency band is %g seconds' messages: the run is longer than the picture "
                  "keeps a band a second",
                  slot);
    notes.push_back(line);
  }
  notes.insert(notes.end(), f.notes.begin(), f.notes.end());
  return notes;
}

}  // namespace

std::string format_ramp_plot(const ramp_plot_figures& figures) {
  // Treat a knee past the last step as none, since every part indexes the
  // steps with it.
  ramp_plot_figures checked;
  const bool knee_known = figures.knee < static_cast<int64_t>(figures.steps.size());
  if (!knee_known) {
    checked = figures;
    checked.knee = -1;
  }
  const ramp_plot_figures& f = knee_known ? figures : checked;
  std::string body;
  double y = append_legend(body, f, 96);
  y = append_latency(body, f, y + 10);
  if (!f.steps.empty()) {
    y = append_rates(body, f, y);
    y = append_losses(body, f, y);
    y = append_cpu(body, f, y);
  }
  for (const std::string& note : notes_of(f)) {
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
  const std::string title = title_of(f);
  out += "<title>";
  append_xml_text(out, title);
  out += "</title>\n";
  append_rect(out, 0, 0, plot_width, height, "fill=\"#fff\"/>\n");
  append_text(out, left, 36, "class=\"title\" font-size=\"22\" font-weight=\"bold\" fill=\"#111\"",
              fit_text(title, 22, plot_width - left - 20, true));
  append_text(out, left, 64, "class=\"subtitle\" font-size=\"14\" fill=\"#333\"",
              fit_text(subtitle_of(f), 14, plot_width - left - 20));
  out += body;
  out += "</svg>\n";
  return out;
}
