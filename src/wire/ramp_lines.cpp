// The ramp's line formats of wire/wire.h, kept apart from the tool's.
#include <cstdio>

#include "wire/wire.h"

namespace {

bool skip(std::string_view& text, std::string_view expected) {
  if (text.substr(0, expected.size()) != expected)
    return false;
  text.remove_prefix(expected.size());
  return true;
}

void trim_carriage_returns(std::string_view& text) {
  while (!text.empty() && text.back() == '\r')
    text.remove_suffix(1);
}

// Splits text at the first occurrence of end: word gets what comes before
// it, and text keeps what comes after.
bool take_until(std::string_view& text, std::string_view end, std::string_view& word) {
  const size_t at = text.find(end);
  if (at == std::string_view::npos)
    return false;
  word = text.substr(0, at);
  text.remove_prefix(at + end.size());
  return true;
}

// Returns whether word is a number as the format_ functions print it: no
// leading zero, and a fraction without trailing zeros or a bare point.
bool canonical(std::string_view word) {
  if (word.size() > 1 && word[0] == '0' && word[1] != '.')
    return false;
  return word.find('.') == word.npos || (word.back() != '0' && word.back() != '.');
}

// Reads all of word as an unsigned decimal of at most max.
bool read_uint32(std::string_view word, uint32_t max, uint32_t& value) {
  int64_t v = 0;
  if (!canonical(word) || word.find('.') != word.npos || !parse_decimal(word, 0, max, v))
    return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// Reads all of word, in the form "%d" writes an int32_t, into its 32 bits.
bool read_int32(std::string_view word, uint32_t& value) {
  const bool negative = !word.empty() && word[0] == '-';
  if (negative)
    word.remove_prefix(1);
  uint32_t magnitude = 0;
  if (!read_uint32(word, negative ? 2147483648u : 2147483647u, magnitude))
    return false;
  value = negative ? 0u - magnitude : magnitude;
  return true;
}

// Reads all of word as seconds in the form format_seconds writes with
// decimals decimals, with no leading zero, into value.
bool read_seconds(std::string_view word, int decimals, int64_t& value) {
  const size_t point = word.size() - static_cast<size_t>(decimals) - 1;
  return word.size() >= static_cast<size_t>(decimals) + 2 && word[point] == '.' &&
         (point == 1 || word[0] != '0') && parse_decimal(word, decimals, INT64_MAX, value);
}

}  // namespace

std::string format_rate(millirate rate) {
  std::string text = std::to_string(rate / 1000);
  const int64_t fraction = rate % 1000;
  if (fraction != 0) {
    char digits[8];
    std::snprintf(digits, sizeof digits, ".%03d", static_cast<int>(fraction));
    text += digits;
    while (text.back() == '0')
      text.pop_back();
  }
  return text;
}

std::string format_seconds(int64_t value, int decimals) {
  const bool negative = value < 0;
  // Go through uint64_t so that INT64_MIN has a magnitude too.
  const uint64_t magnitude =
      negative ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i)
    scale *= 10;
  const std::string fraction = std::to_string(magnitude % scale);
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / scale);
  text += '.';
  text.append(static_cast<size_t>(decimals) - fraction.size(), '0');
  text += fraction;
  return text;
}

bool read_drop_count(const char* text, uint64_t& value) {
  value = 0;
  if (*text == '\0')
    return false;
  for (const char* p = text; *p != '\0'; ++p) {
    const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
    if (digit > 9 || value > (UINT64_MAX - digit) / 10)
      return false;
    value = value * 10 + digit;
  }
  return true;
}

bool parse_decimal(std::string_view text, int decimals, int64_t max, int64_t& value) {
  uint64_t whole = 0;
  size_t n = 0;
  // 19 digits stay below 2^64 before scaling; the bound is checked below.
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
    if (n == 19)
      return false;
    whole = whole * 10 + static_cast<uint64_t>(text[n] - '0');
    ++n;
  }
  if (n == 0)
    return false;
  text.remove_prefix(n);
  uint64_t fraction = 0;
  int fraction_digits = 0;
  if (!text.empty() && text[0] == '.') {
    text.remove_prefix(1);
    for (char c : text) {
      if (c < '0' || c > '9' || fraction_digits == decimals)
        return false;
      fraction = fraction * 10 + static_cast<uint64_t>(c - '0');
      ++fraction_digits;
    }
    text = {};
  }
  if (!text.empty())
    return false;
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i)
    scale *= 10;
  for (int i = fraction_digits; i < decimals; ++i)
    fraction *= 10;
  const uint64_t limit = static_cast<uint64_t>(max);
  if (whole > limit / scale || whole * scale > limit - fraction)
    return false;
  value = static_cast<int64_t>(whole * scale + fraction);
  return true;
}

std::string format_ramp_step_line(const ramp_step_line& line) {
  std::string text = "step " + std::to_string(line.step) + ": rate " + format_rate(line.rate) +
                     "/s, start " + format_seconds(line.start_us, 6) + ", numbers ";
  if (line.sent == 0) {
    text += "none";
  } else {
    text += std::to_string(static_cast<int32_t>(line.first)) + " to " +
            std::to_string(static_cast<int32_t>(line.last));
  }
  text += ", sent " + std::to_string(line.sent) + ", behind " + format_seconds(line.behind_us, 6) +
          " s at worst, blocked " + format_seconds(line.blocked_us, 6) + " s in all";
  if (line.cut)
    text += ", cut";
  text += '\n';
  return text;
}

bool parse_ramp_step_line(std::string_view text, ramp_step_line& line) {
  trim_carriage_returns(text);
  std::string_view word;
  if (!skip(text, "step ") || !take_until(text, ": rate ", word) ||
      !read_uint32(word, UINT32_MAX, line.step)) {
    return false;
  }
  if (!take_until(text, "/s, start ", word) || !canonical(word) ||
      !parse_decimal(word, 3, max_millirate, line.rate) || line.rate == 0) {
    return false;
  }
  if (!take_until(text, ", numbers ", word) || !read_seconds(word, 6, line.start_us))
    return false;
  const bool none = skip(text, "none, sent ");
  if (none) {
    line.first = 0;
    line.last = 0;
  } else if (!take_until(text, " to ", word) || !read_int32(word, line.first) ||
             !take_until(text, ", sent ", word) || !read_int32(word, line.last)) {
    return false;
  }
  if (!take_until(text, ", behind ", word) || !read_uint32(word, UINT32_MAX, line.sent) ||
      none != (line.sent == 0)) {
    return false;
  }
  // Numbers from first to last, modulo 2^32, are the messages sent.
  if (!none && line.last - line.first + 1u != line.sent)
    return false;
  if (!take_until(text, " s at worst, blocked ", word) || !read_seconds(word, 6, line.behind_us) ||
      !take_until(text, " s in all", word) || !read_seconds(word, 6, line.blocked_us)) {
    return false;
  }
  line.cut = text == ", cut";
  return line.cut || text.empty();
}

std::string format_ramp_pause_line(int64_t pause_ms, uint32_t next_step) {
  return "pause " + format_seconds(pause_ms, 3) + " s before step " + std::to_string(next_step) +
         "\n";
}

bool parse_ramp_pause_line(std::string_view text, int64_t& pause_ms, uint32_t& next_step) {
  trim_carriage_returns(text);
  std::string_view word;
  return skip(text, "pause ") && take_until(text, " s before step ", word) &&
         read_seconds(word, 3, pause_ms) && read_uint32(text, UINT32_MAX, next_step);
}

uint64_t step_messages(millirate rate, int64_t step_us) {
  // rate * step_us is in 10^-9 messages and may pass 2^63, so the whole
  // seconds' thousandths are split into messages and a remainder first.
  const uint64_t r = static_cast<uint64_t>(rate);
  const uint64_t seconds = static_cast<uint64_t>(step_us) / 1000000u;
  const uint64_t micros = static_cast<uint64_t>(step_us) % 1000000u;
  const uint64_t thousandths = r * seconds;
  return thousandths / 1000u +
         ((thousandths % 1000u) * 1000000u + r * micros + 500000000u) / 1000000000u;
}

int64_t send_offset_ns(uint64_t k, millirate rate) {
  // k*10^12/rate nanoseconds (rate being thousandths), in pieces that each
  // stay below 2^64: k = q*rate + rest, and rest*10^12/rate = a*10^6 + b/rate.
  const uint64_t r = static_cast<uint64_t>(rate);
  const uint64_t q = k / r;
  if (q >= 9000000u)
    return INT64_MAX;
  const uint64_t rest = (k % r) * 1000000u;
  const uint64_t a = rest / r;
  const uint64_t b = (rest % r) * 1000000u;
  const uint64_t nanos = b / r + (b % r != 0 ? 1u : 0u);
  return static_cast<int64_t>(q * 1000000000000u + a * 1000000u + nanos);
}
