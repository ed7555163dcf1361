// Any bytes as a -p argument or a numeric option: the decisions are total and
// an accepted priority fits the level and facility bits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/priority_names.h"
#include "wire/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* argument = text.c_str();  // cut at the first NUL, as argv would be
  const priority_result result = parse_priority(argument);
  if (result.error == priority_error::none && (result.value < 0 || result.value > 1023)) {
    std::abort();
  }
  if (result.error == priority_error::unknown_facility && result.facility_text.data() != argument) {
    std::abort();
  }
  convert_number(argument);
  decode_name(text, facility_names);
  return 0;
}
