#include "check/count/count_line.h"

#include <cstdio>

#include "check/line/line_time.h"

namespace {

// The number of the line before the one being counted when it was a
// message of the run written by the same host's daemon as line, or
// no_message_number.
int64_t line_before(const scan_state& state, line_record& record) {
  if (state.previous_at + 1 != state.at || state.previous == no_message_number)
    return no_message_number;
  return line_host(state.previous_line) == record_header_host(record) ? state.previous
                                                                      : no_message_number;
}

// A journal entry's time (microseconds since the epoch) as UTC in RFC
// 3339's form, "2024-12-22T10:00:01.000042Z".
std::string utc_time(int64_t microseconds) {
  const int64_t seconds = microseconds / 1000000;
  const int64_t days = seconds / 86400;
  const int64_t in_day = seconds % 86400;
  // Days since 1970-01-01 to a civil date, in eras of 400 years from March.
  const int64_t z = days + 719468;
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[128];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%06lldZ",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(in_day / 3600),
                static_cast<long long>(in_day / 60 % 60), static_cast<long long>(in_day % 60),
                static_cast<long long>(microseconds % 1000000));
  return text;
}

// The time of a notice's line, as the summary names it: its header's, or
// a journal entry's __REALTIME_TIMESTAMP in UTC; empty when it has none.
std::string notice_time(line_record& record, std::string_view realtime) {
  if (!realtime.empty()) {
    const line_time t = read_journal_time(realtime);
    return t.resolution == time_resolution::none ? std::string() : utc_time(t.microseconds);
  }
  return std::string(record_time_text(record));
}

// A daemon's drop notice, or a reading of its counter of drops, tallied
// for whoever it speaks of.
line_owner count_notice(const matched_line& m, line_record& record, check_tally& tally,
                        scan_state& state) {
  state.previous = no_message_number;
  if (m.cumulative) {
    tally_daemon_counter(tally, m.counter, m.subject, m.subject_name, m.host, m.dropped,
                         state.notices_only);
    state.notice_dropped = 0;
    return line_owner::notice;
  }
  // Only a notice that a window began needs its time.
  const std::string time = m.begins ? notice_time(record, m.realtime) : std::string();
  tally_drop_notice(tally, {m.subject, m.subject_name, m.host, m.place, m.dropped,
                            m.dropped_ident_matched, m.begins, time, state.notices_only});
  state.notice_dropped = m.dropped;
  return line_owner::notice;
}

}  // namespace

line_owner count_general_line(line_record& record, const line_matcher& matcher, check_tally& tally,
                              scan_state& state) {
  const std::string_view line = record.line;
  const matched_line m = match_record_without_number(matcher, record);
  // journald forwards a message to the syslog daemon before its rate limit
  // drops it: its rate limit's notices speak of the journal's loss alone,
  // its forwarding's of the syslog daemon's file alone (what it could not
  // forward is in the journal). A log read for notices is the journal
  // beside such a file; any other log is read for its own loss.
  if (m.kind == line_kind::drop_notice &&
      m.place == (state.notices_only ? notice_place::journald_rate_limit
                                     : notice_place::journald_forwarding)) {
    return line_owner::other;
  }
  if (state.notices_only && m.kind != line_kind::drop_notice) {
    // A log read for its notices: its messages of the run only tell who
    // the run is.
    if ((m.kind == line_kind::message || m.kind == line_kind::repeat) && m.ident_matched) {
      // The run's host is still its first message's in the log, which a
      // follower may read after this line: this one adds its own beside.
      const bool noted = tally.notices.host_noted;
      book_run_ids(tally.notices, m.pid, m.unit, m.host);
      tally.notices.host_noted = noted;
    }
    return line_owner::other;
  }
  const uint64_t before = tally.highest;
  const int64_t previous =
      m.kind == line_kind::repeat_previous ? line_before(state, record) : no_message_number;
  // A message of a new run of the tool is told before anything of it is
  // counted, so that the line can be counted again into the run's own tally.
  const bool counted_message =
      (m.kind == line_kind::message || m.kind == line_kind::repeat) && m.ident_matched;
  const bool started = state.run_started;
  state.run_started = false;
  if (!started && ((counted_message && tally_run_restarts(tally, m.number, line, m.realtime)) ||
                   (previous != no_message_number &&
                    tally_run_restarts(tally, static_cast<int32_t>(previous), line, {})))) {
    return line_owner::new_run;
  }
  state.previous_at = state.at;
  switch (m.kind) {
    case line_kind::other:
      state.previous = no_message_number;
      return line_owner::other;
    case line_kind::drop_notice:
      return count_notice(m, record, tally, state);
    case line_kind::repeat_previous: {
      // The line before is still the last message: the daemon may say it
      // repeated again.
      state.previous = previous;
      if (state.previous == no_message_number) {
        state.other_copies = 0;
        return line_owner::other_ident;
      }
      const auto number = static_cast<int32_t>(state.previous);
      if (m.copies > max_repeat_count) {
        tally_unreadable(tally);
      } else {
        tally_fold(tally, number, m.copies);
        time_counted_message(tally, number, before, m.copies, line, {});
      }
      return line_owner::run;
    }
    case line_kind::message:
    case line_kind::repeat:
    case line_kind::bad_repeat:
      break;
  }
  state.previous = no_message_number;
  if (!m.ident_matched) {
    state.other_ident = m.ident;
    state.other_copies = m.kind == line_kind::repeat ? m.copies : 1;
    return line_owner::other_ident;
  }
  // The run's host is its first message's, however that line was read:
  // the shortcut reads no host of the lines after it.
  const bool note_host = tally.notices.check_hosts && !tally.notices.host_noted;
  book_run_ids(tally.notices, m.pid, m.unit,
               !note_host       ? std::string_view{}
               : m.host.empty() ? record_header_host(record)
                                : m.host);
  if (m.no_ident && state.count_no_ident)
    tally.no_ident = saturated_sum(tally.no_ident, m.kind == line_kind::message ? 1 : m.copies);
  if (m.kind == line_kind::bad_repeat) {
    tally_unreadable(tally);
    return line_owner::run;
  }
  if (m.kind == line_kind::repeat) {
    tally_fold(tally, m.number, m.copies);
  } else {
    tally_message(tally, m.number, m.copies);
    state.previous = m.number;
    state.previous_line = line;
  }
  time_counted_message(tally, m.number, before, m.copies, line, m.realtime);
  return line_owner::run;
}

line_owner count_general_line(std::string_view line, const line_matcher& matcher,
                              check_tally& tally, scan_state& state) {
  line_record record = record_of_line(line);
  return count_general_line(record, matcher, tally, state);
}
