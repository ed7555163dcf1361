// What the rooms of parse_log_line share with one another, and nobody
// else: line/ reads a line in log_line.cpp, which hands each form to the
// room that knows it. The headers of every form are read in
// line_header.cpp, the idents in line_ident.cpp, the repeat lines in
// repeat_line.cpp, the daemons' drop notices in drop_notice.cpp, the
// journal's JSON entries in journal_entry.cpp and rsyslog's impstats lines
// in stats_line.cpp. Each function reads views of the line it is given and
// writes only the parsed_line it is given; none allocates. count/ and the
// rest of the checker use log_line.h alone.
#ifndef SYSLOG_BURST_CHECK_LINE_LOG_LINE_INTERNAL_H_
#define SYSLOG_BURST_CHECK_LINE_LOG_LINE_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check/line/log_line.h"

// How a journal entry's fields are read: by the shortcut over its quotes
// where the entry is plain, or by the walk over each field alone, which the
// tests and fuzzers hold the shortcut to.
enum class journal_reading { shortcut, walk };

// Who writes the notices that read_drop_notice reads.
enum class notice_writer { none, journald, rsyslog };

// impstats' own ident, the only one its lines come under.
constexpr std::string_view stats_ident = "rsyslogd-pstats";

// One object of journalctl -o json: the fields the checker reads, as
// views of the line. Values that hold escapes are not read (no message of
// the tool's has one); arrays (a field with several values, or bytes that
// are no UTF-8) and other values are skipped.
struct journal_entry {
  std::string_view message;
  bool message_read = false;
  // _TRANSPORT, which the journal sets itself: "driver" for journald's
  // own entries.
  std::string_view transport;
  bool transport_read = false;
};

// log_line.cpp: the message text that ends every line of the tool's.
bool take_message(std::string_view& text, int32_t& number);

// line_header.cpp: the headers of every form.
bool header_is_valid(std::string_view header);
bool read_header(std::string_view header, parsed_line& result);
bool read_rfc5424_fields(std::string_view line, parsed_line& result, size_t& message_at);
bool read_rfc5424_header(std::string_view header, parsed_line& result);
bool may_be_rfc5424(std::string_view line);

// line_ident.cpp: idents as headers and fields give them.
std::string_view ident_less_pid(std::string_view ident);

// repeat_line.cpp: the repeat lines of rsyslog, syslog-ng and BSD daemons.
bool read_rsyslog_repeat(std::string_view rest, parsed_line& result);
bool read_syslog_ng_repeat(std::string_view rest, parsed_line& result);
bool read_bsd_repeat(std::string_view rest, parsed_line& result);

// drop_notice.cpp: the daemons' notices that they dropped messages.
bool take_notice_count(std::string_view& text, uint64_t& value);
notice_writer read_drop_notice(std::string_view message, parsed_line& notice);
bool is_writer_ident(notice_writer writer, std::string_view ident);
bool read_notice_line(std::string_view line, parsed_line& result);

// stats_line.cpp: rsyslog's impstats lines, below the journal's entries,
// which hand it the message of theirs that is one.
bool read_stats_message(std::string_view message, parsed_line& result);
bool read_stats_line(std::string_view line, parsed_line& result);

// journal_entry.cpp: journalctl -o json's entries, impstats' among them.
bool read_journal_entry(std::string_view line, journal_entry& entry, parsed_line& result,
                        journal_reading reading);
void parse_journal_line(std::string_view line, journal_reading reading, parsed_line& result);
bool read_journal_stats_line(std::string_view line, parsed_line& result, journal_reading reading);

#endif  // SYSLOG_BURST_CHECK_LINE_LOG_LINE_INTERNAL_H_
