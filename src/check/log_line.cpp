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

// text ends with "test message N", N as "%d" writes it (no leading zeros, no
// "-0"): N read, and the message taken off text. Decided from the end of the
// text alone, on pointers: this runs for every line of logs of millions.
bool take_message(std::string_view& text, int32_t& number) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  ptrdiff_t count = 0;
  uint64_t value = 0;
  trailing_digits(begin, end, count, value);
  const char* digits = end - count;
  if (count < 1 || count > 10 || (digits[0] == '0' && count > 1))
    return false;
  const bool negative = digits > begin && digits[-1] == '-';
  const char* message = digits - negative;
  if (static_cast<size_t>(message - begin) < message_text.size() ||
      !ends_with_message_text(message) || value > (negative ? 2147483648u : 2147483647u) ||
      (negative && value == 0)) {
    return false;
  }
  number = static_cast<int32_t>(negative ? 0u - static_cast<uint32_t>(value)
                                         : static_cast<uint32_t>(value));
  text = std::string_view(begin, static_cast<size_t>(message - begin) - message_text.size());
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

bool header_is_valid(std::string_view header) {
  return header.empty() || (header.size() >= 2 && header.substr(header.size() - 2) == ": ");
}

// text ends with suffix: then taken off it. The suffix's size is known
// where it is called, so the comparison compiles to a few loads.
template <size_t n>
bool take_suffix(std::string_view& text, const char (&suffix)[n]) {
  constexpr size_t size = n - 1;
  if (text.size() < size || std::memcmp(text.data() + text.size() - size, suffix, size) != 0)
    return false;
  text.remove_suffix(size);
  return true;
}

// The digits that end rest, a repeat line's count, taken off it; false
// without any. A count above max_repeat_count, however long, reads as
// max_repeat_count + 1.
bool take_repeat_count(std::string_view& rest, uint64_t& count) {
  size_t digits = rest.size();
  while (digits > 0 && is_digit(rest[digits - 1]))
    --digits;
  if (digits == rest.size())
    return false;
  count = 0;
  for (size_t i = digits; i < rest.size(); ++i) {
    count = std::min(count * 10 + static_cast<uint64_t>(rest[i] - '0'), max_repeat_count + 1);
  }
  rest.remove_suffix(rest.size() - digits);
  return true;
}

// A repeat line of count copies, read in full.
void set_repeat(parsed_line& result, uint64_t count) {
  const bool readable = count <= max_repeat_count;
  result.kind = readable ? line_kind::repeat : line_kind::bad_repeat;
  result.copies = readable ? count : 0;
}

// rsyslog: "... ident: message repeated N times: [ test message K]", the
// line without its ']'. Read from its end, which needs no search.
bool read_rsyslog_repeat(std::string_view rest, parsed_line& result) {
  if (!take_message(rest, result.number))
    return false;
  while (!rest.empty() && rest.back() == ' ')
    rest.remove_suffix(1);
  if (!take_suffix(rest, " times: ["))
    return false;
  uint64_t count = 0;
  if (!take_repeat_count(rest, count) || !take_suffix(rest, "message repeated ") ||
      !header_is_valid(rest)) {
    return false;
  }
  set_repeat(result, count);
  result.header = rest;
  return true;
}

// syslog-ng: "Last message 'test message K' repeated N times, suppressed by
// syslog-ng on HOST" as the whole message, after a valid header or none.
// Read from its end, as the rsyslog form is: the host is the last word, and
// everything before "Last message '" is the header, which a search from the
// front could take from the middle of some other text.
bool read_syslog_ng_repeat(std::string_view rest, parsed_line& result) {
  const size_t space = rest.rfind(' ');
  if (space == std::string_view::npos || space + 1 == rest.size())
    return false;
  rest.remove_suffix(rest.size() - space - 1);  // the host
  if (!take_suffix(rest, " times, suppressed by syslog-ng on "))
    return false;
  uint64_t count = 0;
  int32_t number = 0;
  if (!take_repeat_count(rest, count) || !take_suffix(rest, "' repeated ") ||
      !take_message(rest, number) || !take_suffix(rest, "Last message '") ||
      !header_is_valid(rest)) {
    return false;
  }
  set_repeat(result, count);
  result.number = number;
  result.header = rest;
  // syslog-ng names the ident of the message it suppressed, or its own.
  result.any_ident = ident_matches(rest, "syslog-ng");
  return true;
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

// Whether ident (a header less its ": ") ends in tag, after a space, a '>'
// or nothing.
bool ends_in_ident(std::string_view ident, std::string_view tag) {
  if (ident.size() < tag.size())
    return false;
  // Byte by byte: idents are short, and a library call per line costs more.
  const char* end = ident.data() + ident.size() - tag.size();
  for (size_t i = 0; i < tag.size(); ++i) {
    if (end[i] != tag[i])
      return false;
  }
  if (ident.size() == tag.size())
    return true;
  const char before = ident[ident.size() - tag.size() - 1];
  return before == ' ' || before == '>';
}

}  // namespace

bool parse_message_line(std::string_view line, int32_t& number, std::string_view& header) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
    line.remove_suffix(1);
  if (!take_message(line, number) || !header_is_valid(line))
    return false;
  header = line;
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
  // The ident as given first: an ident may itself end in "[...]", and then
  // only the whole of it tells "x[1]" from "x" with pid 1.
  if (ends_in_ident(header, tag))
    return true;
  if (header.empty() || header.back() != ']')
    return false;
  const size_t open = header.rfind('[');
  if (open == std::string_view::npos)
    return false;
  for (size_t i = open + 1; i + 1 < header.size(); ++i) {
    if (!is_digit(header[i]))
      return false;
  }
  return ends_in_ident(header.substr(0, open), tag);
}
