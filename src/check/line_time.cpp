#include "check/line_time.h"

#include <charconv>
#include <cstddef>

namespace {

constexpr int64_t micros_per_second = 1000000;
constexpr int64_t seconds_per_day = 86400;

// Each field is read at a fixed place, its bytes less '0' as unsigned so that
// anything below '0' wraps high and one comparison rejects it.
unsigned digit_at(const char* p) {
  return static_cast<unsigned>(static_cast<unsigned char>(*p)) - unsigned{'0'};
}

// The two digits at p, or a value above 99 when either is not a digit.
unsigned two_digits(const char* p) {
  const unsigned high = digit_at(p);
  const unsigned low = digit_at(p + 1);
  if (high > 9 || low > 9)
    return 100;
  return high * 10 + low;
}

// The month of the three letters at p, 1..12, or 0. The letters as one
// number, so that the compiler decides among the twelve in a few compares.
unsigned month_of_name(const char* p) {
  const auto byte = [p](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
  switch (byte(0) | byte(1) << 8 | byte(2) << 16) {
    case 'J' | 'a' << 8 | 'n' << 16:
      return 1;
    case 'F' | 'e' << 8 | 'b' << 16:
      return 2;
    case 'M' | 'a' << 8 | 'r' << 16:
      return 3;
    case 'A' | 'p' << 8 | 'r' << 16:
      return 4;
    case 'M' | 'a' << 8 | 'y' << 16:
      return 5;
    case 'J' | 'u' << 8 | 'n' << 16:
      return 6;
    case 'J' | 'u' << 8 | 'l' << 16:
      return 7;
    case 'A' | 'u' << 8 | 'g' << 16:
      return 8;
    case 'S' | 'e' << 8 | 'p' << 16:
      return 9;
    case 'O' | 'c' << 8 | 't' << 16:
      return 10;
    case 'N' | 'o' << 8 | 'v' << 16:
      return 11;
    case 'D' | 'e' << 8 | 'c' << 16:
      return 12;
    default:
      return 0;
  }
}

// Days before each month in a non-leap year, and each month's longest length
// in any year.
constexpr int64_t days_before_month[13] = {0,   0,   31,  59,  90,  120, 151,
                                           181, 212, 243, 273, 304, 334};
constexpr unsigned longest_month[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool is_leap_year(int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days from 1970-01-01 to the date, proleptic Gregorian, counted in 400-year
// eras from March so that a leap day falls at the end of its year. Years
// 0..9999 only, which keeps every step far inside int64_t.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// hh:mm:ss at p, each in range; false if not.
bool read_clock(const char* p, int64_t& seconds) {
  const unsigned hour = two_digits(p);
  const unsigned minute = two_digits(p + 3);
  const unsigned second = two_digits(p + 6);
  if (p[2] != ':' || p[5] != ':' || hour > 23 || minute > 59 || second > 60)
    return false;
  seconds = static_cast<int64_t>(hour * 3600 + minute * 60 + second);
  return true;
}

// Where a time stops: the line's end or a space.
bool ends_time(const char* p, const char* end) {
  return p == end || *p == ' ';
}

// "Mmm dd hh:mm:ss" at the start of [p, end).
line_time read_classic(const char* p, const char* end) {
  constexpr ptrdiff_t length = 15;
  if (end - p < length || p[3] != ' ' || p[6] != ' ' || !ends_time(p + length, end))
    return {};
  const unsigned month = month_of_name(p);
  const unsigned day = p[4] == ' ' ? digit_at(p + 5) : two_digits(p + 4);
  int64_t seconds = 0;
  if (month == 0 || day < 1 || day > longest_month[month] || !read_clock(p + 7, seconds))
    return {};
  const int64_t days = days_before_month[month] + day - 1;
  return {(days * seconds_per_day + seconds) * micros_per_second, time_resolution::second};
}

// "YYYY-MM-DDThh:mm:ss[.fraction](Z|+hh:mm|-hh:mm|+hhmm|-hhmm)" at the start
// of [p, end).
line_time read_rfc3339(const char* p, const char* end) {
  // The shortest: "YYYY-MM-DDThh:mm:ssZ".
  if (end - p < 20 || p[4] != '-' || p[7] != '-' || p[10] != 'T')
    return {};
  const unsigned century = two_digits(p);
  const unsigned year_in_century = two_digits(p + 2);
  const unsigned month = two_digits(p + 5);
  const unsigned day = two_digits(p + 8);
  int64_t seconds = 0;
  if (century > 99 || year_in_century > 99 || month < 1 || month > 12 || day < 1 ||
      !read_clock(p + 11, seconds)) {
    return {};
  }
  const int64_t year = century * 100 + year_in_century;
  if (day > longest_month[month] || (month == 2 && day == 29 && !is_leap_year(year)))
    return {};

  const char* q = p + 19;
  int64_t fraction = 0;
  time_resolution resolution = time_resolution::second;
  if (*q == '.') {
    ++q;
    const char* digits = q;
    while (q != end && q - digits < 10 && digit_at(q) <= 9) {
      if (q - digits < 6)
        fraction = fraction * 10 + digit_at(q);
      ++q;
    }
    const ptrdiff_t count = q - digits;
    if (count < 1 || count > 9)
      return {};
    for (ptrdiff_t i = count; i < 6; ++i)
      fraction *= 10;
    resolution = time_resolution::microsecond;
  }

  // The offset: what local time is ahead of UTC, taken off below.
  int64_t offset = 0;
  if (q == end)
    return {};
  if (*q == 'Z') {
    ++q;
  } else if (*q == '+' || *q == '-') {
    const bool behind = *q == '-';
    ++q;
    if (end - q < 4)
      return {};
    const unsigned hours = two_digits(q);
    q += 2;
    if (*q == ':') {
      ++q;
      if (end - q < 2)
        return {};
    }
    const unsigned minutes = two_digits(q);
    q += 2;
    if (hours > 23 || minutes > 59)
      return {};
    offset = static_cast<int64_t>(hours * 3600 + minutes * 60);
    if (behind)
      offset = -offset;
  } else {
    return {};
  }
  if (!ends_time(q, end))
    return {};
  const int64_t utc_seconds =
      days_from_civil(year, month, day) * seconds_per_day + seconds - offset;
  return {utc_seconds * micros_per_second + fraction, resolution};
}

}  // namespace

line_time read_line_time(std::string_view line) {
  const char* p = line.data();
  const char* end = p + line.size();
  // "<PRI>", PRI 0..191 in one to three digits, then perhaps RFC 5424's "1 ".
  if (p != end && *p == '<') {
    ++p;
    unsigned priority = 0;
    const char* digits = p;
    while (p != end && p - digits < 4 && digit_at(p) <= 9) {
      priority = priority * 10 + digit_at(p);
      ++p;
    }
    if (p == digits || p - digits > 3 || priority > 191 || p == end || *p != '>')
      return {};
    ++p;
    if (end - p >= 2 && p[0] == '1' && p[1] == ' ')
      p += 2;
  }
  if (p == end)
    return {};
  // A year starts with a digit, a month's name never does.
  return digit_at(p) <= 9 ? read_rfc3339(p, end) : read_classic(p, end);
}

line_time read_journal_time(std::string_view digits) {
  if (digits.empty())
    return {};
  int64_t value = 0;
  for (char c : digits) {
    const unsigned d = digit_at(&c);
    if (d > 9 || value > (INT64_MAX - static_cast<int64_t>(d)) / 10)
      return {};
    value = value * 10 + static_cast<int64_t>(d);
  }
  return {value, time_resolution::microsecond};
}

std::string format_duration(int64_t microseconds, time_resolution resolution) {
  if (resolution == time_resolution::none)
    return "unknown";
  // The magnitude as unsigned, so that INT64_MIN has one too.
  const uint64_t magnitude = microseconds < 0 ? uint64_t{0} - static_cast<uint64_t>(microseconds)
                                              : static_cast<uint64_t>(microseconds);
  const uint64_t whole = magnitude / micros_per_second;
  const uint64_t part = magnitude % micros_per_second;
  char text[48];
  char* out = text;
  if (microseconds < 0 && (resolution == time_resolution::microsecond || whole != 0))
    *out++ = '-';
  out = std::to_chars(out, text + sizeof text, whole).ptr;
  if (resolution == time_resolution::microsecond) {
    *out++ = '.';
    for (uint64_t scale = micros_per_second / 10; scale != 0; scale /= 10)
      *out++ = static_cast<char>('0' + part / scale % 10);
  }
  *out++ = ' ';
  *out++ = 's';
  return std::string(text, out);
}
