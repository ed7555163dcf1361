// Writes JSON strings. Characters are escaped as JSON requires, and a byte
// that is not part of well-formed UTF-8 is written as \u00XX, the code
// point of the same value, so any log's bytes make valid JSON.
#ifndef SYSLOG_BURST_CHECK_REPORT_JSON_H_
#define SYSLOG_BURST_CHECK_REPORT_JSON_H_

#include <string>

// Appends text to out as a JSON string, or null for nullptr.
void append_json_string(std::string& out, const char* text);

#endif  // SYSLOG_BURST_CHECK_REPORT_JSON_H_
