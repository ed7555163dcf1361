// One line as the checker reads it outside the matcher's shortcut: read
// once, then asked by every sender that may own it, by the trace and by
// the test of whether it was a message at all.
//
// A record is made for a line (record_of_line) and read on first asking:
// record_parsed runs parse_log_line once, and what only some lines need --
// the ident a line names, the host its header gives, the time a notice's
// header gives -- is read the first time anyone asks and kept. Every
// answer is the one the functions of log_line.h give for the same line; a
// record only makes sure that none of them reads the line twice. A record
// holds views of the line, which must outlive it, and allocates nothing.
#ifndef SYSLOG_BURST_CHECK_LINE_LINE_RECORD_H_
#define SYSLOG_BURST_CHECK_LINE_LINE_RECORD_H_

#include <string_view>

#include "check/line/log_line.h"

struct line_record {
  // The line, without its newline.
  std::string_view line;
  // What parse_log_line gives, once parsed_read.
  parsed_line parsed;
  // message, repeat and bad_repeat: the pid the line gives (a field's, or
  // the "[pid]" of a classic header), and whether it names no ident at
  // all (line_has_no_ident). Set with parsed.
  std::string_view pid;
  bool no_ident = false;
  bool parsed_read = false;
  // What is read the first time it is asked for: line_ident(parsed),
  // line_host(line) and line_time_text(line).
  bool ident_read = false;
  bool header_host_read = false;
  bool time_text_read = false;
  std::string_view ident;
  std::string_view header_host;
  std::string_view time_text;
};

// A record of line, nothing of it read yet.
inline line_record record_of_line(std::string_view line) {
  line_record record;
  record.line = line;
  return record;
}

// The line as parse_log_line reads it, parsed on the first call.
const parsed_line& record_parsed(line_record& record);

// Whether the line is a message or repeat line, whoever's: message,
// repeat or bad_repeat.
bool record_is_message(line_record& record);

// line_ident of the parsed line: the ident a message, repeat or bad_repeat
// line names; empty for the other kinds.
std::string_view record_ident(line_record& record);

// line_host of the line: the word its header gives as the host. Read
// without parsing the line, so that a line the matcher's repeat shortcut
// took needs no parse for it.
std::string_view record_header_host(line_record& record);

// line_time_text of the line: the time its header gives, as written.
std::string_view record_time_text(line_record& record);

#endif  // SYSLOG_BURST_CHECK_LINE_LINE_RECORD_H_
