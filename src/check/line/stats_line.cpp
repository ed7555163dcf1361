// rsyslog's impstats lines, whose discard counters are running totals:
// their message, whatever form carries it, and the classic and RFC 5424
// lines that carry it. A journal entry's is read where the entry is, in
// journal_entry.cpp, which calls read_stats_message: this file knows
// nothing of the journal.

#include <cstddef>

#include "check/line/log_line.h"
#include "check/line/log_line_internal.h"

// Reads the message of an impstats line, "NAME: origin=ORIGIN key=value
// ...". Its discards (an input's ratelimit.discarded, a queue's
// discarded.full and discarded.nf) are running totals since the daemon
// started. A queue's discards may be anyone's, since they name nobody; an
// input's are that input's.
bool read_stats_message(std::string_view message, parsed_line& result) {
  const size_t origin_at = message.find(": origin=");
  if (origin_at == std::string_view::npos)
    return false;
  const std::string_view name = message.substr(0, origin_at);
  std::string_view rest = message.substr(origin_at + 2);
  std::string_view origin;
  bool counted = false;
  uint64_t dropped = 0;
  while (!rest.empty()) {
    const size_t space = rest.find(' ');
    const std::string_view field = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    const size_t equals = field.find('=');
    if (equals == std::string_view::npos)
      continue;
    const std::string_view key = field.substr(0, equals);
    std::string_view value = field.substr(equals + 1);
    if (key == "origin") {
      origin = value;
    } else if (key == "ratelimit.discarded" || key == "discarded.full" || key == "discarded.nf") {
      uint64_t n = 0;
      if (!take_notice_count(value, n) || !value.empty())
        return false;
      dropped = dropped > UINT64_MAX - n ? UINT64_MAX : dropped + n;
      counted = true;
    }
  }
  if (!counted)
    return false;
  result.kind = line_kind::drop_notice;
  result.dropped = dropped;
  result.cumulative = true;
  result.counter = name;
  result.subject = origin == "core.queue" ? notice_subject::none : notice_subject::source;
  result.subject_name = result.subject == notice_subject::none ? std::string_view{} : name;
  return true;
}

// Reads a line of rsyslog's impstats in its legacy form, a classic or RFC
// 5424 one (journal_entry.cpp reads the journal's). Like a notice, it
// counts only when the daemon wrote it under impstats' own ident: the
// ident before a classic line's first ": " or RFC 5424's APP-NAME. Its
// host is the one the line's header gives. A statistics line inside
// another program's message is that program's text.
bool read_stats_line(std::string_view line, parsed_line& result) {
  parsed_line fields;
  std::string_view message;
  if (opens_as_rfc5424(line)) {
    size_t message_at = 0;
    if (!read_rfc5424_fields(line, fields, message_at) || fields.ident != stats_ident)
      return false;
    message = line.substr(message_at);
  } else {
    const size_t colon = line.find(": ");
    if (colon == std::string_view::npos)
      return false;
    size_t start = colon;
    while (start > 0 && line[start - 1] != ' ' && line[start - 1] != '>')
      --start;
    if (ident_less_pid(line.substr(start, colon - start)) != stats_ident)
      return false;
    message = line.substr(colon + 2);
    fields.host = line_host(line);
  }
  if (!read_stats_message(message, result))
    return false;
  result.host = fields.host;
  result.realtime = fields.realtime;
  return true;
}
