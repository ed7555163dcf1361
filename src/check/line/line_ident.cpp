// The ident a line names, in its header or its fields, and whether it is
// the one the run was sent under.

#include <cstddef>

#include "check/line/log_line.h"
#include "check/line/log_line_internal.h"
#include "check/line/word_at_a_time.h"

// Returns an ident, as a classic header or a field gives it, without the
// "[pid]" that may end it.
std::string_view ident_less_pid(std::string_view ident) {
  if (ident.empty() || ident.back() != ']')
    return ident;
  const size_t open = ident.rfind('[');
  if (open == std::string_view::npos)
    return ident;
  for (size_t i = open + 1; i + 1 < ident.size(); ++i) {
    if (!is_digit(ident[i]))
      return ident;
  }
  return ident.substr(0, open);
}

namespace {

// Whether ident (a header less its ": ") ends in tag, and tag starts it
// or follows a space or a '>'.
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

bool line_has_no_ident(const parsed_line& line) {
  return line.form == header_form::classic && line.header.empty();
}

bool line_ident_matches(const parsed_line& line, std::string_view tag) {
  if (line.form == header_form::classic)
    return ident_matches(line.header, tag);
  if (line.ident == tag)
    return true;
  // "x[1]: " read by a daemon as ident "x", pid "1".
  return !line.pid.empty() && tag.size() == line.ident.size() + line.pid.size() + 2 &&
         tag.substr(0, line.ident.size()) == line.ident && tag[line.ident.size()] == '[' &&
         tag.substr(line.ident.size() + 1, line.pid.size()) == line.pid && tag.back() == ']';
}

std::string_view line_ident(const parsed_line& line) {
  if (line.form == header_form::fields)
    return line.ident;
  std::string_view ident = line.header;
  if (ident.size() < 2)
    return {};
  ident.remove_suffix(2);  // ": "
  const std::string_view pid = header_pid(line.header);
  if (!pid.empty())
    ident.remove_suffix(pid.size() + 2);
  // Byte by byte from the end: find_last_of calls memchr for each byte.
  size_t start = ident.size();
  while (start > 0 && ident[start - 1] != ' ' && ident[start - 1] != '>')
    --start;
  return ident.substr(start);
}

bool notice_ident_matches(std::string_view ident, std::string_view tag) {
  if (ident == tag)
    return true;
  if (ident.size() < tag.size() + 3 || ident.substr(0, tag.size()) != tag ||
      ident[tag.size()] != '[' || ident.back() != ']') {
    return false;
  }
  for (size_t i = tag.size() + 1; i + 1 < ident.size(); ++i) {
    if (!is_digit(ident[i]))
      return false;
  }
  return true;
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
