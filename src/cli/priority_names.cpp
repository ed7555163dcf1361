#include "cli/priority_names.h"

// clang-format off
const name_code priority_names[] = {
    {"alert", 1},
    {"crit", 2},
    {"debug", 7},
    {"emerg", 0},
    {"err", 3},
    {"error", 3},
    {"info", 6},
    {"none", 16},
    {"notice", 5},
    {"panic", 0},
    {"warn", 4},
    {"warning", 4},
    {nullptr, -1},
};

const name_code facility_names[] = {
    {"auth", 32},
    {"authpriv", 80},
    {"cron", 72},
    {"daemon", 24},
    {"ftp", 88},
    {"kern", 0},
    {"lpr", 48},
    {"mail", 16},
    {"mark", 192},
    {"news", 56},
    {"security", 32},
    {"syslog", 40},
    {"user", 8},
    {"uucp", 64},
    {"local0", 128},
    {"local1", 136},
    {"local2", 144},
    {"local3", 152},
    {"local4", 160},
    {"local5", 168},
    {"local6", 176},
    {"local7", 184},
    {nullptr, -1},
};
// clang-format on

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

char to_lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares as strcasecmp does for ASCII, but on a view, because the
// facility text is not NUL-terminated and the argument must not be
// changed.
bool equal_ignoring_case(std::string_view text, const char* name) {
  size_t i = 0;
  for (; i < text.size(); ++i) {
    // The end of name is tested first, so a longer text cannot read past it.
    if (name[i] == '\0' || to_lower_ascii(text[i]) != to_lower_ascii(name[i])) {
      return false;
    }
  }
  // Rejects text that is only the start of name, such as "warni" against "warning".
  return name[i] == '\0';
}

}  // namespace

int32_t decode_name(std::string_view text, const name_code* table) {
  if (!text.empty() && is_digit(text[0])) {
    // atoi would be undefined past INT32_MAX; saturating keeps the result
    // the same on every platform and lets the masks cut it down.
    int64_t value = 0;
    // Stops at the first character that is not a digit, so "12abc" gives 12. value is at most
    // INT32_MAX before each step, so the multiplication fits in int64_t.
    for (size_t i = 0; i < text.size() && is_digit(text[i]); ++i) {
      value = value * 10 + (text[i] - '0');
      if (value > INT32_MAX) {
        return INT32_MAX;
      }
    }
    return static_cast<int32_t>(value);
  }
  for (const name_code* row = table; row->name != nullptr; ++row) {
    if (equal_ignoring_case(text, row->name)) {
      return row->code;
    }
  }
  return -1;
}

priority_result parse_priority(const char* argument) {
  priority_result result;
  std::string_view level_text = argument;
  int32_t facility = default_facility;
  const size_t dot = level_text.find('.');
  if (dot != std::string_view::npos) {
    result.facility_text = level_text.substr(0, dot);
    level_text.remove_prefix(dot + 1);
    // An empty part, as in ".err", matches no row and counts as unknown. With both parts bad, only
    // the facility is reported.
    facility = decode_name(result.facility_text, facility_names);
    if (facility < 0) {
      result.error = priority_error::unknown_facility;
      return result;
    }
  }
  const int32_t level = decode_name(level_text, priority_names);
  if (level < 0) {
    result.error = priority_error::unknown_level;
    return result;
  }
  // "local0.err" gives 128 | 3 = 131, and "err" alone 8 | 3 = 11. A numeric facility is taken as
  // already shifted: "16.3" gives 19.
  result.value = (level & level_mask) | (facility & facility_mask);
  return result;
}
