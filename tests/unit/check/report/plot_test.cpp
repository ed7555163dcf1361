// The picture of a run: its structure for real logs (a trace per sender, a
// mark per kept missing range and per notice, a bar group per burst), a log
// without times, text escaped for XML, and its size for a long log.
#include "check/report/plot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "check/count/report_reading.h"
#include "check/engine.h"
#include "check/report/svg.h"
#include "temp_file.h"

namespace {

// Matches may overlap, since the search moves on by one byte: "aa" is found twice in "aaa". A
// match may also be the start of something longer, which the counts of notices below rely on.
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

std::string fixture(const std::string& name) {
  return std::string(FIXTURE_DIR) + "/" + name;
}

// A report that cannot be opened or read fails the test but does not stop it, because the ASSERT
// macros need a function that returns void. The caller then goes on with the plan as far as it was
// filled.
burst_plan plan_of(const std::string& report, int32_t max_identical) {
  burst_plan plan;
  std::FILE* in = std::fopen(report.c_str(), "rb");
  EXPECT_NE(nullptr, in) << report;
  if (in == nullptr)
    return plan;
  std::string error;
  EXPECT_TRUE(read_report(in, max_identical, plan, error)) << report << ": " << error;
  std::fclose(in);
  return plan;
}

// The picture of the senders of settings, each with its report, for the log.
std::string picture_of(check_settings settings, const std::string& log) {
  // The settings are a copy, so the caller's stay as they were. The picture is taken from what
  // run_plot returns, not from a file of this name.
  settings.plot = "unused";
  std::vector<burst_plan> plans;
  // A sender without a report still gets an empty plan, so that the plans stay in step with the
  // senders: plan i is for sender i.
  for (const check_sender& s : senders_of(settings))
    plans.push_back(s.has_report ? plan_of(s.report, s.max_identical) : burst_plan{});
  check_run run;
  // The order matters: the run is started with its plans, fed the log, and finished before it is
  // drawn.
  start_check(run, settings, std::move(plans));
  std::FILE* in = std::fopen(log.c_str(), "rb");
  EXPECT_NE(nullptr, in) << log;
  if (in == nullptr)
    return "";
  EXPECT_TRUE(read_log(in, run)) << log;
  std::fclose(in);
  finish_check(run);
  return run_plot(run);
}

// A null host or tag means that any will do, which differs from "", an empty name to be matched as
// such. An empty report path means that the sender has none.
check_sender sender(const char* host, const char* tag, const std::string& report, int32_t max) {
  check_sender s;
  s.any_host = host == nullptr;
  s.host = host != nullptr ? host : "";
  s.any_tag = tag == nullptr;
  s.tag = tag != nullptr ? tag : "";
  s.has_report = !report.empty();
  s.report = report;
  s.max_identical = max;
  return s;
}

struct structure_case {
  const char* name;
  check_settings settings;
  std::string log;
  size_t traces;
  size_t missing;
  // Bar groups come from the report alone, while bands also need times to be placed by. The log
  // without times but with a report has 2 bar groups and 0 bands.
  size_t bar_groups;
  size_t bands;
  // Includes the run's own notices, because their elements also contain the text class="notice".
  // At the collector it is 2 here and 1 in run_notices, which leaves one notice with another
  // owner.
  size_t notices;
  size_t run_notices;
  bool no_times;
  // Text the picture holds.
  const char* holds;
};

check_settings one(const char* tag, const std::string& report, int32_t max) {
  check_settings s;
  s.tag = tag;
  // The settings hold the report's name as a pointer: names kept for good.
  static std::deque<std::string> reports;
  // Adding at the end of a deque leaves its earlier strings where they are, so the pointers
  // already handed out stay good while the case table is built. A vector could move the strings
  // when it grows and leave those pointers dangling.
  reports.push_back(report);
  s.report = report.empty() ? nullptr : reports.back().c_str();
  s.max_identical = max;
  return s;
}

check_settings several(std::vector<check_sender> senders) {
  check_settings s;
  s.senders = std::move(senders);
  return s;
}

TEST(Plot, StructureOfRealLogs) {
  const std::string collector = std::string(FIXTURE_DIR) + "/../golden/collector.log";
  const structure_case cases[] = {
      {"journald's rate limit, -o json", one("limited", fixture("journal.limited.report"), 0),
       fixture("journal_json.log"), 1, 2, 2, 2, 2, 2, false, "ident limited: loss"},
      {"rsyslog's rate limit, whole seconds", one("load", fixture("rsyslog_ratelimit.report"), 0),
       fixture("rsyslog_ratelimit.log"), 1, 2, 2, 2, 3, 3, false, "times to the second"},
      {"rsyslog's rate limit without a report", one("load", "", 0),
       fixture("rsyslog_ratelimit.log"), 1, 1, 0, 0, 3, 3, false, "class=\"no-bursts\""},
      {"repeat reduction folded", one("load", fixture("rsyslog_repeat.report"), 3),
       fixture("rsyslog_repeat.log"), 1, 0, 1, 1, 0, 0, false, "folded 50"},
      {"no times, no report", one(nullptr, "", 0), fixture("journal_cat.log"), 0, 0, 0, 0, 0, 0,
       true, "This log has no times"},
      {"no times, with a report", one("load", fixture("journal.report"), 2),
       fixture("journal_cat_real.log"), 0, 0, 2, 0, 0, 0, true, "class=\"bar-group\""},
      {"four senders at a collector",
       several({sender("vm", "load", fixture("rsyslog_rfc3339.report"), 2),
                sender("web", "load", fixture("rsyslog_rfc3339.report"), 2),
                sender("web", nullptr, fixture("rsyslog_rfc3339.noident.report"), 0),
                sender("tcp", "load", fixture("syslog_ng_syslog_tcp.report"), 3)}),
       collector, 4, 0, 4, 4, 2, 1, false, "4 senders: overall loss"},
  };
  for (const structure_case& c : cases) {
    const std::string svg = picture_of(c.settings, c.log);
    EXPECT_EQ(c.traces, count_of(svg, "class=\"trace\"")) << c.name;
    EXPECT_EQ(c.missing, count_of(svg, "class=\"missing\"")) << c.name;
    EXPECT_EQ(c.bar_groups, count_of(svg, "class=\"bar-group\"")) << c.name;
    EXPECT_EQ(c.bands, count_of(svg, "class=\"burst\"")) << c.name;
    EXPECT_EQ(c.notices, count_of(svg, "class=\"notice\"")) << c.name;
    EXPECT_EQ(c.run_notices, count_of(svg, "class=\"notice\" data-owner=\"run\"")) << c.name;
    EXPECT_EQ(c.no_times ? 1u : 0u, count_of(svg, "class=\"no-times\"")) << c.name;
    EXPECT_NE(std::string::npos, svg.find(c.holds)) << c.name;
    // Every group closed, the document one svg element.
    EXPECT_EQ(count_of(svg, "<g"), count_of(svg, "</g>")) << c.name;
    EXPECT_EQ(0u, svg.find("<?xml")) << c.name;
    EXPECT_EQ(1u, count_of(svg, "</svg>")) << c.name;
  }
}

struct subtitle_case {
  const char* name;
  check_settings settings;
  std::string log;
  const char* subtitle;
};

// The subtitle says the log's time resolution in words.
TEST(Plot, SubtitleNamesTheResolution) {
  const subtitle_case cases[] = {
      {"journald, microseconds", one("limited", fixture("journal.limited.report"), 0),
       fixture("journal_json.log"), "missing 126; times to the microsecond</text>"},
      {"rsyslog's traditional form, seconds", one("load", fixture("rsyslog_ratelimit.report"), 0),
       fixture("rsyslog_ratelimit.log"), "missing 140; times to the second</text>"},
      {"no times", one("load", fixture("journal.report"), 2), fixture("journal_cat_real.log"),
       "; no times in the log</text>"},
  };
  for (const subtitle_case& c : cases) {
    const std::string svg = picture_of(c.settings, c.log);
    EXPECT_NE(std::string::npos, svg.find(c.subtitle)) << c.name;
  }
}

// A title too long for the picture is cut to fit, with an ellipsis; the
// document's title keeps all of it.
TEST(Plot, ALongTitleCutToFit) {
  const std::string tag(300, 'x');
  const std::string svg = picture_of(one(tag.c_str(), "", 0), "/dev/null");
  EXPECT_NE(std::string::npos, svg.find("<title>syslog-burst-check: any host, ident " + tag));
  const size_t title = svg.find("class=\"title\"");
  ASSERT_NE(std::string::npos, title);
  const std::string shown = svg.substr(title, svg.find("</text>", title) - title);
  EXPECT_NE(std::string::npos, shown.find("xxx\xe2\x80\xa6"));
  EXPECT_EQ(std::string::npos, shown.find(tag));
}

// Reading the log in two parts gives the picture of reading it at once.
TEST(Plot, AFunctionOfTheFinishedRun) {
  const std::string log = fixture("journal_json.log");
  std::FILE* in = std::fopen(log.c_str(), "rb");
  ASSERT_NE(nullptr, in);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
    text.append(buffer, n);
  std::fclose(in);
  // The cut falls just after a line end, so no line is split between the two files. Without a
  // newline in the second half, npos + 1 wraps to 0 and the first file is empty.
  const size_t half = text.find('\n', text.size() / 2) + 1;
  const named_file first(text.substr(0, half));
  const named_file second(text.substr(half));
  check_settings settings = one("limited", fixture("journal.limited.report"), 0);
  settings.plot = "unused";
  std::vector<burst_plan> plans;
  plans.push_back(plan_of(fixture("journal.limited.report"), 0));
  // One run takes both parts, with a single start before the first and a single finish after the
  // second, so what the first part left must carry over.
  check_run run;
  start_check(run, settings, std::move(plans));
  for (const std::string& part : {first.path, second.path}) {
    std::FILE* f = std::fopen(part.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    ASSERT_TRUE(read_log(f, run));
    std::fclose(f);
  }
  finish_check(run);
  EXPECT_EQ(picture_of(one("limited", fixture("journal.limited.report"), 0), log), run_plot(run));
}

// A long log with a gap every few messages: the picture stays small, and
// its traces bounded.
TEST(Plot, BoundedForALongLog) {
  std::string log;
  const uint64_t n = 300000;
  log.reserve(n * 60);
  char line[96];
  for (uint64_t k = 1; k <= n; ++k) {
    if (k % 7 == 0)
      continue;
    std::snprintf(line, sizeof line,
                  "2026-12-22T10:%02llu:%02llu.%06llu+00:00 vm load: test message %llu\n",
                  static_cast<unsigned long long>(k / 60000000 % 60),
                  static_cast<unsigned long long>(k / 1000000 % 60),
                  static_cast<unsigned long long>(k % 1000000), static_cast<unsigned long long>(k));
    log += line;
  }
  const named_file file(log);
  ASSERT_FALSE(file.path.empty());
  const std::string svg = picture_of(one("load", "", 0), file.path);
  EXPECT_LT(svg.size(), size_t{1} << 20);
  EXPECT_EQ(1u, count_of(svg, "class=\"trace\""));
  // Its kept ranges, a message each a few apart, too close to draw apart:
  // one mark, which says how many it holds, and a note.
  EXPECT_EQ(1u, count_of(svg, "class=\"missing\""));
  EXPECT_EQ(1u, count_of(svg, "class=\"missing\" data-ranges=\"10\""));
  EXPECT_NE(std::string::npos, svg.find("10 missing ranges drawn as 1 mark"));
  EXPECT_NE(std::string::npos, svg.find("drawn joined")) << "the merged gaps are said";
  EXPECT_NE(std::string::npos, svg.find("missing ranges are marked"));
}

// The text is a std::string and not a pointer because one row holds a NUL byte, which needs its
// length given.
struct xml_case {
  const char* name;
  std::string text;
  std::string xml;
};

// Each byte that cannot stand is replaced by one U+FFFD, so a sequence cut after two bytes gives
// two. The JSON tests keep the byte's value in an escape, but XML 1.0 has no way to write most
// control characters, not even as a reference. U+FFFE is well-formed UTF-8 yet no XML character,
// so its three bytes give three replacements.
TEST(Plot, XmlText) {
  const std::string bad = "\xef\xbf\xbd";
  const xml_case cases[] = {
      {"plain", "load", "load"},
      {"markup", "<a href=\"x\">&'", "&lt;a href=&quot;x&quot;&gt;&amp;&apos;"},
      {"tab and newline kept", "a\tb\nc", "a\tb\nc"},
      {"other controls", std::string("a\x01z\0", 4), "a" + bad + "z" + bad},
      {"two-byte sequence", "\xc3\xa9", "\xc3\xa9"},
      {"four-byte sequence", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"lone continuation byte", "\x80", bad},
      {"byte never in UTF-8", "\xff", bad},
      {"overlong", "\xc0\xaf", bad + bad},
      {"overlong three bytes", "\xe0\x80\xaf", bad + bad + bad},
      {"surrogate", "\xed\xa0\x80", bad + bad + bad},
      {"U+FFFE, no XML character", "\xef\xbf\xbe", bad + bad + bad},
      {"above U+10FFFF", "\xf4\x90\x80\x80", bad + bad + bad + bad},
      {"cut at the end", "a\xe2\x82", "a" + bad + bad},
  };
  for (const xml_case& c : cases) {
    std::string out = "x";
    append_xml_text(out, c.text);
    EXPECT_EQ("x" + c.xml, out) << c.name;
  }
}

// /dev/null reads as an empty log, so the ident can reach the picture only from the settings. Its
// last byte, 0xff, is not UTF-8 and must come out as U+FFFD.
TEST(Plot, AnIdentEscaped) {
  const std::string svg = picture_of(one("a<b&\"c\xff", "", 0), "/dev/null");
  EXPECT_NE(std::string::npos, svg.find("ident a&lt;b&amp;&quot;c\xef\xbf\xbd"));
  EXPECT_EQ(std::string::npos, svg.find("a<b"));
  EXPECT_NE(std::string::npos, svg.find("Nothing of the run was received"));
}

struct count_case {
  uint64_t n;
  const char* text;
};

// Up to 9999 the count is written out. From 10000 on it has at most three significant digits with
// trailing zeros dropped: 12345 gives 12.3k, and 1200000 gives 1.2M, not 1.20M.
TEST(Plot, ShortCounts) {
  const count_case cases[] = {
      {0, "0"},         {950, "950"},     {9999, "9999"},    {10000, "10k"},
      {12345, "12.3k"}, {999000, "999k"}, {1200000, "1.2M"}, {4294967295u, "4.29G"},
  };
  for (const count_case& c : cases)
    EXPECT_EQ(c.text, short_count(c.n)) << c.n;
}

}  // namespace
