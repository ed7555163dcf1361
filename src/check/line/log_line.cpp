#include "check/line/log_line.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "check/line/log_line_internal.h"
#include "check/line/trailing_number.h"
#include "check/line/word_at_a_time.h"

// text ends with "test message N", N as "%d" writes it (no leading zeros, no
// "-0"): N read, and the message taken off text. Decided from the end of the
// text alone, on pointers: this runs for every line of logs of millions.
bool take_message(std::string_view& text, int32_t& number) {
  const char* begin = text.data();
  const char* message = nullptr;
  if (!take_trailing_number(begin, begin + text.size(), number, message) ||
      static_cast<size_t>(message - begin) < message_prefix.size() ||
      !ends_with_message_text(message)) {
    return false;
  }
  text = std::string_view(begin, static_cast<size_t>(message - begin) - message_prefix.size());
  return true;
}

namespace {

// Whether line holds "message" anywhere, as every line the checker counts
// does (a message, a repeat line, a notice: "messages lost", "Suppressed
// N messages"): found from its 'g's, which memchr finds many bytes at a
// time, and which other programs' lines hold few of.
bool mentions_message(std::string_view line) {
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  for (const char* p = begin + std::min<size_t>(line.size(), 5); p < end;) {
    p = static_cast<const char*>(std::memchr(p, 'g', static_cast<size_t>(end - p)));
    if (p == nullptr || p + 1 >= end)
      return false;
    if (p[1] == 'e' && std::memcmp(p - 5, "messa", 5) == 0)
      return true;
    ++p;
  }
  return false;
}

}  // namespace

const char* line_kind_name(line_kind kind) {
  switch (kind) {
    case line_kind::other:
      return "other";
    case line_kind::message:
      return "message";
    case line_kind::repeat:
      return "repeat";
    case line_kind::drop_notice:
      return "drop_notice";
    case line_kind::bad_repeat:
      return "bad_repeat";
    case line_kind::repeat_previous:
      break;
  }
  return "repeat_previous";
}

bool parse_message_line(std::string_view line, int32_t& number, std::string_view& header) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
    line.remove_suffix(1);
  if (!take_message(line, number) || !header_is_valid(line))
    return false;
  header = line;
  return true;
}

namespace {

// Reads line into result, which comes fresh: a record (line_record.h) has
// it read in place.
void parse_line(std::string_view line, journal_reading reading, parsed_line& result) {
  if (parse_message_line(line, result.number, result.header)) {
    result.kind = line_kind::message;
    result.copies = 1;
    return;
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
    line.remove_suffix(1);
  // Most lines that come here are other programs', so they are told apart
  // first, with one search.
  if (!mentions_message(line)) {
    if (line.find("pstats") != std::string_view::npos) {
      const bool stats = !line.empty() && line.front() == '{'
                             ? read_journal_stats_line(line, result, reading)
                             : read_stats_line(line, result);
      if (!stats)
        result = parsed_line{};
    }
    return;
  }
  if (!line.empty() && line.front() == '{') {
    parse_journal_line(line, reading, result);
    return;
  }
  // Only a line that opens as RFC 5424 can have its fields, half read by a
  // try that fails: the others need no fresh result between the tries.
  const bool fields = may_be_rfc5424(line);
  if (fields) {
    std::string_view rest = line;
    if (take_message(rest, result.number) && read_rfc5424_header(rest, result)) {
      result.kind = line_kind::message;
      result.copies = 1;
      result.header = rest;
      return;
    }
    result = parsed_line{};
  }
  if (!line.empty() && line.back() == ']' &&
      read_rsyslog_repeat(line.substr(0, line.size() - 1), result)) {
    return;
  }
  if (fields)
    result = parsed_line{};
  if (read_syslog_ng_repeat(line, result))
    return;
  if (fields)
    result = parsed_line{};
  if (read_bsd_repeat(line, result))
    return;
  if (fields)
    result = parsed_line{};
  if (!read_notice_line(line, result))
    result = parsed_line{};
}

}  // namespace

parsed_line parse_log_line(std::string_view line) {
  parsed_line result;
  parse_line(line, journal_reading::shortcut, result);
  return result;
}

void read_log_line(std::string_view line, parsed_line& result) {
  parse_line(line, journal_reading::shortcut, result);
}

parsed_line parse_log_line_walking(std::string_view line) {
  parsed_line result;
  parse_line(line, journal_reading::walk, result);
  return result;
}
