#include "check/line/line_matcher.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

#include "check/line/quote_space_search.h"
#include "check/line/trailing_number.h"
#include "check/line/word_at_a_time.h"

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

// A text that must come at some point of a line, compared from there as
// two masked words (its first 16 bytes) and, for a longer text, the rest
// in full.
struct text_at {
  uint64_t words[2] = {};
  uint64_t masks[2] = {};
  std::string tail;  // what comes after those 16 bytes
  size_t size = 0;   // of the whole text
  // Bytes comes_at reads from the point: max(size, 16).
  size_t reach = 0;
};

text_at make_text_at(const std::string& text) {
  text_at t;
  char bytes[16] = {};
  char masks[16] = {};
  const size_t head = std::min<size_t>(text.size(), 16);
  std::memcpy(bytes, text.data(), head);
  std::memset(masks, 0xFF, head);
  for (int i = 0; i < 2; ++i) {
    std::memcpy(&t.words[i], bytes + 8 * i, 8);
    std::memcpy(&t.masks[i], masks + 8 * i, 8);
  }
  t.tail = text.substr(head);
  t.size = text.size();
  t.reach = std::max<size_t>(text.size(), 16);
  return t;
}

// Whether t comes at point; the line holds at least t.reach bytes from it.
bool comes_at(const text_at& t, const char* point) {
  const uint64_t differ = ((load_word(point) ^ t.words[0]) & t.masks[0]) |
                          ((load_word(point + 8) ^ t.words[1]) & t.masks[1]);
  return differ == 0 &&
         (t.tail.empty() || std::memcmp(point + 16, t.tail.data(), t.tail.size()) == 0);
}

// The bytes take_number needs before the end of the line: the two words
// trailing_digits reads, which hold the longest number and its sign.
constexpr size_t number_margin = 16;

// "TEXT N" ending at end, N as "%d" writes an int32: its number, and where
// TEXT ends. The line holds at least number_margin bytes before end; begin
// is its start.
bool take_number(const char* begin, const char* end, const text_before& text, int32_t& number,
                 const char*& text_end) {
  const char* point = nullptr;
  if (!take_trailing_number(begin, end, number, point) ||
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
  // RFC 5424 lines: the APP-NAME a line of the ident has (the -t ident,
  // "-" for the empty one; unused without -t) and the nil PROCID and MSGID
  // after it; and whether a line of a nil PROCID can be of the ident at all
  // (not for "-", nor for an ident with a space, which no field holds).
  text_at ident_fields;  // "APP - - ", with an ident
  bool fields_may_match = true;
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
  m->ident_fields = make_text_at((m->tag.empty() ? "-" : m->tag) + " - - ");
  m->fields_may_match = m->any_tag || (m->tag != "-" && m->tag.find(' ') == std::string::npos);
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

namespace {

// Past the structured data elements at p ("[...]" and more after it, a
// quoted value's ']' and '"' escaped with a backslash) when they end
// before end: as the general parser skips them.
bool skip_sd_elements(const char*& p, const char* end) {
  while (p != end && *p == '[') {
    ++p;
    for (;;) {
      // Outside a quoted value: its end, or a value's opening quote.
      p = find_either(p, end, ']', '"');
      if (p == end)
        return false;
      if (*p == ']')
        break;
      // Inside one: its closing quote, a backslash escaping the byte after it.
      for (++p;; p += 2) {
        p = find_either(p, end, '"', '\\');
        if (p == end || (*p == '\\' && end - p < 2))
          return false;
        if (*p == '"')
          break;
      }
      ++p;
    }
    ++p;  // the ']'
  }
  return true;
}

// Past syslog-ng's own structured data at p, "[meta sequenceId="K"]",
// when it is there and ends before end, K of up to 16 bytes: what
// skip_sd_elements does with it, sooner. The 18 bytes before K are
// compared as three words, the last two overlapping (a memcmp would cost
// a call, and a text of the function's own on the stack a canary); K ends
// at the first quote or backslash of the 16 bytes from its start, which
// the line (up to line_end) must hold, and must be a quote, a ']' after it.
bool skip_sequence_id(const char*& p, const char* end, const char* line_end) {
  static constexpr char lead[] = "[meta sequenceId=\"\"]";
  constexpr size_t lead_size = sizeof lead - 3;
  if (line_end - p < static_cast<ptrdiff_t>(lead_size + 16) ||
      ((load_word(p) ^ load_word(lead)) | (load_word(p + 8) ^ load_word(lead + 8)) |
       (load_word(p + 10) ^ load_word(lead + 10))) != 0) {
    return false;
  }
  const char* const value = p + lead_size;
  const int size = std::countr_zero(quotes_or_backslashes_of_16(value) | 0x10000u);
  if (end - value < size + 2 || std::memcmp(value + size, lead + lead_size, 2) != 0)
    return false;
  p = value + size + 2;
  return true;
}

// "test message N" ending at end, N as "%d" writes an int32: its number,
// and where the text starts. The line, from begin, holds at least
// number_margin bytes before end.
bool take_bare_message(const char* begin, const char* end, int32_t& number, const char*& text) {
  const char* point = nullptr;
  if (!take_trailing_number(begin, end, number, point) ||
      static_cast<size_t>(point - begin) < message_prefix.size() ||
      !ends_with_message_text(point)) {
    return false;
  }
  text = point - message_prefix.size();
  return true;
}

// Whether the text from begin to end, which "test message N" follows to
// the end of the line at line_end, is the header of an RFC 5424 line of
// the ident: "<PRI>1 TIME HOST APP - - SD" (nil PROCID and MSGID, SD nil
// or elements), after an octet count "LEN " or none, then one or more
// spaces and perhaps a BOM, as rsyslog's and syslog-ng's RFC 5424 forms
// write it. Read as the general parser reads a header, the ident its
// APP-NAME (any without -t). A line with a PROCID is left to the general
// path, which notes the pid for the run.
bool is_rfc5424_header(const line_matcher& m, const char* begin, const char* end,
                       const char* line_end) {
  const char* p = begin;
  if (is_digit(*p)) {
    // The octet count: up to ten digits, then " <".
    while (p != end && p - begin < 10 && is_digit(*p))
      ++p;
    if (end - p < 2 || p[0] != ' ' || p[1] != '<')
      return false;
    ++p;
  }
  // "<PRI>1 ", PRI of one to three digits, from the four bytes after the
  // '<' (as nondigit_bytes does, but in 32-bit operations, whose masks fit
  // in the instructions where each 64-bit one takes one of its own): the
  // header's fields, which follow, are longer than it.
  if (end - p < 8 || *p != '<')
    return false;
  const uint32_t pri = static_cast<uint32_t>(load_word(p) >> 8) ^ 0x30303030u;
  const uint32_t pri_other = (((pri & 0x7F7F7F7Fu) + 0x76767676u) | pri) & 0x80808080u;
  const int digits = std::countr_zero(pri_other) / 8;
  p += 1 + digits;
  if (static_cast<unsigned>(digits - 1) >= 3 || std::memcmp(p, ">1 ", 3) != 0)
    return false;
  p += 3;
  // TIME, HOST and, without -t, APP-NAME: any field, up to its space. The
  // spaces of the 64 bytes from TIME on (of the line's last 64, where it
  // holds fewer from there) are found at once, and any further one by one.
  const char* const fields = p;
  uint64_t spaces = 0;  // those of fields[0] to fields[63] not yet taken
  if (line_end - begin >= 64) {
    const char* const block = line_end - p >= 64 ? p : line_end - 64;
    spaces = spaces_of_64(block) >> (p - block);
  }
  for (int field = m.any_tag ? 3 : 2; field > 0; --field) {
    const char* space = nullptr;
    if (spaces != 0) {
      space = fields + std::countr_zero(spaces);
      spaces &= spaces - 1;
    } else {
      space = find_space(p, end);
    }
    if (space >= end || space == p)
      return false;
    p = space + 1;
  }
  // APP-NAME, with -t, then nil PROCID and MSGID.
  if (m.any_tag) {
    if (end - p < 5 || std::memcmp(p, "- - ", 4) != 0)
      return false;
    p += 4;
  } else {
    const text_at& fields = m.ident_fields;
    if (static_cast<size_t>(end - p) <= fields.size ||
        static_cast<size_t>(line_end - p) < fields.reach || !comes_at(fields, p)) {
      return false;
    }
    p += fields.size;
  }
  // The structured data, then the message's spaces and its BOM, if any.
  if (*p == '-') {
    ++p;
  } else if (*p == '[') {
    // syslog-ng's own element at once where it is first, then any others:
    // the general walk only where there are any, its setup not paid for
    // syslog-ng's own element alone.
    if ((!skip_sequence_id(p, end, line_end) || (p != end && *p == '[')) &&
        !skip_sd_elements(p, end)) {
      return false;
    }
  } else {
    return false;
  }
  if (p == end || *p != ' ')
    return false;
  while (p != end && *p == ' ')
    ++p;
  if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
    p += 3;
  return p == end;
}

}  // namespace

int64_t line_matcher_detail::long_message_number(const line_matcher& m, std::string_view line) {
  if (!has_shortcut || line.size() < m.message_minimum)
    return no_message_number;
  // The number and the message text before it, whichever form the line is.
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  int32_t number = 0;
  const char* text = nullptr;
  if (!take_bare_message(begin, end, number, text))
    return no_message_number;
  // An RFC 5424 line, which opens with '<' or an octet count; or a classic
  // one, " TAG: " before the text (no line is both: a classic line's ident
  // is the header's only where the line does not open as RFC 5424).
  const char first = line.front();
  if (m.fields_may_match && (first == '<' || is_digit(first)) &&
      is_rfc5424_header(m, begin, text, end)) {
    return number;
  }
  const char* const point = text + message_prefix.size();
  if (static_cast<size_t>(point - begin) < m.message.reach || !comes_before(m.message, point) ||
      !ident_is_the_headers(line, point - m.message.size)) {
    return no_message_number;
  }
  return number;
}

message_finder make_message_finder(const line_matcher& m) {
  message_finder f;
  f.message = m.message;
  f.quick_minimum = m.quick_minimum;
  f.words_minimum = m.message.head.empty() ? m.quick_minimum : SIZE_MAX;
  f.matcher = &m;
  return f;
}

namespace {

// rsyslog's repeat line in its one common form, "... TAG: message repeated
// N times: [ test message K]", N of 1 to 10 digits up to a daemon's int.
// A line that opens with '{' is left to the general path, which reads it
// as a journal entry: the journal has no repeat reduction, so that a
// repeat line's text at the end of one (an entry cut short, or bytes after
// a whole one) is no daemon's count.
bool match_common_repeat(const line_matcher& m, std::string_view line, matched_line& result) {
  if (!has_shortcut || line.size() < m.repeat_tail.reach + 2 || line.back() != ']' ||
      line.front() == '{') {
    return false;
  }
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

matched_line match_record(const line_matcher& m, line_record& record) {
  const parsed_line& parsed = record_parsed(record);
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
      result.begins = parsed.begins;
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
  result.no_ident = record.no_ident;
  // Only another ident's is wanted: a line of the run pays nothing for it,
  // and the senders after the first that ask find it read.
  if (!result.ident_matched)
    result.ident = record_ident(record);
  result.pid = record.pid;
  result.unit = parsed.unit;
  result.host = parsed.host;
  return result;
}

matched_line match_by_general_path(const line_matcher& m, std::string_view line) {
  line_record record = record_of_line(line);
  return match_record(m, record);
}

matched_line match_record_without_number(const line_matcher& m, line_record& record) {
  // The common repeat line's own test first, before the line is parsed
  // or a result is made: most lines that come here are other programs',
  // and a matched_line costs its zeroing.
  const std::string_view line = record.line;
  if (has_shortcut && line.size() >= m.repeat_tail.reach + 2 && line.back() == ']') {
    matched_line result;
    if (match_common_repeat(m, line, result))
      return result;
  }
  return match_record(m, record);
}

matched_line match_line_without_number(const line_matcher& m, std::string_view line) {
  line_record record = record_of_line(line);
  return match_record_without_number(m, record);
}

matched_line match_line(const line_matcher& m, std::string_view line) {
  matched_line result;
  if (match_by_shortcut(m, line, result))
    return result;
  return match_by_general_path(m, line);
}
