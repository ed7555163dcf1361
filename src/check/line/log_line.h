// Recognising the lines of a receiver's output that matter to a load test.
//
// Daemons write the message after a header of their own (timestamp, host,
// perhaps facility.level, then "ident: " or "ident[pid]: "); journalctl -o
// cat and raw captures write less. RFC 5424 lines ("<PRI>1 TIME HOST APP
// PROCID MSGID SD MSG", octet-counted or not) and journalctl -o json
// objects give the ident, pid, host and unit as fields of their own.
// parse_log_line finds, in any of these forms:
// - a "test message N" line;
// - a repeat line that stands for further copies of one (or, when its count
//   is more than a daemon writes, for an unknown number of copies);
// - a BSD daemon's "last message repeated N times", which stands for copies
//   of the line before it;
// - a daemon's notice that it dropped messages, with whom the notice names;
// - a line of rsyslog's statistics (impstats), a running total of discards.
// A notice or statistics line counts only when its daemon wrote it: the
// line's header must give the daemon's own ident (the word before a classic
// line's first ": ", RFC 5424's APP-NAME, or the SYSLOG_IDENTIFIER of a
// journal entry that came by a transport that daemon's lines come by), and
// the notice must be the whole message. Its host is the one the header
// gives. parse_log_line only reads the line: it allocates and copies
// nothing.
//
// Each form is read in a file of its own: log_line.cpp tells the forms
// apart and reads the "test message N" that ends a line of the tool's;
// line_header.cpp reads the headers (classic, RFC 3339, RFC 5424, none) and
// the time and host they give; line_ident.cpp the idents; repeat_line.cpp
// the repeat lines of rsyslog, syslog-ng and BSD daemons; drop_notice.cpp
// the notices of rsyslog and journald; journal_entry.cpp journalctl -o
// json's entries; stats_line.cpp rsyslog's impstats lines. What they share
// with one another is in log_line_internal.h, which only they include.
#ifndef SYSLOG_BURST_CHECK_LINE_LOG_LINE_H_
#define SYSLOG_BURST_CHECK_LINE_LOG_LINE_H_

#include <cstdint>
#include <string_view>

enum class line_kind {
  // Nothing the checker counts.
  other,
  // "test message N".
  message,
  // A repeat-reduction line: N more copies of "test message K" arrived.
  repeat,
  // The daemon says it dropped messages (rate limiting, suppression).
  drop_notice,
  // A repeat-reduction line in full whose count is more than a daemon
  // writes (above max_repeat_count): the copies it stands for are unknown.
  bad_repeat,
  // "last message repeated N times": N more copies of the line before it.
  repeat_previous,
};

// The form of a line's header, which tells where its ident is.
enum class header_form {
  // Classic: ending in "ident: " or "ident[pid]: ", or empty (no ident).
  classic,
  // RFC 5424 or a journal entry: ident, pid and host are fields.
  fields,
};

// Whom a drop notice names as the sender whose messages were dropped.
enum class notice_subject {
  // Nobody: the notice may be of any sender.
  none,
  // A process: imuxsock's "pid: P" or "from pid P".
  pid,
  // A unit: journald's "from UNIT" (a cgroup path's last part).
  unit,
  // One of the daemon's inputs, by name: imjournal, imudp(...).
  source,
};

// Where a drop notice says the messages were lost.
enum class notice_place {
  // At the syslog daemon that writes the log (rsyslog's inputs).
  syslog_daemon,
  // At journald's rate limit, before it stores or forwards them.
  journald_rate_limit,
  // On journald's way to the syslog daemon: stored in the journal, never
  // forwarded ("Forwarding to syslog missed N messages.").
  journald_forwarding,
};
constexpr int notice_places = 3;

// Daemons write a repeat line's count as a C int: the largest count read.
constexpr uint64_t max_repeat_count = INT32_MAX;

struct parsed_line {
  line_kind kind = line_kind::other;
  // message, repeat and bad_repeat: the number in the message text.
  int32_t number = 0;
  // message: 1; repeat: the copies the line stands for.
  uint64_t copies = 0;
  // drop_notice: messages the daemon says it dropped; 0 when it does not say.
  uint64_t dropped = 0;
  // message, repeat and bad_repeat: everything before the message text,
  // for the classic form ending in ": " unless empty (journalctl -o cat).
  std::string_view header;
  // A repeat line under syslog-ng's own ident: it matches any -t.
  bool any_ident = false;
  // message, repeat, bad_repeat: where the ident is. With fields, ident,
  // pid, host and unit are the line's own (each empty when it has none).
  header_form form = header_form::classic;
  std::string_view ident;
  std::string_view pid;
  std::string_view host;
  std::string_view unit;
  // A journal entry's __REALTIME_TIMESTAMP (decimal microseconds), any kind.
  std::string_view realtime;
  // drop_notice: whom it names, and the ident it says it began to drop
  // ("from <host:ident>"; empty when it does not say).
  notice_subject subject = notice_subject::none;
  std::string_view subject_name;
  std::string_view dropped_ident;
  notice_place place = notice_place::syslog_daemon;
  // drop_notice: rsyslog's notice that it began to drop (a rate limit's
  // window opened), which gives no count: the count comes with a later
  // notice of the same sender, or never.
  bool begins = false;
  // drop_notice: dropped is a running total of the daemon's statistics
  // (rsyslog's impstats), not a count of its own; counter names the
  // statistics line it comes from.
  bool cumulative = false;
  std::string_view counter;
};

// Read in log_line.cpp, which tells the forms apart and hands each to the
// file that reads it.

// A kind's name, as the enumerator spells it ("drop_notice"), for tests and
// diagnostics.
const char* line_kind_name(line_kind kind);

// Classifies one line, without its newline (a trailing '\r' is allowed).
parsed_line parse_log_line(std::string_view line);

// parse_log_line into result, which comes as parsed_line{} makes it: for a
// record (line_record.h) that holds the reading in place.
void read_log_line(std::string_view line, parsed_line& result);

// parse_log_line with a journal entry's fields read by the walk over each
// of them alone, never by the shortcut over its quotes: the tests and the
// fuzzers hold the two alike.
parsed_line parse_log_line_walking(std::string_view line);

// The common case of parse_log_line alone: a "test message N" line, its
// number and its header (as parse_log_line gives them). False otherwise.
bool parse_message_line(std::string_view line, int32_t& number, std::string_view& header);

// Read in line_header.cpp: the header of each form, its time and its host.

// Whether a line opens as an RFC 5424 one: "<PRI>1 ", after an octet count
// or none. Such a line's ident is its APP-NAME, never a word of its message.
bool opens_as_rfc5424(std::string_view line);

// A line as syslog() over TCP frames it ("LEN <PRI>..."), less its octet
// count; any other line as it is.
std::string_view without_octet_count(std::string_view line);

// The HOSTNAME field of a line: the word after its timestamp (classic or
// RFC 3339, after a "<PRI>" or none) or RFC 5424's HOSTNAME; empty when
// the line has none (raw datagrams name the ident next, journalctl -o cat
// nothing) or is a journal entry (its host is parse_log_line's).
std::string_view line_host(std::string_view line);

// The time a line's header gives, as written: a classic or RFC 3339 time
// at its start (after a "<PRI>" or none) or RFC 5424's TIMESTAMP; empty
// when it has none (a journal entry's is its __REALTIME_TIMESTAMP).
std::string_view line_time_text(std::string_view line);

// The pid of a classic header "... ident[pid]: ", or empty.
std::string_view header_pid(std::string_view header);

// Read in line_ident.cpp: the ident a line names, and whether it is the
// run's.

// The ident a message, repeat or bad_repeat line names, as -t would take
// it: a field's (with fields), else the last word of its classic header
// before the ": " (after a space or a '>'), less a "[pid]"; empty when the
// line names none.
std::string_view line_ident(const parsed_line& line);

// Whether the line's ident is tag: ident_matches for the classic form; for
// fields, the ident itself (empty matches only an empty tag), or with its
// pid as "ident[pid]".
bool line_ident_matches(const parsed_line& line, std::string_view tag);

// Whether the line names no ident at all (journalctl -o cat, a raw message):
// it then matches any tag. A form with fields always names one, if only as
// empty (a nil APP-NAME, a journal entry without SYSLOG_IDENTIFIER).
bool line_has_no_ident(const parsed_line& line);

// Whether a header names ident tag ("tag: " or "tag[pid]: " after a space,
// a '>' or the start), the tag taken as given whatever it ends in: "x[1]: "
// and "x[1][42]: " name "x[1]", "x[42]: " names "x". An empty header (no
// ident in the line) matches any tag.
bool ident_matches(std::string_view header, std::string_view tag);

// Whether an ident as a notice gives it ("from <host:ident>") is tag, or
// tag with a pid ("tag[123]").
bool notice_ident_matches(std::string_view ident, std::string_view tag);

#endif  // SYSLOG_BURST_CHECK_LINE_LOG_LINE_H_
