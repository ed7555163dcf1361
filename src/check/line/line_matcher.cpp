#include "check/line/line_matcher.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

#include "check/line/words.h"

namespace {

using line_matcher_detail::comes_before;
using line_matcher_detail::has_shortcut;
using line_matcher_detail::ident_is_the_headers;
using line_matcher_detail::text_before;

text_before make_text_before(const std::string& text) {
  text_before t;
  char bytes[24] = {};
  char masks[24] = {};
  const size_t tail = std::min<size_t>(text.size(), 24);
  std::memcpy(bytes + 24 - tail, text.data() + text.size() - tail, tail);
  std::memset(masks + 24 - tail, 0xFF, tail);
  for (int i = 0; i < 3; ++i) {
    std::memcpy(&t.words[i], bytes + 16 - 8 * i, 8);
    std::memcpy(&t.masks[i], masks + 16 - 8 * i, 8);
  }
  t.head = text.substr(0, text.size() - tail);
  t.size = text.size();
  t.reach = std::max<size_t>(text.size(), 24);
  return t;
}

// The bytes take_number needs before the end of the line: the two words
// trailing_digits reads, which hold the longest number and its sign.
constexpr size_t number_margin = 16;

// "TEXT N" ending at end, N as "%d" writes an int32: its number, and where
// TEXT ends. The line holds at least number_margin bytes before end; begin
// is its start.
bool take_number(const char* begin, const char* end, const text_before& text, int32_t& number,
                 const char*& text_end) {
  uint64_t value = 0;
  const int count = trailing_digits(begin, end, value);
  const char* digits = end - count;
  const bool negative = digits[-1] == '-';
  const char* point = digits - negative;
  if (!int32_digits(digits, count, value, negative, number) ||
      static_cast<size_t>(point - begin) < text.reach || !comes_before(text, point)) {
    return false;
  }
  text_end = point;
  return true;
}

}  // namespace

struct line_matcher {
  // The -t ident; any_tag without one.
  std::string tag;
  bool any_tag = true;
  // " TAG: test message " with an ident, ": test message " without, and
  // the shortest line the shortcut reads for it.
  text_before message;
  size_t message_minimum = 0;
  size_t quick_minimum = 0;  // for short_message_number and wide_message_number
  // rsyslog's repeat line: " TAG: message repeated " and " times: [ test message ".
  text_before repeat_lead;
  text_before repeat_tail;
};

void line_matcher_free::operator()(line_matcher* matcher) const {
  delete matcher;
}

line_matcher_ptr make_line_matcher(const char* tag) {
  line_matcher_ptr m(new line_matcher);
  m->any_tag = tag == nullptr;
  m->tag = tag != nullptr ? tag : "";
  // Only "TAG: " is looked for here, whatever TAG ends in; "TAG[pid]: " is
  // left to ident_matches, which tries the ident as given before a pid.
  const std::string ident = tag != nullptr ? std::string(" ") + tag + ": " : ": ";
  m->message = make_text_before(ident + std::string(message_prefix));
  m->message_minimum = std::max(number_margin, m->message.reach + 1);
  m->quick_minimum = m->message.reach + 8;
  m->repeat_lead = make_text_before(ident + "message repeated ");
  m->repeat_tail = make_text_before(" times: [ " + std::string(message_prefix));
  return m;
}

int64_t message_number(const line_matcher& m, std::string_view line) {
  // One to seven digits without a sign, the commonest line, first; then
  // eight to ten digits and the negative numbers.
  const int64_t quick = line_matcher_detail::short_message_number(m.message, m.quick_minimum, line);
  if (quick >= 0)
    return quick;
  const int64_t wide = line_matcher_detail::wide_message_number(m.message, m.quick_minimum, line);
  return wide != no_message_number ? wide : line_matcher_detail::long_message_number(m, line);
}

int64_t line_matcher_detail::long_message_number(const line_matcher& m, std::string_view line) {
  if (!has_shortcut || line.size() < m.message_minimum)
    return no_message_number;
  int32_t number = 0;
  const char* text_end = nullptr;
  if (!take_number(line.data(), line.data() + line.size(), m.message, number, text_end) ||
      !ident_is_the_headers(line, text_end - m.message.size)) {
    return no_message_number;
  }
  return number;
}

message_finder make_message_finder(const line_matcher& m) {
  message_finder f;
  f.message = m.message;
  f.quick_minimum = m.quick_minimum;
  f.matcher = &m;
  return f;
}

namespace {

// rsyslog's repeat line in its one common form, "... TAG: message repeated
// N times: [ test message K]", N of 1 to 10 digits up to a daemon's int.
bool match_common_repeat(const line_matcher& m, std::string_view line, matched_line& result) {
  if (!has_shortcut || line.size() < m.repeat_tail.reach + 2 || line.back() != ']')
    return false;
  const char* begin = line.data();
  const size_t tail_end = line.size() - 1;  // the ']'

  int32_t number = 0;
  const char* tail = nullptr;
  if (!take_number(begin, begin + tail_end, m.repeat_tail, number, tail))
    return false;
  const char* times = tail - m.repeat_tail.size;
  if (static_cast<size_t>(times - begin) < number_margin)
    return false;
  uint64_t copies = 0;
  const int count = trailing_digits(begin, times, copies);
  if (static_cast<unsigned>(count - 1) >= static_cast<unsigned>(max_number_digits) ||
      copies > max_repeat_count ||
      static_cast<size_t>(times - count - begin) < m.repeat_lead.reach ||
      !comes_before(m.repeat_lead, times - count) ||
      !ident_is_the_headers(line, times - count - m.repeat_lead.size)) {
    return false;
  }
  result = matched_line{};
  result.kind = line_kind::repeat;
  result.number = number;
  result.copies = copies;
  result.ident_matched = true;
  return true;
}

}  // namespace

bool match_by_shortcut(const line_matcher& m, std::string_view line, matched_line& result) {
  const int64_t number = message_number(m, line);
  if (number != no_message_number) {
    result = matched_line{};
    result.kind = line_kind::message;
    result.number = static_cast<int32_t>(number);
    result.copies = 1;
    result.ident_matched = true;
    return true;
  }
  return match_common_repeat(m, line, result);
}

matched_line match_by_general_path(const line_matcher& m, std::string_view line) {
  const parsed_line parsed = parse_log_line(line);
  matched_line result;
  result.kind = parsed.kind;
  result.realtime = parsed.realtime;
  switch (parsed.kind) {
    case line_kind::other:
      return result;
    case line_kind::drop_notice:
      result.dropped = parsed.dropped;
      result.host = parsed.host;
      result.place = parsed.place;
      result.cumulative = parsed.cumulative;
      result.counter = parsed.counter;
      result.subject = parsed.subject;
      result.subject_name = parsed.subject_name;
      result.dropped_ident_matched =
          m.any_tag ||
          (!parsed.dropped_ident.empty() && notice_ident_matches(parsed.dropped_ident, m.tag));
      return result;
    case line_kind::repeat_previous:
      result.copies = parsed.copies;
      return result;
    case line_kind::message:
    case line_kind::repeat:
    case line_kind::bad_repeat:
      break;
  }
  result.number = parsed.number;
  result.copies = parsed.copies;
  result.ident_matched = m.any_tag || parsed.any_ident || line_ident_matches(parsed, m.tag);
  result.no_ident = line_has_no_ident(parsed);
  result.pid = parsed.form == header_form::fields ? parsed.pid : header_pid(parsed.header);
  result.unit = parsed.unit;
  result.host = parsed.host;
  return result;
}

matched_line match_line_without_number(const line_matcher& m, std::string_view line) {
  // The common repeat line's own test first, before a result is made:
  // most lines that come here are other programs', and a matched_line
  // costs its zeroing.
  if (has_shortcut && line.size() >= m.repeat_tail.reach + 2 && line.back() == ']') {
    matched_line result;
    if (match_common_repeat(m, line, result))
      return result;
  }
  return match_by_general_path(m, line);
}

matched_line match_line(const line_matcher& m, std::string_view line) {
  matched_line result;
  if (match_by_shortcut(m, line, result))
    return result;
  return match_by_general_path(m, line);
}
