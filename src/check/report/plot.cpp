#include "check/report/plot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "check/count/burst_plan.h"
#include "check/count/burst_times.h"
#include "check/report/format.h"
#include "check/report/plot_parts.h"
#include "check/report/svg.h"

namespace burst_plot {

// Host "a" with tag "-" reads "host a, every ident". The result is raw text and must be escaped
// when it is written into the picture.
std::string sender_name(const plot_sender& s) {
  std::string name;
  name += s.host == "-" ? "any host" : "host " + std::string(s.host);
  name += ", ";
  name += s.tag == "-" ? "every ident" : "ident " + std::string(s.tag);
  return name;
}

std::string number_text(uint64_t n) {
  // Message numbers are held unsigned, but what shown_number makes of them may be negative, so
  // numbers meant for the reader go through here and not straight to std::to_string.
  return std::to_string(shown_number(n));
}

std::string range_text(const number_range& r) {
  std::string text = number_text(r.first);
  // A range of one number is written alone. Two dots replace the dash as soon as either end is
  // negative, since "-3-2" would be hard to read where "-3..2" is not.
  if (r.last != r.first)
    text +=
        (shown_number(r.first) < 0 || shown_number(r.last) < 0 ? ".." : "-") + number_text(r.last);
  return text;
}

// The gate for whatever is placed by time. A sender that passes has a trace with at least one
// point, so points.front() may be read, and it has taken part in choosing the origin.
bool has_times(const plot_sender& s) {
  return s.trace != nullptr && s.trace->timed && !s.trace->points.empty();
}

std::string burst_label(const burst_view& v, const plot_sender& s) {
  return v.burst < s.tally->bursts.size() ? "burst " + std::to_string(v.burst + 1)
                                          : std::string("unreported burst");
}

namespace {

std::vector<burst_view> bursts_of(const plot_sender& sender, size_t index) {
  std::vector<burst_view> views;
  const check_tally& tally = *sender.tally;
  if (tally.plan == nullptr || tally.plan->bursts.empty())
    return views;
  const burst_plan& plan = *tally.plan;
  // A band shows one run. Runs counted together get no band, and neither
  // does a burst whose times go back (burst_drain).
  const bool timed = tally.times.active && tally.times.started && !runs_mixed(tally.runs);
  int64_t drain = 0;
  const auto folded = [&](size_t b) {
    return sender.trace != nullptr && b < sender.trace->folded.size() ? sender.trace->folded[b] : 0;
  };
  for (size_t b = 0; b < plan.bursts.size() && b < tally.bursts.size(); ++b) {
    burst_view view;
    view.sender = index;
    view.burst = b;
    view.first = plan.bursts[b].first;
    view.last = burst_end(plan.bursts[b]) - 1;
    view.sent = tally.bursts[b].expected;
    view.received = tally.bursts[b].received;
    view.missing = tally.bursts[b].missing;
    view.duplicated = tally.bursts[b].duplicated;
    view.folded = folded(b);
    if (timed && burst_drain(tally.times, b, drain)) {
      view.timed = true;
      view.time_first = tally.times.bursts[b].first;
      view.time_last = tally.times.bursts[b].last;
    }
    views.push_back(view);
  }
  if (plan.continues && tally.unreported.received > 0) {
    const size_t b = plan.bursts.size();
    burst_view view;
    view.sender = index;
    view.burst = b;
    view.first = tally.unreported_first;
    view.last = std::max(tally.highest, tally.unreported_first);
    view.received = tally.unreported.received;
    view.missing = tally.unreported.missing;
    view.duplicated = tally.unreported.duplicated;
    view.folded = folded(b);
    if (timed && burst_drain(tally.times, b, drain)) {
      view.timed = true;
      view.time_first = tally.times.bursts[b].first;
      view.time_last = tally.times.bursts[b].last;
    }
    views.push_back(view);
  }
  return views;
}

// Returns a burst's received rate over its drain, or a negative number
// when it is unknown.
double rate_of(const burst_view& v) {
  // One message, or a span of zero, gives no rate. That includes a burst whose messages all carry
  // the same whole second. Otherwise 500 messages over 250000 microseconds come to 500 / 0.25 =
  // 2000 a second.
  if (!v.timed || v.time_last <= v.time_first || v.received < 2)
    return -1;
  return static_cast<double>(v.received) / (static_cast<double>(v.time_last - v.time_first) / 1e6);
}

// Appends the legend: a line for each of the first legend_senders senders,
// then the keys.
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

// Appends the bars' heading and keys, starting at top. Returns the y where
// the bars start.
double append_bar_keys(std::string& out, double top) {
  append_text(out, left, top + 14, "font-size=\"15\" font-weight=\"bold\" fill=\"#222\"",
              "Per burst: sent, received, missing and folded messages; the rate received");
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
  return top + 30;
}

// Appends the bars' frame and count axis, with a tick every step up to
// ceiling.
void append_bar_axis(std::string& out, const axis_scale& y, double step, double ceiling, double top,
                     double bottom) {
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
}

// Appends one burst's group of bars, the group-th from the left, in a
// column width wide. The group gets a title and, where they fit, its
// number and rate below it.
void append_bar_group(std::string& out, std::span<const plot_sender> senders,
                      const burst_view& view, size_t group, double width, const axis_scale& y,
                      double bottom) {
  const plot_sender& sender = senders[view.sender];
  const double bar = std::min(22.0, width * 0.8 / 4);
  const double x0 = left + width * static_cast<double>(group) + (width - 4 * bar) / 2;
  append_format(out, "<g class=\"bar-group\" data-sender=\"%zu\" data-burst=\"%zu\">",
                view.sender + 1, view.burst + 1);
  const struct {
    const char* name;
    const char* colour;
    uint64_t value;
  } bars[] = {{"sent", sent_colour, view.sent},
              {"received", colour_of(view.sender), view.received},
              {"missing", missing_colour, view.missing},
              {"folded", folded_colour, view.folded}};
  for (size_t k = 0; k < 4; ++k) {
    // A count that is not 0 stays in sight, if only as a sliver.
    double height = bottom - y.at(static_cast<double>(bars[k].value));
    if (bars[k].value > 0)
      height = std::max(height, 2.0);
    char attributes[96];
    std::snprintf(attributes, sizeof attributes, "class=\"bar bar-%s\" fill=\"%s\"/>", bars[k].name,
                  bars[k].colour);
    append_rect(out, x0 + bar * static_cast<double>(k), bottom - height, bar * 0.92, height,
                attributes);
  }
  const double rate = rate_of(view);
  std::string title =
      sender_name(sender) + ", " + burst_label(view, sender) + ": sent " +
      (view.burst < sender.tally->bursts.size() ? std::to_string(view.sent) : "unknown") +
      ", received " + std::to_string(view.received) + ", missing " + std::to_string(view.missing) +
      ", folded " + std::to_string(view.folded) + ", duplicated " +
      std::to_string(view.duplicated) + ", received at " +
      (rate < 0 ? "a rate unknown" : rate_text(rate));
  out += "<title>";
  append_xml_text(out, title);
  out += "</title>";
  const double middle = left + width * (static_cast<double>(group) + 0.5);
  // Under the group go its burst number (after its host, cut to fit, when
  // there are several senders) and its rate, each only where it fits.
  const double room = width - 6;
  std::string name =
      view.burst < sender.tally->bursts.size() ? std::to_string(view.burst + 1) : std::string("u");
  if (senders.size() > 1 && room >= 60)
    name = fit_text(sender.host, 12, room - text_width(" " + name, 12)) + " " + name;
  if (text_width(name, 12) <= room)
    append_text(out, middle, bottom + 16, "text-anchor=\"middle\" font-size=\"12\" fill=\"#222\"",
                name);
  const std::string rate_label = rate < 0 ? "rate unknown" : rate_text(rate);
  if (width >= 70 && text_width(rate_label, 12) <= room)
    append_text(out, middle, bottom + 32, "text-anchor=\"middle\" font-size=\"12\" fill=\"#222\"",
                rate_label);
  out += "</g>\n";
}

// Appends the bars below the graph, starting at top. Returns the y where
// they end.
double append_bars(std::string& out, std::span<const plot_sender> senders,
                   const std::vector<burst_view>& views, double top) {
  top = append_bar_keys(out, top);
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
  append_bar_axis(out, y, step, ceiling, top, bottom);
  const double width = (right - left) / static_cast<double>(groups);
  for (size_t g = 0; g < groups; ++g)
    append_bar_group(out, senders, views[g], g, width, y, bottom);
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

// Returns a note line for each thing the picture leaves out or could not
// place.
std::vector<std::string> notes_of(std::span<const plot_sender> senders) {
  // The counts are summed over the senders, so each kind of omission gives at most one line. A
  // sender without a trace adds only its missing ranges.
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

// Returns the whole picture, as format_plot gives it.
std::string draw(const plot_run& run) {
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

}  // namespace burst_plot

std::string format_plot(const plot_run& run) {
  return burst_plot::draw(run);
}
