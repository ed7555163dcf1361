// The ramp's picture's figures from its step records: the daemon's CPU of
// each step judged (unknown when none was watched or one went away), the
// knee where the verdicts stopped the run, and a stop's step left out
// with its latencies and said in a note.
#include "ramp/ramp_picture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

// The checker's figures of three steps of 2 s, 1 s apart, a latency band
// each second of them, and a knee the checker put at the third.
ramp_plot_figures checked_figures() {
  ramp_plot_figures f;
  f.program = "syslog-burst-check";
  f.subtitle = "lines read 9";
  for (int i = 0; i < 3; ++i) {
    ramp_plot_step s;
    s.rate = 100.0 * (i + 1);
    s.start = 3.0 * i;
    s.length = 2;
    s.sent = s.received = static_cast<uint64_t>(200 * (i + 1));
    f.steps.push_back(s);
    for (int k = 0; k < 2; ++k) {
      ramp_plot_band b;
      b.start = s.start + k;
      b.count = 100;
      f.bands.push_back(b);
    }
  }
  f.knee = 2;
  return f;
}

// A step's record: judged or not, and the daemons' sum when watched.
struct record_spec {
  bool judged;
  bool watched;
  bool gone;
  double cpu;
};

struct picture_case {
  const char* name;
  std::vector<record_spec> records;
  // The verdicts' knee: the first step that failed, or -1.
  int failed_at;
  int stop_signal;
  std::vector<double> want_cpu;
  int64_t want_knee;
  std::vector<double> want_band_starts;
  std::vector<std::string> want_notes;
  // The subtitle: the checker's, or the totals of the steps drawn.
  std::string want_subtitle;
  // In place of the CPU's bars: that the processes watched went away
  // (else the picture's own line, that none was watched).
  bool want_gone_note;
};

ramp_outcome outcome_of(const picture_case& c) {
  ramp_outcome o;
  for (const record_spec& r : c.records) {
    step_record record;
    record.judged = r.judged;
    record.watched = r.watched;
    if (r.watched) {
      // Two processes, the sum in record.daemon as the run makes it.
      daemon_cost one;
      one.pid = 10;
      one.cpu_percent = r.cpu / 4;
      daemon_cost two;
      two.pid = 11;
      two.cpu_percent = r.cpu - one.cpu_percent;
      two.gone = r.gone;
      record.daemons = {one, two};
      record.daemon = total_cost(record.daemons);
    }
    o.steps.push_back(record);
  }
  o.judged = true;
  o.knee.failed = c.failed_at >= 0;
  o.knee.failed_at = c.failed_at >= 0 ? static_cast<size_t>(c.failed_at) : 0;
  o.stop_signal = c.stop_signal;
  return o;
}

TEST(RampPicture, FiguresOfTheRun) {
  const std::vector<double> all_bands = {0, 1, 3, 4, 6, 7};
  const std::string kept = "lines read 9";
  const auto drawn = [](int sent) {
    return "of the steps drawn, received " + std::to_string(sent) + " of " + std::to_string(sent) +
           " sent, missing 0; latency: its time in the log less when it was meant to go out";
  };
  const record_spec held{true, false, false, 0};
  const picture_case cases[] = {
      {"no daemon watched, every step held",
       {held, held, held},
       -1,
       0,
       {-1, -1, -1},
       -1,
       all_bands,
       {},
       kept,
       false},
      {"two daemons watched, their sum each step",
       {{true, true, false, 4}, {true, true, false, 12.5}, {true, true, false, 80}},
       2,
       0,
       {4, 12.5, 80},
       2,
       all_bands,
       {},
       kept,
       true},
      {"a daemon gone in a step: its CPU not known",
       {{true, true, false, 4}, {true, true, true, 12.5}, {true, true, false, 80}},
       2,
       0,
       {4, -1, 80},
       2,
       all_bands,
       {},
       kept,
       true},
      {"every step's daemon gone",
       {{true, true, true, 4}, {true, true, true, 12.5}, {true, true, true, 80}},
       -1,
       0,
       {-1, -1, -1},
       -1,
       all_bands,
       {},
       kept,
       true},
      {"the knee where the verdicts put it, not the checker's",
       {held, held},
       1,
       0,
       {-1, -1},
       1,
       {0, 1, 3, 4},
       {},
       drawn(600),
       false},
      {"INT while step 3's verdict was awaited",
       {{true, true, false, 4}, {true, true, false, 12.5}, {false, true, false, 80}},
       -1,
       SIGINT,
       {4, 12.5},
       -1,
       {0, 1, 3, 4},
       {"the run was stopped by INT: step 3 was not judged, and is not drawn"},
       drawn(600),
       true},
      {"TERM in step 1",
       {{false, false, false, 0}},
       -1,
       SIGTERM,
       {},
       -1,
       {},
       {"the run was stopped by TERM: step 1 was not judged, and is not drawn"},
       drawn(0),
       false},
  };
  for (const picture_case& c : cases) {
    SCOPED_TRACE(c.name);
    const ramp_plot_figures f = ramp_picture_figures(checked_figures(), outcome_of(c));
    EXPECT_EQ(f.program, "syslog-burst-ramp");
    EXPECT_EQ(f.subtitle, c.want_subtitle);
    EXPECT_EQ(f.cpu_note.empty(), !c.want_gone_note) << f.cpu_note;
    std::vector<double> cpu;
    for (const ramp_plot_step& s : f.steps)
      cpu.push_back(s.cpu);
    EXPECT_EQ(cpu, c.want_cpu);
    for (size_t i = 0; i < f.steps.size(); ++i)
      EXPECT_EQ(f.steps[i].sent, 200 * (i + 1)) << "step " << i + 1 << " is the checker's";
    EXPECT_EQ(f.knee, c.want_knee);
    std::vector<double> starts;
    for (const ramp_plot_band& b : f.bands)
      starts.push_back(b.start);
    EXPECT_EQ(starts, c.want_band_starts);
    EXPECT_EQ(f.latency_note.empty(), !c.want_band_starts.empty());
    EXPECT_EQ(f.notes, c.want_notes);
  }
}

// The checker's note on why no latency was measured stays the ramp's.
TEST(RampPicture, TheCheckersLatencyNoteKept) {
  ramp_plot_figures checked = checked_figures();
  checked.bands.clear();
  checked.latency_note = "Nothing of the ramp was received: no latency to draw.";
  picture_case c{"", {{true, false, false, 0}}, 0, 0, {}, 0, {}, {}, "", false};
  const ramp_plot_figures f = ramp_picture_figures(checked, outcome_of(c));
  EXPECT_EQ(f.latency_note, checked.latency_note);
  EXPECT_TRUE(f.bands.empty());
}

}  // namespace
