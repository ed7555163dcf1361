// The former name of quote_space_search.h, which line_matcher.cpp still
// includes: it holds nothing of its own, and goes once that file includes
// quote_space_search.h itself.
#ifndef SYSLOG_BURST_CHECK_LINE_FIND_H_
#define SYSLOG_BURST_CHECK_LINE_FIND_H_

#include "check/line/quote_space_search.h"

#endif  // SYSLOG_BURST_CHECK_LINE_FIND_H_
