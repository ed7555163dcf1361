#include "check/report/json.h"

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "check/report/utf8.h"

namespace {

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
  uint32_t code = 0;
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
    } else if (const size_t n = utf8_sequence(s.substr(i), code); n > 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      // Not UTF-8: write the byte as the code point of the same value.
      append_escape(out, c);
      ++i;
    }
  }
  out += '"';
}
