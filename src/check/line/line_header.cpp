// The header of every form the checker reads: classic and RFC 3339 ones
// ending in "ident: ", RFC 5424's fields, and the time and host each gives.

#include <cstddef>

#include "check/line/log_line.h"
#include "check/line/log_line_internal.h"
#include "check/line/word_at_a_time.h"

// Whether the text before a message is a classic header: empty (the line
// names no ident), or ending in the first ": " it holds, so that the ident
// is the header's own and never a "tag: " inside another program's
// message; and not an RFC 5424 header, whose ident is a field.
bool header_is_valid(std::string_view header) {
  return header.empty() || (header.size() >= 2 && header.find(": ") == header.size() - 2 &&
                            !opens_as_rfc5424(header));
}

namespace {

// The next field of an RFC 5424 header at h[i], up to a space: taken, and
// i past the space. "-" is a nil value, taken as empty.
bool take_field(std::string_view h, size_t& i, std::string_view& field) {
  const size_t space = h.find(' ', i);
  if (space == std::string_view::npos || space == i)
    return false;
  field = h.substr(i, space - i);
  if (field == "-")
    field = {};
  i = space + 1;
  return true;
}

// Structured data at h[i]: "-" or one or more "[...]", a ']' inside a
// quoted value escaped as "\]". i past it.
bool skip_structured_data(std::string_view h, size_t& i) {
  if (i < h.size() && h[i] == '-') {
    ++i;
    return true;
  }
  if (i >= h.size() || h[i] != '[')
    return false;
  while (i < h.size() && h[i] == '[') {
    bool quoted = false;
    for (++i; i < h.size(); ++i) {
      if (h[i] == '\\' && quoted) {
        ++i;
      } else if (h[i] == '"') {
        quoted = !quoted;
      } else if (h[i] == ']' && !quoted) {
        break;
      }
    }
    if (i >= h.size())
      return false;
    ++i;  // the ']'
  }
  return true;
}

}  // namespace

// An RFC 5424 header as the whole of the text before a message: "<PRI>1
// TIME HOST APP PROCID MSGID SD " (rsyslog's %msg% may add a space of its
// own, and a BOM may open the message), after an octet count "LEN " as
// syslog() over TCP frames it, or none.
// An RFC 5424 line's header at the start of h: "<PRI>1 TIME HOST APP
// PROCID MSGID SD", after an octet count "LEN " as syslog() over TCP frames
// it, or none; its fields read into result and message_at set where the
// message starts, past the spaces after the header (rsyslog's %msg% may add
// one of its own) and a BOM. False for any other text.
bool read_rfc5424_fields(std::string_view whole, parsed_line& result, size_t& message_at) {
  const std::string_view h = without_octet_count(whole);
  size_t i = 0;
  if (i >= h.size() || h[i] != '<')
    return false;
  const size_t pri = ++i;
  while (i < h.size() && is_digit(h[i]))
    ++i;
  if (i == pri || i - pri > 3 || h.substr(i, 3) != ">1 ")
    return false;
  i += 3;
  std::string_view time;
  std::string_view msgid;
  if (!take_field(h, i, time) || !take_field(h, i, result.host) ||
      !take_field(h, i, result.ident) || !take_field(h, i, result.pid) ||
      !take_field(h, i, msgid) || !skip_structured_data(h, i)) {
    return false;
  }
  if (i >= h.size() || h[i] != ' ')
    return false;
  while (i < h.size() && h[i] == ' ')
    ++i;
  if (h.substr(i, 3) == "\xEF\xBB\xBF")
    i += 3;
  message_at = static_cast<size_t>(h.data() - whole.data()) + i;
  result.form = header_form::fields;
  return true;
}

// An RFC 5424 header as the whole of the text before a message.
bool read_rfc5424_header(std::string_view h, parsed_line& result) {
  size_t message_at = 0;
  return read_rfc5424_fields(h, result, message_at) && message_at == h.size();
}

bool opens_as_rfc5424(std::string_view line) {
  line = without_octet_count(line);
  size_t i = 1;
  if (line.empty() || line[0] != '<')
    return false;
  while (i < line.size() && i <= 4 && is_digit(line[i]))
    ++i;
  return i > 1 && line.substr(i, 3) == ">1 ";
}

// Whether a line opens as an RFC 5424 one can: "<", after an octet count
// or none.
bool may_be_rfc5424(std::string_view line) {
  line = without_octet_count(line);
  return !line.empty() && line[0] == '<';
}

// Whether the text before a message is a header of a form the checker
// reads; fields set for RFC 5424.
bool read_header(std::string_view header, parsed_line& result) {
  if (header_is_valid(header))
    return true;
  return read_rfc5424_header(header, result);
}

std::string_view without_octet_count(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && i < 10 && is_digit(line[i]))
    ++i;
  if (i > 0 && i + 1 < line.size() && line[i] == ' ' && line[i + 1] == '<')
    return line.substr(i + 1);
  return line;
}

namespace {

// The time that opens a line's header (the line less its octet count):
// where it starts, and where it ends (npos when the line has none that
// line_host and line_time_text read).
size_t header_time_end(std::string_view line, size_t& start) {
  size_t i = 0;
  if (!line.empty() && line[0] == '<') {
    const size_t close = line.find('>');
    if (close == std::string_view::npos || close > 4)
      return std::string_view::npos;
    i = close + 1;
  }
  start = i;
  const std::string_view rest = line.substr(i);
  if (rest.size() > 2 && rest[0] == '1' && rest[1] == ' ') {
    start = i + 2;
    return line.find(' ', i + 2);  // RFC 5424: the version, then the time
  }
  if (rest.size() > 16 && rest[3] == ' ' && rest[6] == ' ' && rest[9] == ':' && rest[15] == ' ')
    return i + 15;  // "Mmm dd hh:mm:ss"
  if (rest.size() > 20 && is_digit(rest[0]) && rest[4] == '-' && rest[10] == 'T')
    return line.find(' ', i);  // RFC 3339
  return std::string_view::npos;
}

}  // namespace

std::string_view line_host(std::string_view line) {
  line = without_octet_count(line);
  size_t time_start = 0;
  const size_t time_end = header_time_end(line, time_start);
  if (time_end == std::string_view::npos)
    return {};
  const size_t start = time_end + 1;
  const size_t end = line.find(' ', start);
  if (end == std::string_view::npos || end == start)
    return {};
  const std::string_view host = line.substr(start, end - start);
  // The word after the time is the ident where the form has no host.
  if (host.back() == ':' || host == "-")
    return {};
  return host;
}

std::string_view line_time_text(std::string_view line) {
  line = without_octet_count(line);
  size_t start = 0;
  const size_t end = header_time_end(line, start);
  if (end == std::string_view::npos || end == start)
    return {};
  const std::string_view time = line.substr(start, end - start);
  return time == "-" ? std::string_view{} : time;
}

std::string_view header_pid(std::string_view header) {
  if (header.size() < 4 || header.substr(header.size() - 3) != "]: ")
    return {};
  const size_t close = header.size() - 3;
  size_t open = close;
  while (open > 0 && is_digit(header[open - 1]))
    --open;
  if (open == close || open < 2 || header[open - 1] != '[')
    return {};
  return header.substr(open, close - open);
}
