#include <cstdint>

#include "check/line/quote_space_search.h"
#include "check/line/word_at_a_time.h"

const char* find_quote_or_backslash(const char* begin, const char* end) {
  return find_either(begin, end, '"', '\\');
}

const char* find_space(const char* begin, const char* end) {
  return find_byte(begin, end, ' ');
}
