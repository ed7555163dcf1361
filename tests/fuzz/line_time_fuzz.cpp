// Any bytes as a log line: read_line_time never reads outside the line and
// any time it gives lies within the years it reads. And the other way: a
// moment taken from the bytes, written by a small formatter of its own as an
// RFC 3339 or a classic time in any of their forms, is read back as that
// moment. And the bytes as lines, read one after another through a memo,
// read as each does on its own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "check/line/line_time.h"
#include "check/line/log_line.h"

namespace {

constexpr int64_t micros_per_second = 1000000;
constexpr int64_t seconds_per_day = 86400;
// 0000-01-01T00:00:00Z and 10000-01-01T00:00:00Z, in seconds.
constexpr int64_t first_second = -62167219200;
constexpr int64_t end_second = 253402300800;

struct date {
  int64_t year;
  unsigned month;
  unsigned day;
};

// The date of a day counted from 1970-01-01, by 400-year eras that start in
// March: the inverse of the reader's calculation, done the other way round.
date civil_from_days(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const auto day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const auto month =
      static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  return {year_of_era + era * 400 + (month <= 2), month, day};
}

uint64_t take(const uint8_t*& data, size_t& size, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes && size > 0; ++i, ++data, --size)
    value = value << 8 | *data;
  return value;
}

const char* const prefixes[] = {"", "<134>", "<0>1 ", "<191>1 "};

void check_rfc3339(const uint8_t* data, size_t size) {
  const uint64_t raw = take(data, size, 8);
  // An offset of -23:59 .. +23:59, and a local time inside years 0000..9999.
  const int64_t offset_minutes = static_cast<int64_t>(take(data, size, 2) % 2879) - 1439;
  const int64_t span = (end_second - first_second) * micros_per_second;
  const int64_t local = first_second * micros_per_second + static_cast<int64_t>(raw % span);
  const int64_t utc = local - offset_minutes * 60 * micros_per_second;
  const uint64_t form = take(data, size, 1);
  const unsigned width = 1 + static_cast<unsigned>(form % 10);  // 10: no fraction
  const bool colon = (form >> 4 & 1) != 0;
  const char* prefix = prefixes[form >> 5 & 3];

  const int64_t seconds = local >= 0 ? local / micros_per_second
                                     : -((-local + micros_per_second - 1) / micros_per_second);
  const int64_t micros = local - seconds * micros_per_second;
  const int64_t days = seconds >= 0 ? seconds / seconds_per_day
                                    : -((-seconds + seconds_per_day - 1) / seconds_per_day);
  const int64_t clock = seconds - days * seconds_per_day;
  const date d = civil_from_days(days);
  char fraction[16] = "";
  int64_t expected = utc - micros;
  if (width <= 9) {
    char six[8];
    std::snprintf(six, sizeof six, "%06d", static_cast<int>(micros));
    std::string digits = std::string(six) + "987";
    digits.resize(width);
    std::snprintf(fraction, sizeof fraction, ".%s", digits.c_str());
    int64_t kept = 0;
    for (unsigned i = 0; i < 6; ++i)
      kept = kept * 10 + (i < width ? digits[i] - '0' : 0);
    expected += kept;
  }
  const int64_t magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char zone[8];
  if (offset_minutes == 0 && (form & 0x80) != 0) {
    std::snprintf(zone, sizeof zone, "Z");
  } else {
    std::snprintf(zone, sizeof zone, colon ? "%c%02d:%02d" : "%c%02d%02d",
                  offset_minutes < 0 ? '-' : '+', static_cast<int>(magnitude / 60),
                  static_cast<int>(magnitude % 60));
  }
  char line[96];
  std::snprintf(line, sizeof line, "%s%04lld-%02u-%02uT%02d:%02d:%02d%s%s host app: x", prefix,
                static_cast<long long>(d.year), d.month, d.day, static_cast<int>(clock / 3600),
                static_cast<int>(clock / 60 % 60), static_cast<int>(clock % 60), fraction, zone);
  const line_time read = read_line_time(line);
  const time_resolution resolution =
      width <= 9 ? time_resolution::microsecond : time_resolution::second;
  if (read.resolution != resolution || read.microseconds != expected) {
    std::fprintf(stderr, "%s: read %lld, expected %lld\n", line,
                 static_cast<long long>(read.microseconds), static_cast<long long>(expected));
    std::abort();
  }
}

void check_classic(const uint8_t* data, size_t size) {
  const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A moment of 2023, a year with no leap day, as the fixed year has none.
  const int64_t second_of_year =
      static_cast<int64_t>(take(data, size, 4) % (365 * seconds_per_day));
  const uint64_t form = take(data, size, 1);
  const date d = civil_from_days(19358 + second_of_year / seconds_per_day);  // 2023-01-01
  const int64_t clock = second_of_year % seconds_per_day;
  char line[64];
  std::snprintf(line, sizeof line,
                (form & 1) != 0 ? "%s%s %2u %02d:%02d:%02d host app: x"
                                : "%s%s %02u %02d:%02d:%02d host app: x",
                prefixes[form >> 1 & 3], names[d.month - 1], d.day, static_cast<int>(clock / 3600),
                static_cast<int>(clock / 60 % 60), static_cast<int>(clock % 60));
  const line_time read = read_line_time(line);
  if (read.resolution != time_resolution::second ||
      read.microseconds != second_of_year * micros_per_second) {
    std::fprintf(stderr, "%s: read %lld, expected %lld\n", line,
                 static_cast<long long>(read.microseconds),
                 static_cast<long long>(second_of_year * micros_per_second));
    std::abort();
  }
}

}  // namespace

bool same_time(const line_time& a, const line_time& b) {
  return a.microseconds == b.microseconds && a.resolution == b.resolution &&
         a.yearless == b.yearless;
}

// The bytes as lines (at each newline), read one after another through one
// memo: each as it reads on its own, the memo's form with a fraction too.
void check_memo(const char* text, size_t size) {
  line_time_memo memo;
  size_t start = 0;
  while (start <= size) {
    const char* newline = static_cast<const char*>(std::memchr(text + start, '\n', size - start));
    const size_t end = newline != nullptr ? static_cast<size_t>(newline - text) : size;
    const std::string_view line(text + start, end - start);
    const line_time want = read_line_time(without_octet_count(line));
    uint64_t fraction = 0;
    if (memo_reads_fraction(memo, line, fraction)) {
      line_time got = memo.base;
      got.microseconds += line_time_detail::fraction_value(fraction);
      if (!same_time(want, got))
        std::abort();
    }
    if (!same_time(want, read_log_line_time(line, memo)))
      std::abort();
    start = end + 1;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly size bytes on the heap, so that ASan sees any read past the line.
  const auto copy = std::make_unique<char[]>(size);
  if (size > 0)
    std::memcpy(copy.get(), data, size);
  const line_time t = read_line_time(std::string_view(copy.get(), size));
  // The earliest a line can give is 0000-01-01T00:00:00+23:59; the latest,
  // 9999-12-31T23:59:60.999999-23:59.
  const int64_t earliest = (first_second - seconds_per_day) * micros_per_second;
  const int64_t latest = (end_second + seconds_per_day) * micros_per_second;
  if (t.resolution == time_resolution::none
          ? t.microseconds != 0
          : t.microseconds < earliest || t.microseconds > latest) {
    std::abort();
  }
  const line_time journal = read_journal_time(std::string_view(copy.get(), size));
  if (journal.resolution == time_resolution::second || journal.microseconds < 0)
    std::abort();
  format_duration(t.microseconds, t.resolution);

  check_rfc3339(data, size);
  check_classic(data, size);
  check_memo(copy.get(), size);
  return 0;
}
