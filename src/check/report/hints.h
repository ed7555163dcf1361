// Hints: lines a one-sender summary adds when the log itself shows a likely
// cause for the verdict. One cause is a wrong -t: the run received
// nothing, or far less than it sent, while test messages came under other
// idents. The other is a wrong -i: the copies fit another -i exactly. A
// hint is a sentence and the command to type next; nothing in a hint is
// counted for the run.
//
// Nothing here changes the counts.
#ifndef SYSLOG_BURST_CHECK_REPORT_HINTS_H_
#define SYSLOG_BURST_CHECK_REPORT_HINTS_H_

#include <cstdint>
#include <string>

#include "check/count/ident_table.h"
#include "check/count/tally.h"

// The most idents a hint names.
constexpr size_t hinted_idents = 5;
// The most idents the JSON lists.
constexpr size_t listed_idents = 10;

struct run_hints {
  // The ident checked (-t); nullptr: every ident.
  const char* tag = nullptr;
  // The test messages that came under other idents. It is nullptr for a
  // sender of several, which gets no hint lines and nulls for the idents.
  const ident_table* other_idents = nullptr;
  // Message lines of no sender, whether of other idents or other hosts.
  uint64_t other_traffic = 0;
  // With a plan: an -i whose plan the copies may fit. fit_checked means a
  // second reading of the logs found every copy as sent with it. Without
  // it, the logs could not be read again, and the fit only means that as
  // many came as were sent and their numbers end where its plan ends.
  // has_fit is false when no such -i was found.
  bool has_fit = false;
  int32_t fit = 0;
  bool fit_checked = false;
  // The plan's runs never start again, so any higher -i sends the same.
  bool fit_or_higher = false;
};

// Returns the hint lines, each ending in a newline, or "" when there is no
// hint. They go before the summary's "result" line.
std::string format_hint_lines(const check_tally& tally, const run_hints& hints);

// Returns the JSON "hints" key and its object, without a comma. Every key
// is always present, as in format_json.
std::string format_hint_json(const check_tally& tally, const run_hints& hints);

// Returns text quoted so a shell reads it as one word. Text of only
// letters, digits and "-_.:/@%+," is left as it is. Other printable text
// goes in single quotes, each quote written as '\''. Anything else uses
// bash's $'...', with each unprintable byte as \xHH, so that no control
// byte reaches the terminal.
std::string shell_word(const std::string& text);

#endif  // SYSLOG_BURST_CHECK_REPORT_HINTS_H_
