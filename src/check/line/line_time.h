// Reading the time a receiver's log line starts with, for timing a burst.
//
// A line may start with a classic syslog timestamp "Mmm dd hh:mm:ss" (the
// day zero- or space-padded: "Dec 02", "Dec  2") or an RFC 3339 one
// "YYYY-MM-DDThh:mm:ss[.fraction](Z|+hh:mm|-hh:mm|+hhmm|-hhmm)", either at
// the very start, after a "<PRI>" (raw datagrams) or after "<PRI>1 " (RFC
// 5424). The timestamp must end the line or be followed by a space. Anything
// else, or a field out of range (month names in English, month 1..12, day
// within its month, Feb 29 allowed; hour < 24, minute < 60, second <= 60 for
// a leap second; offsets below 24 hours; years 0000..9999; fractions of 1 to
// 9 digits), reads as no time at all.
//
// RFC 3339 times are microseconds since the Unix epoch, UTC (the offset
// applied, digits of a fraction past the sixth dropped), in microsecond
// resolution when a fraction is given and second resolution when not.
// Classic times carry no year: they are microseconds since Jan 1 00:00:00 of
// a fixed non-leap year, in second resolution, so that the difference of two
// lines of one log is right within a year. A caller that sees a time go back
// by months has crossed a new year and adds the year itself. Feb 29 has no
// place in that year and reads as Mar 1.
//
// read_line_time reads the line only: no allocation, no copy, no read past
// its end, and a classic time in a few nanoseconds, since it runs for every
// line of logs of millions.
#ifndef SYSLOG_BURST_CHECK_LINE_LINE_TIME_H_
#define SYSLOG_BURST_CHECK_LINE_LINE_TIME_H_

#include <cstdint>
#include <string>
#include <string_view>

enum class time_resolution { none, second, microsecond };

struct line_time {
  // Microseconds since the epoch (RFC 3339, journal) or since the start of the
  // fixed year (classic); 0 when resolution is none.
  int64_t microseconds = 0;
  // none: the line has no time this module reads.
  time_resolution resolution = time_resolution::none;
  // A classic time, which carries no year.
  bool yearless = false;
};

// The time at the start of a log line, without its newline.
line_time read_line_time(std::string_view line);

// A journal's __REALTIME_TIMESTAMP value: decimal digits only, microseconds
// since the epoch, up to the end of the year 9999 (as RFC 3339 times);
// anything else reads as none.
line_time read_journal_time(std::string_view digits);

// A duration as text in the given resolution: microsecond "0.000842 s",
// "-0.000500 s"; second: whole seconds, cut toward zero, "2 s"; none: "unknown".
std::string format_duration(int64_t microseconds, time_resolution resolution);

// The number of format_duration without its unit, as a JSON number can
// hold it: "0.000842", "-0.000500", "2" (resolution second or microsecond).
std::string format_seconds(int64_t microseconds, time_resolution resolution);

#endif  // SYSLOG_BURST_CHECK_LINE_LINE_TIME_H_
