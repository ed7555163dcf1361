/*
 * Searches the whole range with the helpers that the SSE2 build uses only for its tail of under 16
 * bytes.
 */
#include <cstdint>

#include "check/line/find.h"
#include "check/line/words.h"

const char* find_quote_or_backslash(const char* begin, const char* end) {
  return find_either(begin, end, '"', '\\');
}

const char* find_space(const char* begin, const char* end) {
  return find_byte(begin, end, ' ');
}
