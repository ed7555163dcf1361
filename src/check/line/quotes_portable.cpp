/*
 * Tests eight bytes a step for both characters, then the tail singly, so no load reaches past end.
 */
#include <cstdint>

#include "check/line/quotes.h"
#include "check/line/words.h"

const char* find_quote_or_backslash(const char* begin, const char* end) {
  const char* p = begin;
  for (; end - p >= 8; p += 8) {
    const uint64_t w = load_word(p);
    const uint64_t hits = bytes_equal(w, '"') | bytes_equal(w, '\\');
    if (hits != 0)
      return p + first_marked_byte(hits);
  }
  // At most seven bytes remain.
  for (; p != end; ++p) {
    if (*p == '"' || *p == '\\')
      return p;
  }
  return end;
}
