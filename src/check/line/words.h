// The former name of word_at_a_time.h, which line_matcher.cpp still
// includes: it holds nothing of its own, and goes once that file includes
// word_at_a_time.h itself.
#ifndef SYSLOG_BURST_CHECK_LINE_WORDS_H_
#define SYSLOG_BURST_CHECK_LINE_WORDS_H_

#include "check/line/word_at_a_time.h"

#endif  // SYSLOG_BURST_CHECK_LINE_WORDS_H_
