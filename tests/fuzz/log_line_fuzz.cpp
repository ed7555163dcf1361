// Any bytes as a log line: parse_log_line never reads outside the line, and
// what it recognises as a message really ends in "test message N" (a
// journal entry: has it as its MESSAGE), after a header whose ident is its
// own. A drop notice is always one that a daemon's own line holds. The host
// finder agrees with line_host, and where it calls a header plain, the
// number read after the host is the one read from the line's start; the
// reading loop's number is the matcher's, and one the general path counts. A
// journal entry read by the shortcut over its quotes gives every field the
// walk over each of its fields gives. A line's record, asked by several
// senders' matchers in turn, gives each what the line alone gives it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "check/line/host_finder.h"
#include "check/line/line_matcher.h"
#include "check/line/line_record.h"
#include "check/line/log_line.h"

namespace {

// Whether two readings of a line are alike in every field.
bool same_reading(const parsed_line& a, const parsed_line& b) {
  return a.kind == b.kind && a.number == b.number && a.copies == b.copies &&
         a.dropped == b.dropped && a.header == b.header && a.any_ident == b.any_ident &&
         a.form == b.form && a.ident == b.ident && a.pid == b.pid && a.host == b.host &&
         a.unit == b.unit && a.realtime == b.realtime && a.subject == b.subject &&
         a.subject_name == b.subject_name && a.dropped_ident == b.dropped_ident &&
         a.place == b.place && a.begins == b.begins && a.cumulative == b.cumulative &&
         a.counter == b.counter;
}

// Whether two matchers' answers are alike in every field.
bool same_match(const matched_line& a, const matched_line& b) {
  return a.kind == b.kind && a.number == b.number && a.copies == b.copies &&
         a.dropped == b.dropped && a.ident_matched == b.ident_matched && a.no_ident == b.no_ident &&
         a.ident == b.ident && a.pid == b.pid && a.unit == b.unit && a.host == b.host &&
         a.realtime == b.realtime && a.subject == b.subject && a.subject_name == b.subject_name &&
         a.dropped_ident_matched == b.dropped_ident_matched && a.place == b.place &&
         a.begins == b.begins && a.cumulative == b.cumulative && a.counter == b.counter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly size bytes, so that ASan sees any read past the line.
  const std::string line(reinterpret_cast<const char*>(data), size);
  const parsed_line parsed = parse_log_line(line);
  if (!same_reading(parsed, parse_log_line_walking(line)))
    std::abort();
  // The same as a journal entry, for inputs that do not open as one.
  if (line.empty() || line[0] != '{') {
    const std::string entry = "{" + line;
    if (!same_reading(parse_log_line(entry), parse_log_line_walking(entry)))
      std::abort();
  }
  if (parsed.kind == line_kind::message) {
    char tail[32];
    std::snprintf(tail, sizeof tail, "test message %d", static_cast<int>(parsed.number));
    std::string_view trimmed = line;
    while (!trimmed.empty() && (trimmed.back() == '\r' || trimmed.back() == ' ')) {
      trimmed.remove_suffix(1);
    }
    if (parsed.form == header_form::fields && parsed.header.empty()) {
      if (line.find(std::string("\"") + tail + "\"") == std::string::npos)
        std::abort();
    } else if (trimmed != std::string(parsed.header) + tail) {
      std::abort();
    }
  }
  if (parsed.header.size() > line.size())
    std::abort();
  // The parser reads a line less the spaces and '\r's that end it.
  std::string read = line;
  while (!read.empty() && (read.back() == '\r' || read.back() == ' '))
    read.pop_back();
  if (parsed.kind == line_kind::drop_notice && !read.empty() && read[0] != '{' &&
      !opens_as_rfc5424(read)) {
    const size_t colon = read.find(": ");
    if (colon == std::string::npos) {
      if (read.rfind("Suppressed ", 0) != 0 && read.rfind("imuxsock ", 0) != 0 &&
          read.rfind("Forwarding to syslog missed ", 0) != 0) {
        std::abort();
      }
    } else {
      size_t start = colon;
      while (start > 0 && read[start - 1] != ' ' && read[start - 1] != '>')
        --start;
      std::string ident = read.substr(start, colon - start);
      if (!ident.empty() && ident.back() == ']')
        ident = ident.substr(0, ident.rfind('['));
      if (ident.rfind("rsyslogd", 0) != 0 && ident != "systemd-journald" &&
          ident != "systemd-journal" && ident != "journal") {
        std::abort();
      }
    }
  }
  ident_matches(parsed.header, std::string_view(line).substr(0, size / 2));

  // The reading loop's host lookup: the host finder's host is line_host's,
  // a header it calls plain is the ident's up to the host's end, and the
  // number read after the host is the one read from the start, for the
  // host as the ident and for a fixed one.
  const line_host_word word = find_line_host_word(line);
  if (word.host != line_host(line))
    std::abort();
  if (word.plain) {
    const char* host_end = word.host.data() + word.host.size();
    if (!word.padded || !line_matcher_detail::ident_is_the_headers(line, host_end))
      std::abort();
    const std::string host(word.host);
    for (const char* tag : {host.c_str(), "load", static_cast<const char*>(nullptr)}) {
      const line_matcher_ptr matcher = make_line_matcher(tag);
      const message_finder finder = make_message_finder(*matcher);
      if (message_number(finder, line) != message_number_after_host(finder, line, host_end))
        std::abort();
    }
  }

  // The reading loop's steps, the quick one first, give the matcher's own
  // number, and a number either gives is one the general path counts.
  for (const char* tag : {"load", static_cast<const char*>(nullptr)}) {
    const line_matcher_ptr matcher = make_line_matcher(tag);
    const message_finder finder = make_message_finder(*matcher);
    const int64_t number = message_number(*matcher, line);
    if (message_number(finder, line) != number)
      std::abort();
    if (number != no_message_number) {
      const matched_line general = match_by_general_path(*matcher, line);
      if (general.kind != line_kind::message || !general.ident_matched || general.number != number)
        std::abort();
    }
  }

  // One record asked by several senders, in turn: each gets what the line
  // alone gives it, and the record says what log_line.h's readers say.
  {
    const std::string second(std::string_view(line).substr(0, size / 3));
    const char* const tags[] = {"load", second.c_str(), static_cast<const char*>(nullptr)};
    line_matcher_ptr matchers[3];
    for (int k = 0; k < 3; ++k)
      matchers[k] = make_line_matcher(tags[k]);
    line_record record = record_of_line(line);
    for (int k = 0; k < 3; ++k) {
      if (!same_match(match_line_without_number(*matchers[k], line),
                      match_record_without_number(*matchers[k], record))) {
        std::abort();
      }
    }
    const parsed_line& p = record_parsed(record);
    const bool message = p.kind == line_kind::message || p.kind == line_kind::repeat ||
                         p.kind == line_kind::bad_repeat;
    if (!same_reading(p, parsed) || record_header_host(record) != line_host(line) ||
        record_time_text(record) != line_time_text(line) ||
        record_ident(record) != (message ? line_ident(p) : std::string_view{}) ||
        record_is_message(record) != message) {
      std::abort();
    }
  }

  // And the other way: a line "HEADER: test message N" is recognised, with
  // its number and header, whatever N, exactly when HEADER's first ": " is
  // the one before the message and the line does not open as RFC 5424 (its
  // ident is then a field, and "HEADER: " part of its message).
  if (size >= 4) {
    int32_t number;
    std::memcpy(&number, data, sizeof number);
    const std::string header = line.substr(4) + ": ";
    char text[32];
    std::snprintf(text, sizeof text, "test message %d", static_cast<int>(number));
    const std::string made_line = header + text;
    const parsed_line made = parse_log_line(made_line);
    const bool classic = header.find(": ") == header.size() - 2 && !opens_as_rfc5424(header);
    if (classic &&
        (made.kind != line_kind::message || made.number != number || made.header != header)) {
      std::abort();
    }
    if (!classic && made.kind == line_kind::message && made.form != header_form::fields)
      std::abort();
  }
  return 0;
}
