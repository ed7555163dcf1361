// Checks UTF-8. The checker's reports use it to judge a log's bytes before
// writing them into JSON or XML. A sequence is well-formed when its lead
// byte and continuation bytes are those RFC 3629 allows, so no overlong
// form, no UTF-16 surrogate (U+D800 to U+DFFF) and nothing above U+10FFFF
// passes. Each report decides what to do with a byte that is not part of
// a well-formed sequence.
#ifndef SYSLOG_BURST_CHECK_REPORT_UTF8_H_
#define SYSLOG_BURST_CHECK_REPORT_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

// The length (1 to 4) of the well-formed UTF-8 sequence that s starts
// with, and its code point in code; 0 when s is empty or its first byte
// starts no well-formed sequence (code is then unchanged).
size_t utf8_sequence(std::string_view s, uint32_t& code);

#endif  // SYSLOG_BURST_CHECK_REPORT_UTF8_H_
