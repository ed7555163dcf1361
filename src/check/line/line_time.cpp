#include "check/line/line_time.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "check/line/log_line.h"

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

// The three bytes at p as one number, the first lowest.
constexpr uint32_t three_bytes(const char* p) {
  const auto byte = [p](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
  return byte(0) | byte(1) << 8 | byte(2) << 16;
}

struct month_entry {
  // The month's name as three_bytes reads it; a value no name has where no
  // month falls.
  uint32_t name = UINT32_MAX;
  unsigned number = 0;
  // Days before the month in a non-leap year.
  unsigned days_before = 0;
  // Its length in any year: February's is 29.
  unsigned longest = 0;
};

// A month's name to its slot: the top four bits of its three_bytes times
// this (mod 2^32) differ for the twelve, so that a name is found in one
// multiply, one load and one compare.
constexpr uint32_t month_hash = 0x67e4;

constexpr unsigned month_slot(uint32_t name) {
  return (name * month_hash) >> 28;
}

struct month_table {
  month_entry slots[16];
};

constexpr month_table make_month_table() {
  constexpr const char* names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  constexpr unsigned lengths[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  month_table table;
  unsigned days_before = 0;
  for (unsigned m = 0; m < 12; ++m) {
    const uint32_t name = three_bytes(names[m]);
    table.slots[month_slot(name)] = {name, m + 1, days_before, lengths[m]};
    days_before += m == 1 ? 28 : lengths[m];
  }
  return table;
}

constexpr month_table months = make_month_table();

// Each month in a slot of its own, or the table above would have lost one.
constexpr bool every_month_placed() {
  unsigned placed = 0;
  for (const month_entry& slot : months.slots)
    placed += slot.number != 0;
  return placed == 12;
}
static_assert(every_month_placed());

// Each month's length in any year, by its number.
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

// Where a time stops: the line's end or a space.
bool ends_time(const char* p, const char* end) {
  return p == end || *p == ' ';
}

// The eight bytes at p as one number, the first lowest. Written byte by
// byte so that it means the same on any processor; compilers make it one load
// where memory is little-endian.
uint64_t eight_bytes(const char* p) {
  const auto byte = [p](int i) { return uint64_t{static_cast<unsigned char>(p[i])} << 8 * i; };
  return byte(0) | byte(1) | byte(2) | byte(3) | byte(4) | byte(5) | byte(6) | byte(7);
}

// "hh:mm:ss" at p, read as one number: its digits less '0' and its colons
// less ':' are each a byte of 0..9 where the text is good and of 0 at the
// colons, which a few operations on all eight at once test (adding 0x76 to a
// byte of 10 or more sets its top bit, and the lowest such byte has no carry
// from below). Then each byte times ten plus the byte after gives every pair
// of digits at once. False if not digits and colons or out of range.
bool read_clock(const char* p, int64_t& seconds) {
  const uint64_t x = eight_bytes(p) ^ 0x30303A30303A3030u;
  const uint64_t not_digits = (x | (x + 0x76 * byte_ones)) & (0x80 * byte_ones);
  const uint64_t pairs = x * 10 + (x >> 8);
  const uint64_t hour = pairs & 0xFF;
  const uint64_t minute = pairs >> 24 & 0xFF;
  const uint64_t second = pairs >> 48 & 0xFF;
  seconds = static_cast<int64_t>(hour * 3600 + minute * 60 + second);
  return (not_digits | (x & 0x0000FF0000FF0000u)) == 0 && hour <= 23 && minute <= 59 &&
         second <= 60;
}

// "Mmm dd hh:mm:ss" at the start of [text, end). Every field is read and
// tested before a branch on the lot: lines of one log mostly share their
// form, but a branch per field still costs more than the tests.
line_time read_classic(const char* text, const char* end) {
  constexpr ptrdiff_t length = 15;
  if (end - text < length || !ends_time(text + length, end))
    return {};
  const uint32_t name = three_bytes(text);
  const month_entry& month = months.slots[month_slot(name)];
  const unsigned day_tens = text[4] == ' ' ? 0 : digit_at(text + 4);
  const unsigned day_ones = digit_at(text + 5);
  const unsigned day = day_tens * 10 + day_ones;
  int64_t seconds = 0;
  const bool good_clock = read_clock(text + 7, seconds);
  // A tens byte that is not a digit or a space makes the day wrap far above
  // 31 (unsigned), so the range tests it; a bad ones byte might not.
  const bool good_date = (day_ones <= 9) & (text[3] == ' ') & (text[6] == ' ') &
                         (month.name == name) & (day >= 1) & (day <= month.longest);
  if (!(good_date & good_clock))
    return {};
  const int64_t days = month.days_before + day - 1;
  return {(days * seconds_per_day + seconds) * micros_per_second, time_resolution::second, true};
}

// "YYYY-MM-DDThh:mm:ss[.fraction](Z|+hh:mm|-hh:mm|+hhmm|-hhmm)" at the start
// of [text, end).
line_time read_rfc3339(const char* text, const char* end) {
  // The shortest: "YYYY-MM-DDThh:mm:ssZ".
  if (end - text < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T')
    return {};
  const unsigned century = two_digits(text);
  const unsigned year_in_century = two_digits(text + 2);
  const unsigned month = two_digits(text + 5);
  const unsigned day = two_digits(text + 8);
  int64_t seconds = 0;
  if (century > 99 || year_in_century > 99 || month < 1 || month > 12 || day < 1 ||
      !read_clock(text + 11, seconds)) {
    return {};
  }
  const int64_t year = century * 100 + year_in_century;
  if (day > longest_month[month] || (month == 2 && day == 29 && !is_leap_year(year)))
    return {};

  const char* at = text + 19;
  int64_t fraction = 0;
  time_resolution resolution = time_resolution::second;
  if (*at == '.') {
    ++at;
    const char* digits = at;
    while (at != end && at - digits < 10 && digit_at(at) <= 9) {
      if (at - digits < 6)
        fraction = fraction * 10 + digit_at(at);
      ++at;
    }
    const ptrdiff_t count = at - digits;
    if (count < 1 || count > 9)
      return {};
    for (ptrdiff_t i = count; i < 6; ++i)
      fraction *= 10;
    resolution = time_resolution::microsecond;
  }

  // The offset: what local time is ahead of UTC, taken off below.
  int64_t offset = 0;
  if (at == end)
    return {};
  if (*at == 'Z') {
    ++at;
  } else if (*at == '+' || *at == '-') {
    const bool behind = *at == '-';
    ++at;
    if (end - at < 4)
      return {};
    const unsigned hours = two_digits(at);
    at += 2;
    if (*at == ':') {
      ++at;
      if (end - at < 2)
        return {};
    }
    const unsigned minutes = two_digits(at);
    at += 2;
    if (hours > 23 || minutes > 59)
      return {};
    offset = static_cast<int64_t>(hours * 3600 + minutes * 60);
    if (behind)
      offset = -offset;
  } else {
    return {};
  }
  if (!ends_time(at, end))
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

namespace {

using line_time_detail::fraction_at;
using line_time_detail::fraction_digits;
using line_time_detail::memo_time_end;
using line_time_detail::six_digits;

// Keeps the time that line was read as (reading) in memo, when a line like
// it would read the same from the bytes kept: a line of memo_reach bytes or
// more, with no octet count and no "<PRI>", whose time ends at a space
// inside its first 32 bytes (every byte the reading looked at comes before
// that end), or at byte 32 in the form with a fraction of six digits,
// whose digits then vary.
void remember_line_time(std::string_view line, line_time reading, line_time_memo& memo) {
  memo.kept = line_time_memo::form::none;
  if (reading.resolution == time_resolution::none || line.size() < line_time_memo::memo_reach ||
      line[0] == '<' || without_octet_count(line).size() != line.size()) {
    return;
  }
  // A classic time ends at byte 15; an RFC 3339 one, which holds no space,
  // at the line's first space.
  size_t end = 15;
  if (digit_at(line.data()) <= 9) {
    end = line.substr(0, memo_time_end + 1).find(' ');
    if (end == std::string_view::npos)
      return;
  }
  int64_t fraction = 0;
  const bool with_fraction = end == memo_time_end && line[19] == '.' &&
                             six_digits(line.data() + fraction_at, fraction) &&
                             (line[26] == '+' || line[26] == '-');
  if (end >= memo_time_end && !with_fraction)
    return;
  unsigned char mask[sizeof memo.masks] = {};
  if (with_fraction) {
    std::memset(mask, 0xFF, sizeof mask);
    std::memset(mask + fraction_at, 0, fraction_digits);
  } else {
    std::memset(mask, 0xFF, end + 1);
  }
  memo.care = 0;
  for (size_t i = 0; i < sizeof mask; ++i)
    memo.care |= static_cast<uint32_t>(mask[i] != 0) << i;
  std::memcpy(memo.words, line.data(), sizeof memo.words);
  std::memcpy(memo.masks, mask, sizeof memo.masks);
  memo.base = reading;
  memo.base.microseconds -= fraction;
  memo.kept = with_fraction ? line_time_memo::form::fraction : line_time_memo::form::whole;
}

}  // namespace

line_time read_unmemoized_line_time(std::string_view line, line_time_memo& memo) {
  const line_time lt = read_line_time(without_octet_count(line));
  remember_line_time(line, lt, memo);
  return lt;
}

// The last microsecond of the year 9999, since the epoch.
constexpr int64_t max_journal_time = int64_t{253402300800} * 1000000 - 1;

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
  // Past the end of the year 9999, where RFC 3339's times end too: any two
  // times read then differ by a number an int64 holds.
  if (value > max_journal_time)
    return {};
  return {value, time_resolution::microsecond};
}

std::string format_seconds(int64_t microseconds, time_resolution resolution) {
  // The magnitude as unsigned, so that INT64_MIN has one too.
  const uint64_t magnitude = microseconds < 0 ? uint64_t{0} - static_cast<uint64_t>(microseconds)
                                              : static_cast<uint64_t>(microseconds);
  const uint64_t whole = magnitude / micros_per_second;
  const uint64_t part = magnitude % micros_per_second;
  const char* sign =
      microseconds < 0 && (resolution == time_resolution::microsecond || whole != 0) ? "-" : "";
  char text[48];
  const int n = resolution == time_resolution::microsecond
                    ? std::snprintf(text, sizeof text, "%s%llu.%06llu", sign,
                                    static_cast<unsigned long long>(whole),
                                    static_cast<unsigned long long>(part))
                    : std::snprintf(text, sizeof text, "%s%llu", sign,
                                    static_cast<unsigned long long>(whole));
  return std::string(text, n > 0 ? std::min(static_cast<size_t>(n), sizeof text - 1) : 0);
}

std::string format_duration(int64_t microseconds, time_resolution resolution) {
  if (resolution == time_resolution::none)
    return "unknown";
  return format_seconds(microseconds, resolution) + " s";
}

std::string format_log_time(line_time time) {
  if (time.resolution == time_resolution::none)
    return "unknown";
  const int64_t us = time.microseconds;
  const int64_t micros_per_day = seconds_per_day * micros_per_second;
  // Floor division, so that a time before the epoch (or the start of the
  // year) falls on the day it is in.
  const int64_t days = us / micros_per_day - (us % micros_per_day < 0 ? 1 : 0);
  const int64_t in_day = us - days * micros_per_day;
  const int64_t second = in_day / micros_per_second;
  const int64_t fraction = in_day % micros_per_second;
  char text[64];
  int n = 0;
  if (time.yearless) {
    // Days since Jan 1 of the fixed non-leap year; a carried one past it
    // wraps into the year again, as the log wrote it.
    static constexpr const char* names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static constexpr int64_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int64_t day = ((days % 365) + 365) % 365;
    int month = 0;
    while (day >= lengths[month]) {
      day -= lengths[month];
      ++month;
    }
    n = std::snprintf(text, sizeof text, "%s %2lld %02lld:%02lld:%02lld", names[month],
                      static_cast<long long>(day + 1), static_cast<long long>(second / 3600),
                      static_cast<long long>(second / 60 % 60),
                      static_cast<long long>(second % 60));
  } else {
    // Days to a civil date, the inverse of days_from_civil.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t day_of_era = z - era * 146097;
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t mp = (5 * day_of_year + 2) / 153;
    const int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    n = std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld",
                      static_cast<long long>(year), static_cast<long long>(month),
                      static_cast<long long>(day), static_cast<long long>(second / 3600),
                      static_cast<long long>(second / 60 % 60),
                      static_cast<long long>(second % 60));
    if (n > 0 && time.resolution == time_resolution::microsecond &&
        static_cast<size_t>(n) < sizeof text) {
      n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%06lld",
                         static_cast<long long>(fraction));
    }
    if (n > 0 && static_cast<size_t>(n) + 1 < sizeof text) {
      text[n++] = 'Z';
      text[n] = '\0';
    }
  }
  return std::string(text, n > 0 ? std::min(static_cast<size_t>(n), sizeof text - 1) : 0);
}
