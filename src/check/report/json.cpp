/*
 * Appends C strings to a growing JSON buffer in one pass. Plain ASCII and whole UTF-8 sequences
 * are copied as they are, while quotes, backslashes, control characters and stray bytes are
 * escaped. The scan stops at the terminating NUL, and text already in out is kept.
 */
#include "check/report/json.h"

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace {

// The length of the well-formed UTF-8 sequence at the start of s (no
// overlong form, no surrogate, nothing above U+10FFFF), or 0.
size_t utf8_sequence_length(std::string_view s) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  // low and high bound the second byte only; later bytes take the full 80 to BF. After E0 the
  // second byte starts at A0, so E0 80 80, an overlong form, gives 0.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  // The size test must come first: it keeps byte(1) and the loop below inside s.
  if (s.size() < length || byte(1) < low || byte(1) > high)
    return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF)
      return 0;
  }
  return length;
}

void append_escape(std::string& out, unsigned char c) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
  out += escape;
}

}  // namespace

void append_json_string(std::string& out, const char* text) {
  if (text == nullptr) {
    out += "null";
    return;
  }
  out += '"';
  const std::string_view s = text;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      append_escape(out, c);
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (const size_t n = utf8_sequence_length(s.substr(i)); n > 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      // Not UTF-8: the byte as the code point of the same value.
      append_escape(out, c);
      ++i;
    }
  }
  out += '"';
}
