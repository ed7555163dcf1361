// Facility and level names and the priority value they encode.
//
// The -p argument is facility.level or a level alone, each by name (case
// ignored) or by number (a leading decimal digit selects the number). The two
// tables below are the whole vocabulary. parse_priority decides and prints
// nothing: the tool and the ramp each say in their own words which name was
// unknown.
#ifndef SYSLOG_BURST_CLI_PRIORITY_NAMES_H_
#define SYSLOG_BURST_CLI_PRIORITY_NAMES_H_

#include <cstdint>
#include <string_view>

// One row of a name table; a table ends with a row whose name is nullptr.
struct name_code {
  const char* name;
  int32_t code;
};

// Levels (syslog severities), in lookup order.
extern const name_code priority_names[];
// Facilities, their codes already shifted into place (facility number * 8).
extern const name_code facility_names[];

// Mask of the level bits and of the facility bits of a priority value.
constexpr int32_t level_mask = 0x7;
constexpr int32_t facility_mask = 0x3F8;
// The facility a level without one gets ("user").
constexpr int32_t default_facility = 8;

// Returns the code of text in table, or -1. Text starting with a decimal
// digit gives the value of its leading digits, saturated at 2147483647
// instead of wrapping.
int32_t decode_name(std::string_view text, const name_code* table);

// What parse_priority found wrong with an argument.
enum class priority_error { none, unknown_facility, unknown_level };

struct priority_result {
  // The priority value; meaningful only when error is none.
  int32_t value = 0;
  // Which name was not recognised, if any.
  priority_error error = priority_error::none;
  // The facility text (before the first '.'); empty when there is no '.'.
  std::string_view facility_text;
};

// Decodes a -p argument without side effects. argument is not modified.
priority_result parse_priority(const char* argument);

#endif  // SYSLOG_BURST_CLI_PRIORITY_NAMES_H_
