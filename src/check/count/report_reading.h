// Reads a sender's report (its standard output) into the plan of what it
// sent.
//
// A report is either the tool's (report and pause lines, read here with
// parse_report_line and parse_pause_line of wire/wire.h) or a ramp's (step
// and pause lines, check/count/ramp_plan.h); the first line of either kind
// decides which. Other lines are skipped. A bad report (a total that does
// not follow, a ramp's step out of order, the two kinds mixed) stops the
// plan where it was, with the reason kept in the reader.
#ifndef SYSLOG_BURST_CHECK_COUNT_REPORT_READING_H_
#define SYSLOG_BURST_CHECK_COUNT_REPORT_READING_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "check/count/burst_plan.h"

// Builds the plan from a report stream. On a bad report returns false and
// sets error to the reason.
bool read_report(std::FILE* in, int32_t max_identical, burst_plan& plan, std::string& error);

// Reads the next line of a report (without its newline) into plan, as
// read_report does. Returns false once the report is bad, and
// reader.error says why. The plan then stays as it was before that line.
bool read_report_line(report_reader& reader, burst_plan& plan, std::string_view line);

// Records a report line that was too long to read, as read_report does.
void read_report_cut_line(report_reader& reader);

#endif  // SYSLOG_BURST_CHECK_COUNT_REPORT_READING_H_
