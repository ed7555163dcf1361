// The text summary a person reads, for one sender or for several senders
// read at once. summary_json.cpp writes the same counts as JSON.
#include "check/report/summary.h"

#include <algorithm>
#include <cstdio>

#include "check/count/saturated.h"
#include "check/read/each_line.h"
#include "check/report/format.h"
#include "check/report/hints.h"
#include "check/report/steps.h"
#include "check/report/summary_parts.h"

namespace {

// Returns the plural ending for a count of n: "1 burst", "2 bursts".
const char* plural(uint64_t n) {
  return n == 1 ? "" : "s";
}

// Appends the kept missing ranges (" 4-7, 12, ...") after "missing: N in
// K ranges:".
void append_ranges(std::string& out, const check_tally& t) {
  const uint64_t kept = std::min<uint64_t>(t.missing_range_count, max_ranges);
  for (uint64_t i = 0; i < kept; ++i) {
    const number_range& r = t.missing_ranges[i];
    const int32_t first = shown_number(r.first);
    const int32_t last = shown_number(r.last);
    append_format(out, i == 0 ? " %d" : ", %d", first);
    // "1--5" would read as a minus sign, so a negative end takes "..".
    if (r.last != r.first)
      append_format(out, first < 0 || last < 0 ? "..%d" : "-%d", last);
  }
  if (t.missing_range_count > kept)
    out += ", ...";
}

// Returns the summary's name for burst b: "burst N", "step N" in a ramp,
// or "the unreported final burst" past the reported ones.
std::string burst_name(const check_tally& t, size_t b) {
  if (b < t.bursts.size())
    return (t.plan->ramp ? "step " : "burst ") + std::to_string(b + 1);
  return "the unreported final burst";
}

// Appends a line for each kept missing range whose time the log tells:
// when in its burst the gap fell.
void append_range_times(std::string& out, const check_tally& t) {
  const uint64_t kept = std::min<uint64_t>(t.missing_range_count, max_ranges);
  for (uint64_t i = 0; i < kept; ++i) {
    const number_range& r = t.missing_ranges[i];
    const range_time rt = time_of_range(t.times, r.first, r.last);
    // With no timed message on either side there is nothing to say, so the range gets no line
    // here, though append_ranges still lists it.
    if (!rt.before_known && !rt.after_known)
      continue;
    const int32_t first = shown_number(r.first);
    const int32_t last = shown_number(r.last);
    append_format(out, "missing %d", first);
    if (r.last != r.first)
      append_format(out, first < 0 || last < 0 ? "..%d" : "-%d", last);
    out += " in " + burst_name(t, rt.burst);
    if (rt.after_known) {
      out += ": between the messages written " + format_duration(rt.before, t.times.resolution) +
             " and " + format_duration(rt.after, t.times.resolution) + " after the burst's first\n";
    } else {
      // Only the time before the range is known here, because ranges with neither side known were
      // skipped above.
      out += ": after the message written " + format_duration(rt.before, t.times.resolution) +
             " after the burst's first, the run's last\n";
    }
  }
}

// Appends burst b's drain line ("burst 2 drain: 0.002617 s"), with the
// burst called name. Appends nothing when no message of the burst was seen.
void append_drain_line(std::string& out, const check_tally& t, size_t b, const std::string& name) {
  if (!t.times.bursts[b].seen)
    return;
  int64_t drain = 0;
  if (burst_drain(t.times, b, drain)) {
    out += name + " drain: " + format_duration(drain, t.times.resolution) + "\n";
  } else {
    out += name +
           " drain: unknown (its last message is written before its first: the log's "
           "times go back)\n";
  }
}

// Returns whose runs the runs line describes: "ident load", "ident load
// on host web1" or "every ident".
std::string runs_owner(const sender_checked& checked) {
  std::string owner = checked.tag != nullptr ? std::string("ident ") + checked.tag : "every ident";
  if (checked.host != nullptr)
    owner += std::string(" on host ") + checked.host;
  return owner;
}

// Appends the --since line, which goes after "lines read" and says how
// many lines the option left out.
void append_since(std::string& out, const log_runs& runs) {
  if (!runs.has_since)
    return;
  append_format(out, "since %s: %llu line%s written before it left out", runs.since.c_str(),
                ull(runs.lines_left_out), plural(runs.lines_left_out));
  if (runs.since_form_differs)
    out += " (some with times of the other form: give TIME as the log writes it)";
  out += '\n';
}

// Appends the runs of the tool that the log holds and says which were
// counted. Appends nothing when the log holds one run and none was asked
// for.
void append_runs(std::string& out, const check_tally& t, const sender_checked& checked) {
  const log_runs& runs = t.runs;
  if (runs.count <= 1 && runs.chosen == every_run)
    return;
  append_format(out, "runs: the log holds %llu run%s of ", ull(runs.count), plural(runs.count));
  out += runs_owner(checked);
  for (size_t i = 0; i < runs.kept.size(); ++i) {
    const run_span& r = runs.kept[i];
    append_format(out, "%s run %llu ", i == 0 ? ":" : ",", ull(i + 1));
    if (r.first_line == r.last_line)
      append_format(out, "line %llu", ull(r.first_line));
    else
      append_format(out, "lines %llu-%llu", ull(r.first_line), ull(r.last_line));
    if (r.first_time.resolution != time_resolution::none &&
        r.last_time.resolution != time_resolution::none) {
      out += " (" + format_log_time(r.first_time) + " to " + format_log_time(r.last_time) + ")";
    }
  }
  if (runs.count > runs.kept.size())
    out += ", ...";
  out += '\n';
  if (runs_mixed(runs)) {
    out +=
        "counted: every run together, so the counts below mix them and the result cannot be "
        "ok; to count one run give --run=last or --run=N, or --since=TIME for the lines from a "
        "time on\n";
  } else if (runs.counted == 0) {
    append_format(out,
                  "counted: nothing: the log holds no run %lld; give --run=last, or --run=N with N "
                  "from 1 to %llu\n",
                  static_cast<long long>(runs.chosen), ull(runs.count));
  } else {
    append_format(out, "counted: run %llu alone", ull(runs.counted));
    if (runs.count > 1)
      out += "; the other runs are left out";
    out += '\n';
  }
}

// Appends "missing M, accounted for by daemon notices: A[, by daemon
// statistics: S][, by kernel drops: K], not accounted for: U". The parts
// in brackets appear only when given holds --daemon-drops and -k. more is
// how many more messages the notices report than are missing.
void append_loss_line(std::string& out, uint64_t missing, const loss_account& a,
                      const loss_given& given, uint64_t more) {
  append_format(out, "missing %llu, accounted for by daemon notices: %llu", ull(missing),
                ull(a.by_notices));
  if (given.has_daemon_drops)
    append_format(out, ", by daemon statistics: %llu", ull(a.by_statistics));
  if (given.has_kernel_drops)
    append_format(out, ", by kernel drops: %llu", ull(a.by_kernel));
  if (a.unknown) {
    append_format(out, ", not accounted for: unknown (at most %llu: %s)", ull(a.unaccounted),
                  !a.statistics_left_out ? "drop notices not settled"
                  : a.unsettled          ? "drop notices not settled, daemon statistics not read"
                                         : "daemon statistics not read");
  } else {
    append_format(out, ", not accounted for: %llu", ull(a.unaccounted));
  }
  if (a.rate_limited)
    out += ", put down to rsyslog's rate limit, size unknown";
  if (more > 0)
    append_format(out, " (the notices give %llu more)", ull(more));
  out += '\n';
}

// Appends where the run's notices say messages were lost. The line appears
// only when more than one daemon of a chain reports drops, or journald
// says it could not forward.
void append_places(std::string& out, const check_tally& t) {
  const uint64_t rate_limit = t.dropped_at[static_cast<int>(notice_place::journald_rate_limit)];
  const uint64_t forwarding = t.dropped_at[static_cast<int>(notice_place::journald_forwarding)];
  const uint64_t daemon = t.dropped_at[static_cast<int>(notice_place::syslog_daemon)];
  // A single place needs no breakdown, unless it is the forwarding one. Counts of 5, 0 and 0 for
  // rate limit, forwarding and daemon print nothing; 5, 0 and 3 print the line, and so do 0, 2 and
  // 0.
  if (forwarding == 0 && (rate_limit == 0 || daemon == 0))
    return;
  append_format(out,
                "dropped by place: at journald's rate limit %llu, on journald's way to the syslog "
                "daemon %llu, at the syslog daemon %llu\n",
                ull(rate_limit), ull(forwarding), ull(daemon));
}

// Appends a line for each reason some notices could not be settled as
// this run's or another sender's.
void append_unsettled(std::string& out, const check_tally& t) {
  if (t.full_notices > 0) {
    append_format(out,
                  "drop notices not settled: %llu (messages they give as dropped: %llu): they "
                  "came once the notice book was full, with %llu senders\n",
                  ull(t.full_notices), ull(t.full_dropped), ull(max_notice_subjects));
  }
  if (t.hostless_notices > 0) {
    append_format(out,
                  "drop notices not settled: %llu (messages they give as dropped: %llu): they "
                  "name a host, and no message of the run tells its host\n",
                  ull(t.hostless_notices), ull(t.hostless_dropped));
  }
  if (t.ambiguous_notices > 0) {
    append_format(out,
                  "drop notices not settled: %llu (messages they give as dropped: %llu): they "
                  "name a pid, and the run's ident came from more than one pid\n",
                  ull(t.ambiguous_notices), ull(t.ambiguous_dropped));
  }
}

// Appends a line for the statistics lines left out. When a rate-limit
// window of the run never got its count, also appends what is known of
// the window and how to get the count.
void append_uncounted(std::string& out, const check_tally& t) {
  if (t.counters_left_out > 0) {
    append_format(out,
                  "daemon statistics not read: %llu line%s: their counters came once %llu were "
                  "followed, and what they count is unknown\n",
                  ull(t.counters_left_out), plural(t.counters_left_out), ull(max_counters));
  }
  if (t.open_windows == 0)
    return;
  out += "rsyslog's rate limit began dropping the run's messages";
  if (t.open_window_subject == notice_subject::pid)
    out += " from pid " + t.open_window_name;
  else if (t.open_window_subject == notice_subject::source)
    out += " of its input " + t.open_window_name;
  if (!t.open_window_host.empty())
    out += " on " + t.open_window_host;
  if (!t.open_window_time.empty())
    out += " at " + t.open_window_time;
  out += " and never wrote how many: it writes a window's count only with ";
  if (t.open_window_subject == notice_subject::source) {
    out += "the same input's next message after the window";
  } else {
    out +=
        "the same process's next message after the window, which a finished run never sends "
        "and a new process cannot bring";
  }
  if (t.open_windows > 1)
    append_format(out, " (%llu senders' windows in all)", ull(t.open_windows));
  out += "\n";
  if (t.open_window_subject == notice_subject::source) {
    out += "to count it: log anything through " + t.open_window_name +
           " once the window is over (a flush run does), then check the log again\n";
    return;
  }
  out +=
      "to count it: impstats' ratelimit.discarded of imuxsock, where this rsyslog counts a "
      "process's limit there (8.2302, Debian 12's, leaves it at 0): module(load=\"impstats\" "
      "log.syslog=\"on\") before the run, then check with -N imuxsock; or turn the limit off "
      "(SysSock.RateLimit.Interval=\"0\") to load the daemon without it\n";
}

// Appends a sender's counts, from "received" to "result". The one-sender
// and the several-sender summaries both use it.
void append_sender_summary(std::string& out, const check_tally& tally,
                           const sender_checked& checked, const run_hints* hints = nullptr) {
  append_runs(out, tally, checked);
  append_format(out, "received: %llu message%s", ull(tally.received), plural(tally.received));
  if (tally.received > 0) {
    append_format(out, ", numbers %d to %d", shown_number(tally.lowest),
                  shown_number(tally.highest));
  }
  append_format(out, " (%llu folded by repeat reduction in %llu lines)\n", ull(tally.folded),
                ull(tally.fold_lines));
  if (tally.plan != nullptr) {
    append_format(out, "sent: %llu message%s in %llu %s%s\n", ull(plan_total(*tally.plan)),
                  plural(plan_total(*tally.plan)), ull(tally.plan->bursts.size()),
                  tally.plan->ramp ? "step" : "burst", plural(tally.plan->bursts.size()));
  }
  append_format(out, "missing: %llu", ull(tally.missing));
  if (tally.missing_range_count > 0) {
    append_format(out, " in %llu range%s:", ull(tally.missing_range_count),
                  plural(tally.missing_range_count));
    append_ranges(out, tally);
  }
  out += '\n';
  append_format(out, "duplicated: %llu\n", ull(tally.duplicated));
  // Without a report, only an unreadable repeat count makes a message
  // unexpected, so the line is shown only when there is one.
  if (tally.plan != nullptr || tally.unexpected > 0)
    append_format(out, "unexpected: %llu\n", ull(tally.unexpected));
  append_format(out, "out of order: %llu (late: %llu)\n", ull(tally.out_of_order), ull(tally.late));
  append_format(out, "daemon drop notices: %llu (messages they give as dropped: %llu)\n",
                ull(tally.drop_notices), ull(tally.dropped_reported));
  if (tally.other_drop_notices > 0) {
    append_format(out, "other senders' drop notices: %llu (messages they give as dropped: %llu)\n",
                  ull(tally.other_drop_notices), ull(tally.other_dropped_reported));
  }
  append_places(out, tally);
  append_unsettled(out, tally);
  append_uncounted(out, tally);
  const loss_given& given = loss_of(checked);
  if (tally.missing > 0 || tally.drop_notices > 0 || given.has_kernel_drops ||
      given.has_daemon_drops) {
    const loss_account account = account_for_loss(tally, checked);
    append_loss_line(out, tally.missing, account, given,
                     tally.dropped_reported > account.by_notices
                         ? tally.dropped_reported - account.by_notices
                         : 0);
  }
  if (tally.no_ident > 0) {
    append_format(out, "messages without an ident: %llu (their lines name none: counted as ",
                  ull(tally.no_ident));
    out += checked.tag != nullptr ? checked.tag : "";
    out += "'s)\n";
  }
  const burst_times& times = tally.times;
  const bool timed = times_of_one_run(tally);
  if (tally.plan != nullptr && tally.plan->ramp)
    out += format_step_lines(tally, checked);
  for (size_t b = 0; b < tally.bursts.size() && !tally.plan->ramp; ++b) {
    const burst_tally& bt = tally.bursts[b];
    append_format(out, "burst %llu: sent %llu, received %llu, missing %llu, duplicated %llu\n",
                  ull(b + 1), ull(bt.expected), ull(bt.received), ull(bt.missing),
                  ull(bt.duplicated));
    if (timed)
      append_drain_line(out, tally, b, "burst " + std::to_string(b + 1));
  }
  if (tally.unreported.received > 0) {
    append_format(
        out,
        "unreported final burst: received %llu, missing %llu, duplicated %llu, numbers %d to "
        "%d\n",
        ull(tally.unreported.received), ull(tally.unreported.missing),
        ull(tally.unreported.duplicated), shown_number(tally.unreported_first),
        shown_number(tally.highest));
  }
  if (timed) {
    append_drain_line(out, tally, times.bursts.size() - 1, "unreported final burst");
    append_range_times(out, tally);
  }
  if (hints != nullptr)
    out += format_hint_lines(tally, *hints);
  append_format(out, "result: %s\n", check_result(tally));
}

}  // namespace

std::string format_summary(const check_tally& t, uint64_t lines, const sender_checked& checked,
                           const run_hints& hints) {
  std::string out;
  append_format(out, "lines read: %llu\n", ull(lines));
  if (t.cut_lines > 0) {
    append_format(out, "cut lines: %llu (longer than %llu bytes)\n", ull(t.cut_lines),
                  ull(max_line_length));
  }
  append_since(out, t.runs);
  append_sender_summary(out, t, checked, &hints);
  return out;
}

// Takes the worst outcome of the senders, starting from ok. An empty list has to be caught first,
// or a run without senders would pass as ok.
check_outcome fleet_outcome(std::span<const sender_result> senders) {
  if (senders.empty())
    return check_outcome::nothing_received;
  check_outcome worst = check_outcome::ok;
  for (const sender_result& s : senders)
    worst = worse_outcome(worst, check_outcome_of(*s.tally));
  return worst;
}

std::string format_fleet_summary(std::span<const sender_result> senders, const read_counts& counts,
                                 const loss_given& given) {
  std::string out;
  append_format(out, "lines read: %llu\n", ull(counts.lines));
  if (counts.cut_lines > 0) {
    append_format(out, "cut lines: %llu (longer than %llu bytes)\n", ull(counts.cut_lines),
                  ull(max_line_length));
  }
  if (!senders.empty())
    append_since(out, senders.front().tally->runs);
  append_format(out, "other traffic: %llu message%s of no sender\n", ull(counts.other_traffic),
                plural(counts.other_traffic));
  for (const sender_result& s : senders) {
    out += "sender ";
    out += s.host;
    out += ' ';
    out += s.tag;
    out += ":\n";
    append_sender_summary(out, *s.tally, s.checked);
  }
  out += "all senders: ";
  append_loss_line(out, total_missing(senders), account_for_fleet(senders, counts, given), given,
                   0);
  append_format(out, "overall result: %s\n", outcome_text(fleet_outcome(senders)));
  return out;
}
