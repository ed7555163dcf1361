// The JSON object a script reads, for one sender or for several senders
// read at once. Every key is always present. summary.cpp writes the same
// counts as text.
#include <algorithm>
#include <cstdio>

#include "check/count/saturated.h"
#include "check/read/each_line.h"
#include "check/report/format.h"
#include "check/report/hints.h"
#include "check/report/json.h"
#include "check/report/steps.h"
#include "check/report/summary.h"
#include "check/report/summary_parts.h"

namespace {

// Appends burst b's drain time in seconds. Appends null when none of the
// burst was timed, when burst_drain finds no drain, or when runs are mixed.
void append_drain(std::string& out, const check_tally& t, size_t b) {
  int64_t drain = 0;
  if (!times_of_one_run(t) || !burst_drain(t.times, b, drain)) {
    out += "null";
    return;
  }
  out += format_seconds(drain, t.times.resolution);
}

// Appends the loss accounting keys. One sender's object and the
// several-sender totals both use them. A part whose count was not given is
// null.
void append_account_keys(std::string& out, const loss_account& a, const loss_given& given) {
  append_format(out, "\"accounted_by_notices\":%llu,", ull(a.by_notices));
  if (given.has_daemon_drops)
    append_format(out, "\"accounted_by_statistics\":%llu,", ull(a.by_statistics));
  else
    out += "\"accounted_by_statistics\":null,";
  if (given.has_kernel_drops)
    append_format(out, "\"accounted_by_kernel\":%llu,", ull(a.by_kernel));
  else
    out += "\"accounted_by_kernel\":null,";
  if (a.unknown)
    out += "\"unaccounted\":null";
  else
    append_format(out, "\"unaccounted\":%llu", ull(a.unaccounted));
}

// Appends a run's time as the log wrote it, or null when it has none.
void append_run_time(std::string& out, line_time time) {
  if (time.resolution == time_resolution::none) {
    out += "null";
    return;
  }
  append_json_string(out, format_log_time(time).c_str());
}

// Appends the run keys: "runs", "run", "run_ranges" and "lines_left_out".
void append_runs_json(std::string& out, const log_runs& runs) {
  append_format(out, "\"runs\":%llu,\"run\":", ull(runs.count));
  if (runs.counted > 0)
    append_format(out, "%llu", ull(runs.counted));
  else
    out += "null";
  out += ",\"run_ranges\":[";
  for (size_t i = 0; i < runs.kept.size(); ++i) {
    const run_span& r = runs.kept[i];
    append_format(out,
                  "%s{\"first_line\":%llu,\"last_line\":%llu,\"first_time\":", i == 0 ? "" : ",",
                  ull(r.first_line), ull(r.last_line));
    append_run_time(out, r.first_time);
    out += ",\"last_time\":";
    append_run_time(out, r.last_time);
    out += '}';
  }
  append_format(out, "],\"lines_left_out\":%llu", ull(runs.lines_left_out));
}

// Appends a sender's line and message counts, the keys from "format" to
// "unexpected". Each key ends with its comma.
void append_counts_json(std::string& out, const check_tally& t, uint64_t lines) {
  append_format(out,
                "\"format\":%d,\"lines\":%llu,\"cut_lines\":%llu,\"received\":%llu,\"folded\":%llu,"
                "\"fold_lines\":%llu,",
                json_format_version, ull(lines), ull(t.cut_lines), ull(t.received), ull(t.folded),
                ull(t.fold_lines));
  if (t.received > 0 && tally_has_numbers(t)) {
    append_format(out, "\"lowest\":%d,\"highest\":%d,", shown_number(t.lowest),
                  shown_number(t.highest));
  } else {
    out += "\"lowest\":null,\"highest\":null,";
  }
  if (t.plan != nullptr)
    append_format(out, "\"sent\":%llu,", ull(plan_total(*t.plan)));
  else
    out += "\"sent\":null,";
  append_format(out, "\"unexpected\":%llu,", ull(t.unexpected));
}

// Appends the "bursts" array and, for a ramp, the "steps" array. Each
// ends with its comma.
void append_bursts_json(std::string& out, const check_tally& t, const sender_checked& checked) {
  out += "\"bursts\":[";
  for (size_t b = 0; b < t.bursts.size(); ++b) {
    const burst_tally& bt = t.bursts[b];
    append_format(out,
                  "%s{\"sent\":%llu,\"received\":%llu,\"missing\":%llu,\"duplicated\":%llu,"
                  "\"out_of_order\":%llu,\"unexpected\":%llu,\"drain\":",
                  b == 0 ? "" : ",", ull(bt.expected), ull(bt.received), ull(bt.missing),
                  ull(bt.duplicated), ull(bt.out_of_order), ull(bt.unexpected));
    append_drain(out, t, b);
    out += '}';
  }
  out += "],";
  if (t.plan != nullptr && t.plan->ramp)
    out += format_steps_json(t, checked) + ",";
}

// Appends the keys of the unreported final burst. Each ends with its
// comma.
void append_unreported_json(std::string& out, const check_tally& t) {
  append_format(out,
                "\"unreported_received\":%llu,\"unreported_missing\":%llu,"
                "\"unreported_duplicated\":%llu,\"unreported_out_of_order\":%llu,"
                "\"unreported_unexpected\":%llu,",
                ull(t.unreported.received), ull(t.unreported.missing), ull(t.unreported.duplicated),
                ull(t.unreported.out_of_order), ull(t.unreported.unexpected));
  if (t.unreported.received > 0) {
    append_format(out, "\"unreported_first\":%d,\"unreported_last\":%d,",
                  shown_number(t.unreported_first), shown_number(t.highest));
  } else {
    out += "\"unreported_first\":null,\"unreported_last\":null,";
  }
}

// Appends the keys from "missing" to the "missing_ranges" array, which
// holds the first max_ranges ranges. No comma follows the array.
void append_missing_json(std::string& out, const check_tally& t) {
  append_format(out, "\"missing\":%llu,\"missing_range_count\":%llu,\"missing_ranges\":[",
                ull(t.missing), ull(t.missing_range_count));
  const uint64_t kept = std::min<uint64_t>(t.missing_range_count, max_ranges);
  for (uint64_t i = 0; i < kept; ++i) {
    append_format(out, "%s[%d,%d]", i == 0 ? "" : ",", shown_number(t.missing_ranges[i].first),
                  shown_number(t.missing_ranges[i].last));
  }
  out += ']';
}

// Appends one entry of the "missing_range_times" array: the time of the
// last message before the range and of the first after it. Appends null
// when the log's times do not tell.
void append_missing_range_time(std::string& out, const check_tally& t, const number_range& range) {
  const range_time rt = time_of_range(t.times, range.first, range.last);
  if ((!rt.before_known && !rt.after_known) || !times_of_one_run(t)) {
    out += "null";
    return;
  }
  append_format(out, "{\"burst\":%llu,\"last_before\":", ull(rt.burst + 1));
  out += format_seconds(rt.before, t.times.resolution);
  out += ",\"first_after\":";
  if (rt.after_known)
    out += format_seconds(rt.after, t.times.resolution);
  else
    out += "null";
  out += '}';
}

// Appends the keys about the log's times, from "unreported_drain" to the
// "missing_range_times" array. Each key starts with a comma.
void append_times_json(std::string& out, const check_tally& t) {
  out += ",\"unreported_drain\":";
  if (t.times.active)
    append_drain(out, t, t.times.bursts.size() - 1);
  else
    out += "null";
  out += ",\"time_resolution\":";
  const bool timed = t.times.active && t.times.started;
  out += !timed                                          ? "null"
         : t.times.resolution == time_resolution::second ? "\"second\""
                                                         : "\"microsecond\"";
  out += ",\"missing_range_times\":[";
  const uint64_t kept = std::min<uint64_t>(t.missing_range_count, max_ranges);
  for (uint64_t i = 0; i < kept; ++i) {
    if (i > 0)
      out += ',';
    append_missing_range_time(out, t, t.missing_ranges[i]);
  }
  out += ']';
}

// Appends the keys from "duplicated" to "no_ident": the copies, the drop
// notices, and what accounts for the loss. A comma comes before the first
// key and after the last.
void append_drops_json(std::string& out, const check_tally& t, const sender_checked& checked) {
  append_format(out, ",\"duplicated\":%llu,\"out_of_order\":%llu,\"late\":%llu,", ull(t.duplicated),
                ull(t.out_of_order), ull(t.late));
  const loss_account a = account_for_loss(t, checked);
  append_format(out,
                "\"drop_notices\":%llu,\"dropped_reported\":%llu,\"other_drop_notices\":%llu,"
                "\"other_dropped_reported\":%llu,",
                ull(t.drop_notices), ull(t.dropped_reported), ull(t.other_drop_notices),
                ull(t.other_dropped_reported));
  append_format(
      out, "\"unsettled_notices\":%llu,\"unsettled_dropped\":%llu,\"notice_book_full\":%s,",
      ull(saturated_sum(saturated_sum(t.full_notices, t.hostless_notices), t.ambiguous_notices)),
      ull(saturated_sum(saturated_sum(t.full_dropped, t.hostless_dropped), t.ambiguous_dropped)),
      t.full_notices > 0 ? "true" : "false");
  append_format(out,
                "\"dropped_at\":{\"journald_rate_limit\":%llu,\"journald_forwarding\":%llu,"
                "\"syslog_daemon\":%llu},",
                ull(t.dropped_at[static_cast<int>(notice_place::journald_rate_limit)]),
                ull(t.dropped_at[static_cast<int>(notice_place::journald_forwarding)]),
                ull(t.dropped_at[static_cast<int>(notice_place::syslog_daemon)]));
  append_account_keys(out, a, loss_of(checked));
  append_format(out, ",\"no_ident\":%llu,", ull(t.no_ident));
}

// Appends the "settings" object, which records the command line the
// sender was checked with. A comma comes before it.
void append_settings_json(std::string& out, const check_tally& t, const sender_checked& checked) {
  out += ",\"settings\":{\"tag\":";
  append_json_string(out, checked.tag);
  out += ",\"host\":";
  append_json_string(out, checked.host);
  out += ",\"report\":";
  append_json_string(out, checked.report);
  append_format(out, ",\"max_identical\":%d,\"notices_of\":[",
                static_cast<int>(checked.max_identical));
  const loss_given& given = loss_of(checked);
  for (size_t i = 0; i < given.notices_of.size(); ++i) {
    if (i > 0)
      out += ',';
    append_json_string(out, given.notices_of[i].c_str());
  }
  out += "],\"kernel_drops\":";
  if (given.has_kernel_drops)
    append_format(out, "%llu", ull(given.kernel_drops));
  else
    out += "null";
  out += ",\"run\":";
  append_json_string(out, checked.run);
  out += ",\"since\":";
  append_json_string(out, t.runs.has_since ? t.runs.since.c_str() : nullptr);
  out += '}';
}

// Appends a sender's JSON object, without a newline.
void append_sender_json(std::string& out, const check_tally& t, uint64_t lines,
                        const sender_checked& checked, const run_hints& hints) {
  out += '{';
  append_counts_json(out, t, lines);
  append_bursts_json(out, t, checked);
  append_unreported_json(out, t);
  append_missing_json(out, t);
  append_times_json(out, t);
  append_drops_json(out, t, checked);
  append_runs_json(out, t.runs);
  append_settings_json(out, t, checked);
  out += ',';
  out += format_hint_json(t, hints);
  append_format(out, ",\"result\":\"%s\"}", outcome_token(check_outcome_of(t)));
}

}  // namespace

std::string format_json(const check_tally& t, uint64_t lines, const sender_checked& checked,
                        const run_hints& hints) {
  std::string out;
  append_sender_json(out, t, lines, checked, hints);
  out += '\n';
  return out;
}

std::string format_fleet_json(std::span<const sender_result> senders, const read_counts& counts,
                              const loss_given& given) {
  std::string out;
  append_format(
      out, "{\"format\":%d,\"lines\":%llu,\"cut_lines\":%llu,\"other_traffic\":%llu,\"senders\":[",
      json_format_version, ull(counts.lines), ull(counts.cut_lines), ull(counts.other_traffic));
  for (size_t i = 0; i < senders.size(); ++i) {
    if (i > 0)
      out += ',';
    // A sender of several gets no ident or -i hint: the other traffic
    // belongs to the whole read, and each sender has its own -i.
    append_sender_json(out, *senders[i].tally, counts.lines, senders[i].checked, run_hints{});
  }
  append_format(out, "],\"missing\":%llu,", ull(total_missing(senders)));
  append_account_keys(out, account_for_fleet(senders, counts, given), given);
  out += ",\"kernel_drops\":";
  if (given.has_kernel_drops)
    append_format(out, "%llu", ull(given.kernel_drops));
  else
    out += "null";
  append_format(out, ",\"result\":\"%s\"}\n", outcome_token(fleet_outcome(senders)));
  return out;
}
