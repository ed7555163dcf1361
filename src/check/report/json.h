// JSON strings as the checker writes them: escaped as JSON needs, and a
// byte that is no part of well-formed UTF-8 written as \u00XX, the code
// point of the same value, so that any log's bytes make valid JSON.
#ifndef SYSLOG_BURST_CHECK_REPORT_JSON_H_
#define SYSLOG_BURST_CHECK_REPORT_JSON_H_

#include <string>

// Appends text to out as a JSON string, or null for nullptr.
void append_json_string(std::string& out, const char* text);

#endif  // SYSLOG_BURST_CHECK_REPORT_JSON_H_
