#include "cli/options.h"

#include <unistd.h>

#include "cli/priority_names.h"
#include "wire/wire.h"

const char usage_line[] =
    "usage: test [-i] [-p pri] [-t tag] [-b burst time] [-s sleep time] [-i max identical] "
    "[-n iterations]\n";

namespace {

// Reads a -p argument into result. Returns false, with the error set, when
// a name is unknown.
bool take_priority(const char* argument, options_result& result) {
  const priority_result priority = parse_priority(argument);
  switch (priority.error) {
    case priority_error::none:
      result.settings.pri = priority.value;
      return true;
    case priority_error::unknown_facility:
      result.error = options_error::unknown_facility;
      break;
    case priority_error::unknown_level:
      result.error = options_error::unknown_level;
      break;
  }
  result.priority_argument = argument;
  result.facility_text = priority.facility_text;
  return false;
}

}  // namespace

options_result read_options(int argc, char** argv) {
  options_result result;
  run_settings& settings = result.settings;
  int option;
  while ((option = getopt(argc, argv, "p:t:b:s:i:n:")) != -1) {
    switch (option) {
      case 'p':
        if (!take_priority(optarg, result))
          return result;
        break;
      case 't':
        settings.tag = optarg;
        break;
      case 'b':
        settings.burst_time = convert_number(optarg);
        break;
      case 's':
        settings.sleep_time = convert_number(optarg);
        break;
      case 'i':
        settings.max_identical = convert_number(optarg);
        break;
      case 'n':
        settings.iterations = convert_number(optarg);
        break;
      default:
        result.error = options_error::bad_option;
        return result;
    }
  }
  return result;
}

std::string options_error_message(const options_result& result) {
  switch (result.error) {
    case options_error::none:
      break;
    case options_error::bad_option:
      return usage_line;
    case options_error::unknown_facility:
      return "logger: unknown facility name: " + std::string(result.facility_text) + ".\n";
    case options_error::unknown_level:
      return "logger: unknown priority name: " + std::string(result.priority_argument) + ".\n";
  }
  return "";
}
