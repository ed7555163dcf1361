// The verdict on a tally. It compares what arrived with what was sent and
// gives the words for the result.
//
// This floor (report/) turns counts into text and JSON. It never changes a
// tally, reads no input and writes no output of its own.
#ifndef SYSLOG_BURST_CHECK_REPORT_OUTCOME_H_
#define SYSLOG_BURST_CHECK_REPORT_OUTCOME_H_

#include "check/count/tally.h"

enum class check_outcome { ok, loss, mismatch, nothing_received };

// What one sender's comparison found.
check_outcome check_outcome_of(const check_tally& tally);

// Returns the worse of two outcomes, to judge several senders. Loss is
// worst, then mismatch, then nothing received, then ok.
check_outcome worse_outcome(check_outcome a, check_outcome b);

// The summary's words: "ok", "loss", "mismatch" or "nothing received".
const char* outcome_text(check_outcome outcome);

// The JSON's one word: "ok", "loss", "mismatch" or "nothing_received".
const char* outcome_token(check_outcome outcome);

// Returns outcome_text of the tally's outcome.
const char* check_result(const check_tally& tally);

// The checker's exit statuses. check_ok: everything arrived as sent.
// check_mismatch: loss or mismatch, or nothing received. check_error: a
// bad command line or unreadable input.
constexpr int check_ok = 0;
constexpr int check_mismatch = 1;
constexpr int check_error = 2;

// Returns the exit status for outcome: check_ok for ok, check_mismatch for
// every other outcome.
int outcome_exit_status(check_outcome outcome);

#endif  // SYSLOG_BURST_CHECK_REPORT_OUTCOME_H_
