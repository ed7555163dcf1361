#include "check/log_line.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "check/words.h"

namespace {

constexpr std::string_view message_text = "test message ";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The decimal digits that end the text before end: how many (at most 11, so
// that a number too long for an int32 shows as one) and their value.
void trailing_digits(const char* begin, const char* end, ptrdiff_t& count, uint64_t& value) {
  if constexpr (std::endian::native == std::endian::little) {
    if (end - begin >= 8) {
      uint64_t w;
      std::memcpy(&w, end - 8, 8);
      const uint64_t other = nondigit_bytes(w);
      if (other != 0) {
        count = std::countl_zero(other) / 8;
        value = last_digits_value(w, count);
        return;
      }
    }
  }
  const char* floor = end - std::min<ptrdiff_t>(end - begin, 11);
  const char* digits = end;
  while (digits > floor && static_cast<unsigned char>(digits[-1] - '0') < 10)
    --digits;
  count = end - digits;
  value = 0;
  for (const char* p = digits; p != end; ++p)
    value = value * 10 + static_cast<uint64_t>(*p - '0');
}

// A decimal int32 exactly as "%d" writes it (no leading zeros, no "-0"),
// filling all of text.
bool read_int32(std::string_view text, int32_t& value) {
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 10 || (text[0] == '0' && (text.size() > 1 || negative)))
    return false;
  int64_t magnitude = 0;
  for (char c : text) {
    if (!is_digit(c))
      return false;
    magnitude = magnitude * 10 + (c - '0');
  }
  if (negative)
    magnitude = -magnitude;
  if (magnitude < INT32_MIN || magnitude > INT32_MAX)
    return false;
  value = static_cast<int32_t>(magnitude);
  return true;
}

bool read_count(std::string_view text, uint64_t& value) {
  if (text.empty() || text.size() > 19)
    return false;
  value = 0;
  for (char c : text) {
    if (!is_digit(c))
      return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// "test message N" filling text exactly.
bool read_message(std::string_view text, int32_t& number) {
  return text.size() > message_text.size() && text.substr(0, message_text.size()) == message_text &&
         read_int32(text.substr(message_text.size()), number);
}

bool header_is_valid(std::string_view header) {
  return header.empty() || (header.size() >= 2 && header.substr(header.size() - 2) == ": ");
}

// text ends with suffix: then removed from it.
bool remove_suffix(std::string_view& text, std::string_view suffix) {
  if (text.size() < suffix.size() || text.substr(text.size() - suffix.size()) != suffix)
    return false;
  text.remove_suffix(suffix.size());
  return true;
}

// The digits (and, with sign, a '-') that end text, removed from it.
std::string_view take_trailing_number(std::string_view& text, bool sign) {
  size_t at = text.size();
  while (at > 0 && is_digit(text[at - 1]))
    --at;
  if (sign && at > 0 && text[at - 1] == '-')
    --at;
  const std::string_view number = text.substr(at);
  text.remove_suffix(number.size());
  return number;
}

// rsyslog: "... ident: message repeated N times: [ test message K]", the
// line without its ']'. Read from its end, which needs no search.
bool read_rsyslog_repeat(std::string_view rest, parsed_line& result) {
  const std::string_view number = take_trailing_number(rest, true);
  if (!remove_suffix(rest, message_text) || !read_int32(number, result.number))
    return false;
  while (!rest.empty() && rest.back() == ' ')
    rest.remove_suffix(1);
  if (!remove_suffix(rest, " times: ["))
    return false;
  const std::string_view copies = take_trailing_number(rest, false);
  if (!read_count(copies, result.copies) || !remove_suffix(rest, "message repeated ") ||
      !header_is_valid(rest)) {
    return false;
  }
  result.kind = line_kind::repeat;
  result.header = rest;
  return true;
}

// syslog-ng: "Last message 'test message K' repeated N times, suppressed by syslog-ng on HOST".
bool read_syslog_ng_repeat(std::string_view line, parsed_line& result) {
  constexpr std::string_view lead = "Last message '";
  constexpr std::string_view middle = "' repeated ";
  constexpr std::string_view tail = " times, suppressed by syslog-ng on ";
  const size_t at = line.find(lead);
  if (at == std::string_view::npos)
    return false;
  std::string_view rest = line.substr(at + lead.size());
  const size_t quote = rest.find(middle);
  if (quote == std::string_view::npos || !read_message(rest.substr(0, quote), result.number)) {
    return false;
  }
  rest.remove_prefix(quote + middle.size());
  const size_t times = rest.find(tail);
  if (times == std::string_view::npos || !read_count(rest.substr(0, times), result.copies)) {
    return false;
  }
  result.kind = line_kind::repeat;
  result.header = line.substr(0, at);
  // syslog-ng names the ident of the message it suppressed, or its own.
  result.any_ident = ident_matches(result.header, "syslog-ng");
  return header_is_valid(result.header);
}

// The count that follows lead in line, up to the next space.
bool read_count_after(std::string_view line, std::string_view lead, uint64_t& value) {
  const size_t at = line.find(lead);
  if (at == std::string_view::npos)
    return false;
  std::string_view rest = line.substr(at + lead.size());
  return read_count(rest.substr(0, rest.find(' ')), value);
}

// The count that ends just before tail in line.
bool read_count_before(std::string_view line, std::string_view tail, uint64_t& value) {
  const size_t at = line.find(tail);
  if (at == std::string_view::npos)
    return false;
  const size_t space = line.rfind(' ', at == 0 ? 0 : at - 1);
  const size_t start = space == std::string_view::npos ? 0 : space + 1;
  return read_count(line.substr(start, at - start), value);
}

bool read_drop_notice(std::string_view line, parsed_line& result) {
  // rsyslog's imuxsock, in its current wording ("N messages lost due to
  // rate-limiting", "begin to drop messages due to rate-limiting") and its
  // older one ("imuxsock lost N messages from pid P due to rate-limiting",
  // "imuxsock begins to drop messages from pid P ...").
  if (line.find("imuxsock") != std::string_view::npos &&
      line.find("due to rate-limiting") != std::string_view::npos) {
    if (!read_count_before(line, " messages lost due to rate-limiting", result.dropped) &&
        !read_count_after(line, "imuxsock lost ", result.dropped)) {
      result.dropped = 0;
    }
    result.kind = line_kind::drop_notice;
    return true;
  }
  // journald: "Suppressed N messages from UNIT".
  if (read_count_after(line, "Suppressed ", result.dropped) &&
      line.find(" messages from ") != std::string_view::npos) {
    result.kind = line_kind::drop_notice;
    return true;
  }
  result.dropped = 0;
  return false;
}

}  // namespace

bool parse_message_line(std::string_view line, int32_t& number, std::string_view& header) {
  const char* begin = line.data();
  const char* end = begin + line.size();
  while (end > begin && (end[-1] == '\r' || end[-1] == ' '))
    --end;
  // Decided from the end of the line alone, on pointers: this runs for every
  // line of logs of millions.
  ptrdiff_t count = 0;
  uint64_t value = 0;
  trailing_digits(begin, end, count, value);
  const char* digits = end - count;
  // Only the form "%d" writes: no leading zeros, no "-0".
  if (count < 1 || count > 10 || (digits[0] == '0' && count > 1))
    return false;
  const bool negative = digits > begin && digits[-1] == '-';
  const char* text = digits - negative;
  const size_t before_text = static_cast<size_t>(text - begin);
  if (before_text < message_text.size() || !ends_with_message_text(text) ||
      value > (negative ? 2147483648u : 2147483647u) || (negative && value == 0)) {
    return false;
  }
  const size_t header_size = before_text - message_text.size();
  if (header_size != 0 &&
      (header_size < 2 || begin[header_size - 2] != ':' || begin[header_size - 1] != ' ')) {
    return false;
  }
  number = static_cast<int32_t>(negative ? 0u - static_cast<uint32_t>(value)
                                         : static_cast<uint32_t>(value));
  header = std::string_view(begin, header_size);
  return true;
}

parsed_line parse_log_line(std::string_view line) {
  parsed_line result;
  if (parse_message_line(line, result.number, result.header)) {
    result.kind = line_kind::message;
    result.copies = 1;
    return result;
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
    line.remove_suffix(1);
  if (!line.empty() && line.back() == ']' &&
      read_rsyslog_repeat(line.substr(0, line.size() - 1), result)) {
    return result;
  }
  if (read_syslog_ng_repeat(line, result))
    return result;
  read_drop_notice(line, result);
  return result;
}

bool ident_matches(std::string_view header, std::string_view tag) {
  if (header.empty())
    return true;
  if (header.size() < 2)
    return false;
  header.remove_suffix(2);  // ": "
  if (!header.empty() && header.back() == ']') {
    const size_t open = header.rfind('[');
    if (open == std::string_view::npos)
      return false;
    for (size_t i = open + 1; i + 1 < header.size(); ++i) {
      if (!is_digit(header[i]))
        return false;
    }
    header = header.substr(0, open);
  }
  if (header.size() < tag.size())
    return false;
  // Byte by byte: idents are short, and a library call per line costs more.
  const char* ident = header.data() + header.size() - tag.size();
  for (size_t i = 0; i < tag.size(); ++i) {
    if (ident[i] != tag[i])
      return false;
  }
  if (header.size() == tag.size())
    return true;
  const char before = header[header.size() - tag.size() - 1];
  return before == ' ' || before == '>';
}
