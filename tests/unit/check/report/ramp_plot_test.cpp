// The ramp's picture as a pure function of its figures: each small record
// of the table gives exactly the SVG committed beside this file (run with
// RECORD_RAMP_PLOTS=1 to write them again after an intended change, and
// look at them), and each row's own marks are there: the knee in every
// part, the bands or the words in their place, the notices' share known
// or not, the CPU's bars or the line that says it is not known.
#include "check/report/ramp_plot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// Steps of 2 seconds a rate, doubling from 1000/s, the given losses and
// notices' shares, and a band a second of latencies that grow with the
// rate.
ramp_plot_figures ramp_of(const std::vector<uint64_t>& missing,
                          const std::vector<int64_t>& accounted, bool bands) {
  ramp_plot_figures f;
  f.program = "syslog-burst-check";
  f.subtitle = "a made ramp";
  double rate = 1000;
  for (size_t i = 0; i < missing.size(); ++i) {
    ramp_plot_step s;
    s.rate = rate;
    s.start = 2.5 * static_cast<double>(i);
    s.length = 2;
    s.sent = static_cast<uint64_t>(rate * 2);
    s.missing = missing[i];
    s.received = s.sent - missing[i];
    s.accounted = accounted[i];
    s.received_rate = static_cast<double>(s.received) / 2;
    f.steps.push_back(s);
    if (f.knee < 0 && missing[i] > 0)
      f.knee = static_cast<int64_t>(i);
    for (int second = 0; bands && second < 2; ++second) {
      ramp_plot_band b;
      b.start = s.start + second;
      b.count = s.received / 2;
      b.p50 = 300 * (i + 1) * (i + 1);
      b.p90 = b.p50 * 3;
      b.p99 = b.p50 * 10;
      b.max = b.p50 * 40;
      f.bands.push_back(b);
    }
    rate *= 2;
  }
  if (!bands)
    f.latency_note = "Latency cannot be measured: the times are whole seconds.";
  return f;
}

struct picture_case {
  const char* name;
  ramp_plot_figures figures;
  // Knee marks (one a part: the latency graph, the rates, the losses),
  // accounted bars whose share is unknown, CPU bars.
  size_t knees;
  size_t unknown_shares;
  bool bands;
  size_t cpu_bars;
};

std::vector<picture_case> cases() {
  std::vector<picture_case> c;
  c.push_back({"all_held", ramp_of({0, 0, 0}, {0, 0, 0}, true), 0, 0, true, 0});
  c.push_back(
      {"loss_with_notices", ramp_of({0, 0, 1200, 7000}, {0, 0, 1200, 7000}, true), 3, 0, true, 0});
  c.push_back({"loss_without_notices", ramp_of({0, 40, 900}, {0, -1, -1}, true), 3, 2, true, 0});
  c.push_back({"latency_not_measurable", ramp_of({0, 0, 500}, {0, 0, 500}, false), 2, 0, false, 0});
  c.push_back({"one_step", ramp_of({0}, {0}, true), 0, 0, true, 0});
  picture_case cpu{"daemon_cpu", ramp_of({0, 0, 300}, {0, 0, 0}, true), 4, 0, true, 3};
  const double busy[] = {12.5, 48, 100};
  for (size_t i = 0; i < cpu.figures.steps.size(); ++i)
    cpu.figures.steps[i].cpu = busy[i];
  c.push_back(cpu);
  return c;
}

TEST(RampPlot, ExactPictures) {
  const bool record = std::getenv("RECORD_RAMP_PLOTS") != nullptr;
  for (const picture_case& c : cases()) {
    const std::string svg = format_ramp_plot(c.figures);
    const std::string path = std::string(RAMP_PLOT_DIR) + "/" + c.name + ".svg";
    if (record) {
      std::ofstream(path, std::ios::binary) << svg;
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << c.name << ": no " << path;
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(want.str(), svg) << c.name;
  }
}

TEST(RampPlot, EachCaseShowsItsFacts) {
  for (const picture_case& c : cases()) {
    const std::string svg = format_ramp_plot(c.figures);
    const size_t steps = c.figures.steps.size();
    EXPECT_EQ(c.knees, count_of(svg, "class=\"knee\"")) << c.name;
    EXPECT_EQ(steps, count_of(svg, "data-kind=\"offered\"")) << c.name;
    EXPECT_EQ(steps, count_of(svg, "class=\"loss-bar\"")) << c.name;
    EXPECT_EQ(c.unknown_shares, count_of(svg, "data-accounted=\"unknown\"")) << c.name;
    EXPECT_EQ(c.cpu_bars, count_of(svg, "class=\"cpu-bar\"")) << c.name;
    EXPECT_EQ(c.cpu_bars == 0 ? 1u : 0u, count_of(svg, "class=\"no-cpu\"")) << c.name;
    // Four bands (max, p99, p90, p50) a slot, or the words instead.
    EXPECT_EQ(c.bands ? 4 * c.figures.bands.size() : 0, count_of(svg, "class=\"latency-band\""))
        << c.name;
    EXPECT_EQ(c.bands ? 0u : 1u, count_of(svg, "class=\"no-latency\"")) << c.name;
    if (!c.bands) {
      EXPECT_NE(std::string::npos, svg.find(c.figures.latency_note)) << c.name;
    }
    if (c.knees > 0) {
      const std::string knee = "knee at step " + std::to_string(c.figures.knee + 1);
      EXPECT_NE(std::string::npos, svg.find(knee)) << c.name << ": the title names the knee";
    } else {
      EXPECT_NE(std::string::npos, svg.find("every step held")) << c.name;
    }
  }
}

TEST(RampPlot, AKneePastTheStepsIsNone) {
  ramp_plot_figures f = ramp_of({0, 0}, {0, 0}, true);
  const std::string held = format_ramp_plot(f);
  f.knee = 2;
  EXPECT_EQ(held, format_ramp_plot(f));
}

TEST(RampPlot, TheSameFiguresTheSameBytes) {
  const ramp_plot_figures f = ramp_of({0, 10}, {0, 10}, true);
  EXPECT_EQ(format_ramp_plot(f), format_ramp_plot(f));
}

}  // namespace
