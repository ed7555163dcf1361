// The lines a daemon writes in place of copies of a message: rsyslog's
// "message repeated N times", syslog-ng's "Last message ... repeated" and
// a BSD daemon's "last message repeated N times".

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "check/line/log_line.h"
#include "check/line/log_line_internal.h"
#include "check/line/word_at_a_time.h"

namespace {

// Takes suffix off the end of text when text ends with it. The suffix's
// size is known where it is called, so the comparison compiles to a few
// loads.
template <size_t n>
bool take_suffix(std::string_view& text, const char (&suffix)[n]) {
  constexpr size_t size = n - 1;
  if (text.size() < size || std::memcmp(text.data() + text.size() - size, suffix, size) != 0)
    return false;
  text.remove_suffix(size);
  return true;
}

// Takes the digits that end rest, a repeat line's count, off it and
// reads them into count; false when rest ends in no digit. A count above
// max_repeat_count, however long, reads as max_repeat_count + 1.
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

// Marks result as a repeat line of count copies, or as a bad repeat when
// count is more than a daemon writes.
void set_repeat(parsed_line& result, uint64_t count) {
  const bool readable = count <= max_repeat_count;
  result.kind = readable ? line_kind::repeat : line_kind::bad_repeat;
  result.copies = readable ? count : 0;
}

}  // namespace

// Reads rsyslog's "... ident: message repeated N times: [ test message
// K]", given without its ']'. It is read from its end, which needs no
// search.
bool read_rsyslog_repeat(std::string_view rest, parsed_line& result) {
  if (!take_message(rest, result.number))
    return false;
  while (!rest.empty() && rest.back() == ' ')
    rest.remove_suffix(1);
  if (!take_suffix(rest, " times: ["))
    return false;
  uint64_t count = 0;
  if (!take_repeat_count(rest, count) || !take_suffix(rest, "message repeated ") ||
      !read_header(rest, result)) {
    return false;
  }
  set_repeat(result, count);
  result.header = rest;
  return true;
}

namespace {

// Whether two names are of one host: they are the same, or one is the
// other's first part, since a daemon may write a name short or in full
// (vm, vm.example.org).
bool same_host(std::string_view a, std::string_view b) {
  if (a.size() > b.size())
    std::swap(a, b);
  return b.substr(0, a.size()) == a && (b.size() == a.size() || b[a.size()] == '.');
}

}  // namespace

// Reads syslog-ng's "Last message 'test message K' repeated N times,
// suppressed by syslog-ng on HOST" when it is the whole message, after a
// valid header or none. It is read from its end, as the rsyslog form is:
// the host is the last word, and everything before "Last message '" is the
// header, which a search from the front could take from the middle of
// some other text.
bool read_syslog_ng_repeat(std::string_view rest, parsed_line& result) {
  const size_t space = rest.rfind(' ');
  if (space == std::string_view::npos || space + 1 == rest.size())
    return false;
  const std::string_view named_host = rest.substr(space + 1);
  const std::string_view line = rest;
  rest.remove_suffix(rest.size() - space - 1);
  if (!take_suffix(rest, " times, suppressed by syslog-ng on "))
    return false;
  uint64_t count = 0;
  int32_t number = 0;
  if (!take_repeat_count(rest, count) || !take_suffix(rest, "' repeated ") ||
      !take_message(rest, number) || !take_suffix(rest, "Last message '") ||
      !read_header(rest, result)) {
    return false;
  }
  // syslog-ng folds the lines of the host it names, so a repeat line
  // written in another host's line stands for none of that host's copies.
  const std::string_view host = line_host(line);
  if (!host.empty() && !same_host(host, named_host))
    return false;
  set_repeat(result, count);
  result.number = number;
  result.header = rest;
  // syslog-ng names the ident of the message it suppressed, or its own.
  result.any_ident = !line_has_no_ident(result) && line_ident_matches(result, "syslog-ng");
  return true;
}

// Reads a BSD daemon's "last message repeated N times", or "--- last
// message repeated N times ---", when it is the whole message: it stands
// for N more copies of the line before it in the same log.
bool read_bsd_repeat(std::string_view rest, parsed_line& result) {
  const bool dashed = take_suffix(rest, " ---");
  if (!take_suffix(rest, " times"))
    return false;
  uint64_t count = 0;
  if (!take_repeat_count(rest, count) || !take_suffix(rest, "last message repeated "))
    return false;
  if (dashed && !take_suffix(rest, "--- "))
    return false;
  // The daemon writes this line under its own header of time and host,
  // with no ident.
  if (!rest.empty() && (rest.back() != ' ' || rest.find(": ") != std::string_view::npos))
    return false;
  result.kind = line_kind::repeat_previous;
  result.copies = count;
  result.header = rest;
  return true;
}
