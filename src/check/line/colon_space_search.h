// Finding a colon followed by a space in a stretch of a line at once: the
// test that a header's first ": " is its ident's, run on every line the
// shortcut takes.
//
// The implementation is chosen by the build for the target processor: SSE2
// on x86-64, where every processor has it, and word operations elsewhere.
// Both give the same answer.
#ifndef SYSLOG_BURST_CHECK_LINE_COLON_SPACE_SEARCH_H_
#define SYSLOG_BURST_CHECK_LINE_COLON_SPACE_SEARCH_H_

// Whether ": " stands anywhere from begin up to end, its space at end - 1
// at the latest. Reads only [begin, end).
bool has_colon_space(const char* begin, const char* end);

#endif  // SYSLOG_BURST_CHECK_LINE_COLON_SPACE_SEARCH_H_
