/*
 * Sorts a line that the shortcut left unnumbered by its matched kind and passes it on to the
 * tally. state.previous links one call to the next, so lines must come in log order.
 */
#include "check/count_line.h"

line_count count_line(std::string_view line, const line_matcher& matcher, check_tally& tally,
                      scan_state& state) {
  const matched_line m = match_line_without_number(matcher, line);
  switch (m.kind) {
    case line_kind::other:
      state.previous = no_message_number;
      return line_count::other;
    case line_kind::drop_notice:
      state.previous = no_message_number;
      tally_drop_notice(tally, m.subject, m.subject_name, m.dropped, m.dropped_ident_matched);
      return line_count::notice;
    case line_kind::repeat_previous:
      // The line before is still the last message: the daemon may say it
      // repeated again.
      if (state.previous == no_message_number)
        return line_count::other_ident;
      // A count over the limit is tallied as unreadable, yet previous stays set, so a further
      // repeat line still finds its message.
      if (m.copies > max_repeat_count) {
        tally_unreadable(tally);
      } else {
        tally_fold(tally, static_cast<int32_t>(state.previous), m.copies);
        time_message(tally, static_cast<int32_t>(state.previous), line, {});
      }
      return line_count::run;
    case line_kind::message:
    case line_kind::repeat:
    case line_kind::bad_repeat:
      break;
  }
  // Cleared before the ident test, so that another ident's message breaks the link too: after
  // number 7, then a foreign message, "repeated 3 times" adds nothing to 7.
  state.previous = no_message_number;
  if (!m.ident_matched)
    return line_count::other_ident;
  book_run_ids(tally.notices, m.pid, m.unit);
  if (m.no_ident && state.count_no_ident)
    tally.no_ident = saturated_sum(tally.no_ident, m.kind == line_kind::message ? 1 : m.copies);
  if (m.kind == line_kind::bad_repeat) {
    tally_unreadable(tally);
    return line_count::run;
  }
  if (m.kind == line_kind::repeat) {
    tally_fold(tally, m.number, m.copies);
  } else {
    tally_message(tally, m.number, m.copies);
    // Only a plain message sets this; after a repeat line it stays cleared, and a "last message
    // repeated" there is other_ident.
    state.previous = m.number;
  }
  time_message(tally, m.number, line, m.realtime);
  return line_count::run;
}
