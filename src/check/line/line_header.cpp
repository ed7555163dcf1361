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

// Takes the next field of an RFC 5424 header, from header[at] up to a
// space, and moves at past the space. A "-" is a nil value, taken as
// empty.
bool take_field(std::string_view header, size_t& at, std::string_view& field) {
  const size_t space = header.find(' ', at);
  if (space == std::string_view::npos || space == at)
    return false;
  field = header.substr(at, space - at);
  if (field == "-")
    field = {};
  at = space + 1;
  return true;
}

// Moves at past the structured data at header[at]: a "-", or one or more
// "[...]" in which a ']' inside a quoted value is escaped as "\]".
bool skip_structured_data(std::string_view header, size_t& at) {
  if (at < header.size() && header[at] == '-') {
    ++at;
    return true;
  }
  if (at >= header.size() || header[at] != '[')
    return false;
  while (at < header.size() && header[at] == '[') {
    bool quoted = false;
    for (++at; at < header.size(); ++at) {
      if (header[at] == '\\' && quoted) {
        ++at;
      } else if (header[at] == '"') {
        quoted = !quoted;
      } else if (header[at] == ']' && !quoted) {
        break;
      }
    }
    if (at >= header.size())
      return false;
    ++at;  // the ']'
  }
  return true;
}

}  // namespace

// Reads the RFC 5424 header that opens line: "<PRI>1 TIME HOST APP PROCID
// MSGID SD", after an octet count "LEN " as syslog() over TCP frames it,
// or none. Its host, ident and pid go into result, and message_at is set
// where the message starts, past the spaces after the header (rsyslog's
// %msg% may add one of its own) and a BOM. False for any other text.
bool read_rfc5424_fields(std::string_view line, parsed_line& result, size_t& message_at) {
  const std::string_view header = without_octet_count(line);
  size_t at = 0;
  if (at >= header.size() || header[at] != '<')
    return false;
  const size_t pri = ++at;
  while (at < header.size() && is_digit(header[at]))
    ++at;
  if (at == pri || at - pri > 3 || header.substr(at, 3) != ">1 ")
    return false;
  at += 3;
  std::string_view time;
  std::string_view msgid;
  if (!take_field(header, at, time) || !take_field(header, at, result.host) ||
      !take_field(header, at, result.ident) || !take_field(header, at, result.pid) ||
      !take_field(header, at, msgid) || !skip_structured_data(header, at)) {
    return false;
  }
  if (at >= header.size() || header[at] != ' ')
    return false;
  while (at < header.size() && header[at] == ' ')
    ++at;
  if (header.substr(at, 3) == "\xEF\xBB\xBF")
    at += 3;
  message_at = static_cast<size_t>(header.data() - line.data()) + at;
  result.form = header_form::fields;
  return true;
}

// An RFC 5424 header as the whole of the text before a message.
bool read_rfc5424_header(std::string_view header, parsed_line& result) {
  size_t message_at = 0;
  return read_rfc5424_fields(header, result, message_at) && message_at == header.size();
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

// Whether a line may open as an RFC 5424 one: it opens with a '<', after
// an octet count or none.
bool may_be_rfc5424(std::string_view line) {
  line = without_octet_count(line);
  return !line.empty() && line[0] == '<';
}

// Whether the text before a message is a header of a form the checker
// reads. An RFC 5424 header's fields are read into result.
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

// Finds the time that opens a line's header (the line less its octet
// count): sets start where it starts, and returns where it ends, or npos
// when the line has no time that line_host and line_time_text read.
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
