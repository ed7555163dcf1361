// Any bytes as a whole log, checked against a plan of two bursts (that the
// run went on from, for half the inputs) and without one: the counts always
// add up, whatever arrived; and the reading's shortcut for the common lines
// gives exactly what the general path gives (a '\r' before each newline
// keeps every line off the shortcut and changes nothing else). Each input is
// also checked widened: the digits that end each line (before a ']') get a
// prefix that the first byte chooses, so that the fixtures' short numbers
// become numbers of 8 to 11 digits, negative ones, the int32 limits and
// leading zeros after a sign, in the shortcut's forms. The times read off
// the lines are the same both ways too, a fleet of one sender of any host
// counts what the one-sender reading counts, and the senders of named hosts
// count alike through the host lookup's shortcut and without it;
// notices read beside the log as a follower reads them (a line of either
// as it comes) give what the finished files give; read for one of several
// runs of the tool (--run), the runs found, the one counted and its counts
// are the same both ways too; and lines that are no one's of the run --
// another host's daemon's notices, impstats lines and busy neighbours,
// another program's statistics text -- appended in every form change none
// of the run's notices, with -t or without.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../unit/scan_one.h"
#include "check/engine.h"
#include "check/line/log_line.h"
#include "check/report/summary.h"

namespace {

struct outcome {
  check_tally tally;
  burst_plan plan;
  uint64_t lines = 0;
};

// Prefixes for the digits that end a line: with the digits already there
// they make the numbers around the shortcut's edges.
const char* const prefixes[] = {"",         "-",         "1",         "-1",        "99",
                                "2147483",  "-2147483",  "4294967",   "21474836",  "-21474836",
                                "10000000", "-10000000", "999999999", "-0",        "0",
                                "00",       "--",        "+",         "199999999", "-999999999"};

std::string widened(const std::string& text, unsigned choice) {
  const std::string prefix = prefixes[choice % (sizeof prefixes / sizeof prefixes[0])];
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last)
      end = text.size();
    size_t digits = end;
    if (digits > start && text[digits - 1] == ']')
      --digits;
    const size_t tail = digits;
    while (digits > start && text[digits - 1] >= '0' && text[digits - 1] <= '9')
      --digits;
    out.append(text, start, digits - start);
    if (digits < tail)
      out += prefix;
    out.append(text, digits, end - digits);
    if (last)
      break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

void check_text(const std::string& text, const char* tag, bool with_plan, bool continues,
                outcome& o, uint64_t window = 16) {
  std::FILE* in = std::tmpfile();
  if (in == nullptr)
    std::abort();
  std::fwrite(text.data(), 1, text.size(), in);
  std::rewind(in);
  o.plan = make_plan(2);
  add_burst(o.plan, 100, 100);
  add_burst(o.plan, 100, 200);
  o.plan.continues = continues;
  tally_start(o.tally, with_plan ? &o.plan : nullptr, 3, window);
  check_settings settings;
  settings.tag = tag;
  scan_stream(in, settings, o.tally, o.lines);
  std::fclose(in);
  tally_finish(o.tally);
}

void same(const check_tally& a, const check_tally& b) {
  if (a.received != b.received || a.missing != b.missing || a.duplicated != b.duplicated ||
      a.unexpected != b.unexpected || a.out_of_order != b.out_of_order || a.late != b.late ||
      a.lowest != b.lowest || a.highest != b.highest || a.folded != b.folded) {
    std::abort();
  }
  for (size_t i = 0; i < a.bursts.size(); ++i) {
    if (a.bursts[i].received != b.bursts[i].received)
      std::abort();
  }
  if (a.unreported.received != b.unreported.received ||
      a.unreported.missing != b.unreported.missing) {
    std::abort();
  }
  const burst_times& ta = a.times;
  const burst_times& tb = b.times;
  if (ta.active != tb.active || ta.resolution != tb.resolution ||
      ta.bursts.size() != tb.bursts.size() || ta.gaps.size() != tb.gaps.size()) {
    std::abort();
  }
  for (size_t i = 0; i < ta.bursts.size(); ++i) {
    if (ta.bursts[i].seen != tb.bursts[i].seen || ta.bursts[i].first != tb.bursts[i].first ||
        ta.bursts[i].last != tb.bursts[i].last) {
      std::abort();
    }
  }
}

// A sender of ident tag (nullptr: any), -i 2 and no report.
check_sender sender_of(const char* tag) {
  check_sender sender;
  sender.any_tag = tag == nullptr;
  sender.tag = tag != nullptr ? tag : "";
  sender.max_identical = 2;
  return sender;
}

// A fleet of one sender of any host, ident tag and no report, against the
// one-sender reading of the same text without a plan.
void fleet_of_one(const std::string& text, const char* tag) {
  outcome one;
  check_text(text, tag, false, false, one, default_window_size);
  check_settings settings;
  check_sender sender = sender_of(tag);
  sender.any_host = true;
  settings.senders.push_back(sender);
  settings.json = text.size() % 2 == 0;
  // A third of the inputs drawn too: the picture's layout of any log.
  settings.plot = text.size() % 3 == 0 ? "unused" : nullptr;
  check_run fleet;
  start_check(fleet, settings, {});
  std::FILE* in = std::tmpfile();
  if (in == nullptr)
    std::abort();
  std::fwrite(text.data(), 1, text.size(), in);
  std::rewind(in);
  read_log(in, fleet);
  std::fclose(in);
  finish_check(fleet);
  const uint64_t lines = fleet.counts.lines;
  const check_tally& t = fleet.senders.front()->tally;
  if (lines != one.lines || t.received != one.tally.received || t.missing != one.tally.missing ||
      t.duplicated != one.tally.duplicated || t.out_of_order != one.tally.out_of_order ||
      t.folded != one.tally.folded || t.drop_notices != one.tally.drop_notices ||
      t.dropped_reported != one.tally.dropped_reported) {
    std::abort();
  }
  run_summary(fleet);
  if (settings.plot != nullptr && !run_plot(fleet).ends_with("</svg>\n"))
    std::abort();
}

// A fleet of the senders of the hosts of the text's first and last lines
// (line_host), each of ident tag, read from the text and from its '\r'
// form, which keeps every line off the host lookup's shortcut: each
// sender counts the same both ways.
void fleet_of_hosts(const std::string& text, const std::string& slow, const char* tag) {
  const size_t first_end = text.find('\n');
  const size_t last_start = text.rfind('\n', text.size() - 2);
  std::vector<std::string> hosts;
  for (const std::string_view line :
       {std::string_view(text).substr(0, first_end),
        last_start == std::string::npos ? std::string_view()
                                        : std::string_view(text).substr(last_start + 1)}) {
    std::string_view trimmed = line;
    if (!trimmed.empty() && trimmed.back() == '\n')
      trimmed.remove_suffix(1);
    const std::string host(line_host(trimmed));
    if (!host.empty() && (hosts.empty() || hosts.front() != host))
      hosts.push_back(host);
  }
  if (hosts.empty())
    return;
  check_settings settings;
  for (const std::string& host : hosts) {
    check_sender sender = sender_of(tag);
    sender.host = host;
    settings.senders.push_back(sender);
  }
  check_run fast;
  check_run general;
  for (check_run* run : {&fast, &general}) {
    start_check(*run, settings, {});
    const std::string& bytes = run == &fast ? text : slow;
    std::FILE* in = std::tmpfile();
    if (in == nullptr)
      std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), in);
    std::rewind(in);
    read_log(in, *run);
    std::fclose(in);
    finish_check(*run);
  }
  if (fast.counts.lines != general.counts.lines)
    std::abort();
  for (size_t i = 0; i < hosts.size(); ++i) {
    const check_tally& a = fast.senders[i]->tally;
    const check_tally& b = general.senders[i]->tally;
    same(a, b);
    if (a.fold_lines != b.fold_lines || a.drop_notices != b.drop_notices ||
        a.dropped_reported != b.dropped_reported) {
      std::abort();
    }
  }
}

// The text's lines dealt out in turn to a log and a notices file
// (--notices-from), read as a follower reads them, each line as it comes
// from either, and as a reading of the finished files reads them, the log
// and then the notices: the summaries are the same.
void notices_beside(const std::string& text, const char* tag) {
  std::string log;
  std::string notices;
  std::vector<std::pair<bool, std::string_view>> order;
  bool to_notices = false;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    (to_notices ? notices : log).append(text, start, end - start);
    order.emplace_back(to_notices, std::string_view(text).substr(start, end - start));
    to_notices = !to_notices;
    start = end;
  }
  check_settings settings;
  check_sender sender = sender_of(tag);
  sender.any_host = true;
  settings.senders.push_back(sender);
  check_run finished;
  start_check(finished, settings, {});
  for (const std::string* part : {&log, &notices}) {
    std::FILE* in = std::tmpfile();
    if (in == nullptr)
      std::abort();
    std::fwrite(part->data(), 1, part->size(), in);
    std::rewind(in);
    if (!(part == &log ? read_log(in, finished) : read_notices(in, finished)))
      std::abort();
    std::fclose(in);
  }
  finish_check(finished);
  check_run followed;
  start_check(followed, settings, {});
  uint64_t at = 0;
  for (auto [notice, line] : order) {
    if (!line.empty() && line.back() == '\n')
      line.remove_suffix(1);
    if (notice)
      count_notice_line(followed, line, ++at);
    else
      count_log_line(followed, line, classify_log_line(followed, line));
  }
  log_lines_moved(followed);
  finish_check(followed);
  if (run_summary(finished) != run_summary(followed))
    std::abort();
}

// The text and its '\r' form read for the run that choice names (--run),
// against the plan of check_text: the runs found and the run counted are
// the same both ways, however a new run's first line was read.
void runs_both_ways(const std::string& text, const std::string& slow, bool continues,
                    int64_t choice) {
  check_settings settings;
  settings.tag = "load";
  settings.report = "report";
  settings.max_identical = 2;
  settings.run = choice;
  check_run fast;
  check_run general;
  for (check_run* run : {&fast, &general}) {
    std::vector<burst_plan> plans(1, make_plan(2));
    add_burst(plans[0], 100, 100);
    add_burst(plans[0], 100, 200);
    plans[0].continues = continues;
    start_check(*run, settings, std::move(plans));
    const std::string& bytes = run == &fast ? text : slow;
    std::FILE* in = std::tmpfile();
    if (in == nullptr)
      std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), in);
    std::rewind(in);
    read_log(in, *run);
    std::fclose(in);
    finish_check(*run);
  }
  const check_tally& a = fast.senders.front()->tally;
  const check_tally& b = general.senders.front()->tally;
  same(a, b);
  if (a.runs.count != b.runs.count || a.runs.counted != b.runs.counted ||
      a.runs.kept.size() != b.runs.kept.size() || a.fold_lines != b.fold_lines) {
    std::abort();
  }
  for (size_t i = 0; i < a.runs.kept.size(); ++i) {
    if (a.runs.kept[i].first_line != b.runs.kept[i].first_line ||
        a.runs.kept[i].last_line != b.runs.kept[i].last_line ||
        a.runs.kept[i].first_line > a.runs.kept[i].last_line) {
      std::abort();
    }
  }
  // A drain is never negative.
  for (size_t i = 0; i < a.times.bursts.size(); ++i) {
    int64_t drain = 0;
    if (burst_drain(a.times, i, drain) && drain < 0)
      std::abort();
  }
  run_summary(fast);
}

// Lines none of which is the run's, whatever the text holds (but a run on
// their host, which the caller rules out): another host's daemon's
// notices, of a pid and of nobody, its window begun for any ident, its
// impstats readings of a queue that grew, and another program's message
// carrying impstats' text, in the classic, RFC 3339, RFC 5424 (plain and
// octet-counted), journal and busybox forms.
std::string foreign_lines() {
  const char* const host = "fuzz-elsewhere.invalid";
  const std::string texts[] = {
      "imuxsock[pid: 77, name: /x]: 4 messages lost due to rate-limiting",
      "imuxsock lost 5 messages due to rate-limiting",
      "imuxsock[pid: 78, name: /x] from <" + std::string(host) +
          ":load>: begin to drop messages due to rate-limiting",
      "imjournal: 6 messages lost due to rate-limiting",
  };
  const std::string stats[] = {
      "main Q: origin=core.queue discarded.full=1 discarded.nf=0",
      "main Q: origin=core.queue discarded.full=9 discarded.nf=0",
  };
  std::string out;
  const auto add = [&](const std::string& ident, const std::string& text, const char* h) {
    const std::string h5424 =
        "<46>1 2026-12-22T10:00:01Z " + std::string(h) + " " + ident + " - - - " + text;
    out += "Dec 22 10:00:01 " + std::string(h) + " " + ident + ": " + text + "\n";
    out += "2026-12-22T10:00:01.000001+00:00 " + std::string(h) + " " + ident + ": " + text + "\n";
    out += "Dec 22 10:00:01 " + std::string(h) + " syslog.info " + ident + ": " + text + "\n";
    out += h5424 + "\n";
    out += std::to_string(h5424.size()) + " " + h5424 + "\n";
    out += "{\"MESSAGE\":\"" + text + "\",\"SYSLOG_IDENTIFIER\":\"" + ident +
           "\",\"_HOSTNAME\":\"" + h + "\",\"_TRANSPORT\":\"syslog\"}\n";
  };
  for (const std::string& text : texts)
    add("rsyslogd", text, host);
  for (const std::string& text : stats)
    add("rsyslogd-pstats", text, host);
  // Another program's message carrying the text, on any host.
  for (const char* h : {host, "vm"}) {
    for (const std::string& text : stats) {
      add("evil", "rsyslogd-pstats: " + text, h);
      add("evil", "x rsyslogd-pstats: " + text, h);
    }
  }
  return out;
}

// The text with foreign_lines after it: the run's notices, their count
// and its open window as they were.
void foreign_lines_change_nothing(const std::string& text, const char* tag, const outcome& alone) {
  if (text.find("elsewhere") != std::string::npos)
    return;
  std::string more = text;
  if (!more.empty() && more.back() != '\n')
    more += '\n';
  static const std::string foreign = foreign_lines();
  more += foreign;
  outcome with;
  check_text(more, tag, true, alone.plan.continues, with);
  const check_tally& a = alone.tally;
  const check_tally& b = with.tally;
  if (a.drop_notices != b.drop_notices || a.dropped_reported != b.dropped_reported ||
      a.open_windows != b.open_windows) {
    std::abort();
  }
}

// The text and its '\r' form, checked alike; then what must add up.
void check_both_ways(const std::string& text, bool with_plan, bool continues) {
  std::string slow;
  for (char c : text) {
    if (c == '\n')
      slow += '\r';
    slow += c;
  }
  for (const char* tag : {"load", "", "-", "eight-ch", "an-ident-longer-than-8", "pid]", "x[1]",
                          static_cast<const char*>(nullptr)}) {
    outcome fast;
    outcome general;
    check_text(text, tag, with_plan, continues, fast);
    check_text(slow, tag, with_plan, continues, general);
    same(fast.tally, general.tally);
    if (fast.lines != general.lines || fast.tally.fold_lines != general.tally.fold_lines ||
        fast.tally.drop_notices != general.tally.drop_notices ||
        fast.tally.missing_range_count != general.tally.missing_range_count ||
        fast.tally.open_windows != general.tally.open_windows ||
        fast.tally.counters_left_out != general.tally.counters_left_out) {
      std::abort();
    }
    // With -t and without: the rules differ there, and each check costs.
    if (with_plan && (tag == nullptr || std::string_view(tag) == "load"))
      foreign_lines_change_nothing(text, tag, fast);
    uint64_t reported_missing = 0;
    for (const burst_tally& b : fast.tally.bursts) {
      if (b.expected != b.received + b.missing)
        std::abort();
      reported_missing += b.missing;
    }
    if (with_plan && (reported_missing > plan_total(fast.plan) ||
                      fast.tally.missing != reported_missing + fast.tally.unreported.missing)) {
      std::abort();
    }
    format_summary(fast.tally, fast.lines);
    if (!with_plan) {
      fleet_of_one(text, tag);
      fleet_of_hosts(text, slow, tag);
      notices_beside(text, tag);
    }
    sender_checked checked;
    checked.tag = tag;
    format_json(fast.tally, fast.lines, checked);
  }
  if (with_plan) {
    runs_both_ways(text, slow, continues, last_run);
    runs_both_ways(text, slow, continues, 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Half the inputs against a run stopped before its last report.
  const bool continues = size > 0 && (data[0] & 1) != 0;
  check_both_ways(text, true, continues);
  const std::string wide = widened(text, size > 0 ? data[0] >> 1 : 0);
  check_both_ways(wide, true, continues);
  check_both_ways(wide, false, false);
  return 0;
}
