// The verdict on a tally: what the comparison of arrivals with what was
// sent comes to, and the words for it.
//
// This floor turns counts into text and JSON. It reads tallies and never
// changes them; it reads no input and writes no output of its own.
#ifndef SYSLOG_BURST_CHECK_REPORT_OUTCOME_H_
#define SYSLOG_BURST_CHECK_REPORT_OUTCOME_H_

#include "check/count/tally.h"

enum class check_outcome { ok, loss, mismatch, nothing_received };

// What one sender's comparison found.
check_outcome check_outcome_of(const check_tally& tally);

// The worse of two outcomes, for several senders: loss, else mismatch,
// else nothing received, else ok.
check_outcome worse_outcome(check_outcome a, check_outcome b);

// The summary's words: "ok", "loss", "mismatch" or "nothing received".
const char* outcome_text(check_outcome outcome);

// The JSON's one word: "ok", "loss", "mismatch" or "nothing_received".
const char* outcome_token(check_outcome outcome);

// outcome_text of a tally's outcome.
const char* check_result(const check_tally& tally);

// The checker's exit statuses: everything arrived as sent; loss or
// mismatch (or nothing received); bad command line or unreadable input.
constexpr int check_ok = 0;
constexpr int check_mismatch = 1;
constexpr int check_error = 2;

// The exit status of a run whose outcome is outcome: check_ok for ok
// alone, check_mismatch for every other.
int outcome_exit_status(check_outcome outcome);

#endif  // SYSLOG_BURST_CHECK_REPORT_OUTCOME_H_
