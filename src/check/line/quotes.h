// Finding the next quote or backslash in a stretch of a line, many bytes at
// a time: they end or escape a journal entry's strings, most of its bytes.
//
// The implementation is chosen by the build for the target processor: SSE2
// on x86-64, where every processor has it, and word operations elsewhere.
// Both give the same answer.
#ifndef SYSLOG_BURST_CHECK_LINE_QUOTES_H_
#define SYSLOG_BURST_CHECK_LINE_QUOTES_H_

// The first quote or backslash from begin up to end, or end when there is
// none. Reads only [begin, end).
const char* find_quote_or_backslash(const char* begin, const char* end);

#endif  // SYSLOG_BURST_CHECK_LINE_QUOTES_H_
