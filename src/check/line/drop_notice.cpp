// The notices rsyslog and journald write when they drop messages: what
// each says, whom it names, and whether the daemon itself wrote it.

#include <cstddef>

#include "check/line/log_line.h"
#include "check/line/log_line_internal.h"
#include "check/line/word_at_a_time.h"

// Takes the count that opens text (decimal digits up to a space or the
// end) off it and reads it into value. A count past UINT64_MAX reads as
// UINT64_MAX, as every count does, so that a notice of more drops than a
// count holds still gives the most it can.
bool take_notice_count(std::string_view& text, uint64_t& value) {
  size_t n = 0;
  value = 0;
  for (; n < text.size() && is_digit(text[n]); ++n) {
    const auto digit = static_cast<uint64_t>(text[n] - '0');
    value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
  }
  if (n == 0 || (n < text.size() && text[n] != ' '))
    return false;
  text.remove_prefix(n);
  return true;
}

namespace {

// Takes lead off the start of text when text opens with it.
bool take_prefix(std::string_view& text, std::string_view lead) {
  if (text.substr(0, lead.size()) != lead)
    return false;
  text.remove_prefix(lead.size());
  return true;
}

// What rsyslog may add after its notice's own words: nothing, "(B allowed
// within I seconds)", or its error reference "[v8... try https://...]".
bool is_limiter_tail(std::string_view rest) {
  return rest.empty() || rest.substr(0, 2) == " (" || rest.substr(0, 2) == " [";
}

// Sets whom a notice names from the rate limiter's name that opens it:
// "imuxsock[pid: P, name: EXE]" names a process, and any other name
// ("imjournal", "imudp(*/514/IPv4)") names an input of the daemon.
bool set_limiter_subject(std::string_view name, parsed_line& result) {
  std::string_view pid = name;
  if (take_prefix(pid, "imuxsock[pid: ")) {
    size_t digits = 0;
    while (digits < pid.size() && is_digit(pid[digits]))
      ++digits;
    if (digits == 0 || name.back() != ']')
      return false;
    result.subject = notice_subject::pid;
    result.subject_name = pid.substr(0, digits);
    return true;
  }
  // Any other name is one word.
  if (name.empty() || name.find(' ') != std::string_view::npos)
    return false;
  result.subject = notice_subject::source;
  result.subject_name = name;
  return true;
}

// Reads the notices of rsyslog's rate limiter when one is the whole
// message: "NAME: N messages lost due to rate-limiting" and "NAME from
// <HOST:IDENT>: begin to drop messages due to rate-limiting", either
// followed by what is_limiter_tail allows. NAME is one word ("imjournal",
// "imudp(*/514/IPv4)") except imuxsock's, which holds spaces
// ("imuxsock[pid: 5935, name: /usr/bin/x]").
bool read_limiter_notice(std::string_view message, parsed_line& result) {
  constexpr std::string_view lost = " messages lost due to rate-limiting";
  constexpr std::string_view begin = ": begin to drop messages due to rate-limiting";
  const size_t lost_at = message.find(lost);
  if (lost_at != std::string_view::npos) {
    if (!is_limiter_tail(message.substr(lost_at + lost.size())))
      return false;
    const size_t colon = message.rfind(": ", lost_at);
    if (colon == std::string_view::npos)
      return false;
    std::string_view count = message.substr(colon + 2, lost_at - colon - 2 + 1);
    if (!take_notice_count(count, result.dropped) || count != " ")
      return false;
    if (!set_limiter_subject(message.substr(0, colon), result))
      return false;
    result.kind = line_kind::drop_notice;
    return true;
  }
  const size_t begin_at = message.find(begin);
  if (begin_at == std::string_view::npos ||
      !is_limiter_tail(message.substr(begin_at + begin.size())))
    return false;
  std::string_view name = message.substr(0, begin_at);
  // A "from <HOST:IDENT>" before the colon names the ident whose messages
  // it began to drop.
  const size_t from = name.rfind(" from <");
  if (from != std::string_view::npos && name.back() == '>') {
    const std::string_view who = name.substr(from + 7, name.size() - 1 - from - 7);
    const size_t colon = who.find(':');
    result.dropped_ident = colon == std::string_view::npos ? who : who.substr(colon + 1);
    name = name.substr(0, from);
  }
  if (!set_limiter_subject(name, result))
    return false;
  result.kind = line_kind::drop_notice;
  result.begins = true;
  return true;
}

// Reads the notices of rsyslog's imuxsock in its older wording when one
// is the whole message: "imuxsock lost N messages from pid P due to
// rate-limiting" and "imuxsock begins to drop messages from pid P due to
// rate-limiting". Some versions leave the pid out.
bool read_old_imuxsock_notice(std::string_view message, parsed_line& result) {
  std::string_view rest = message;
  if (take_prefix(rest, "imuxsock lost ")) {
    if (!take_notice_count(rest, result.dropped) || !take_prefix(rest, " messages"))
      return false;
  } else if (take_prefix(rest, "imuxsock begins to drop messages")) {
    result.begins = true;
  } else {
    return false;
  }
  if (take_prefix(rest, " from pid ")) {
    std::string_view pid = rest.substr(0, rest.find(' '));
    uint64_t value = 0;
    if (!take_notice_count(rest, value))
      return false;
    result.subject = notice_subject::pid;
    result.subject_name = pid;
  }
  if (!take_prefix(rest, " due to rate-limiting") || !is_limiter_tail(rest))
    return false;
  result.kind = line_kind::drop_notice;
  return true;
}

// Reads journald's "Suppressed N messages from UNIT" when it is the whole
// message. UNIT is a unit's name or, from older versions, a cgroup path.
bool read_journald_notice(std::string_view message, parsed_line& result) {
  std::string_view rest = message;
  if (!take_prefix(rest, "Suppressed ") || !take_notice_count(rest, result.dropped) ||
      !take_prefix(rest, " messages from ") || rest.empty() ||
      rest.find(' ') != std::string_view::npos) {
    return false;
  }
  const size_t slash = rest.rfind('/');
  if (slash != std::string_view::npos)
    rest.remove_prefix(slash + 1);
  if (!rest.empty()) {
    result.subject = notice_subject::unit;
    result.subject_name = rest;
  }
  result.kind = line_kind::drop_notice;
  return true;
}

// Reads journald's "Forwarding to syslog missed N messages." when it is
// the whole message. It counts messages journald stored but could not hand
// to the syslog daemon's socket, and names nobody, since they may be
// anyone's.
bool read_forwarding_notice(std::string_view message, parsed_line& result) {
  std::string_view rest = message;
  if (!take_prefix(rest, "Forwarding to syslog missed ") ||
      !take_notice_count(rest, result.dropped) || rest != " messages.") {
    return false;
  }
  result.kind = line_kind::drop_notice;
  result.place = notice_place::journald_forwarding;
  return true;
}

}  // namespace

// Reads a daemon's notice that is the whole of a message into notice,
// which comes fresh, and returns which daemon writes such a notice: none
// for any other message, and then notice may be half read. The readers
// are tried in turn on the same record, so that the notice is read once
// and never copied over into another.
notice_writer read_drop_notice(std::string_view message, parsed_line& notice) {
  if (read_journald_notice(message, notice)) {
    notice.place = notice_place::journald_rate_limit;
    return notice_writer::journald;
  }
  if (read_forwarding_notice(message, notice))
    return notice_writer::journald;
  if (read_limiter_notice(message, notice) || read_old_imuxsock_notice(message, notice))
    return notice_writer::rsyslog;
  return notice_writer::none;
}

// Whether ident, less its pid, is one that writer writes its own lines
// under: journald writes "systemd-journald" (older versions
// "systemd-journal" and "journal"), rsyslog writes "rsyslogd" and, with
// its message number, "rsyslogd-2177".
bool is_writer_ident(notice_writer writer, std::string_view ident) {
  if (writer == notice_writer::journald)
    return ident == "systemd-journald" || ident == "systemd-journal" || ident == "journal";
  if (writer != notice_writer::rsyslog || !take_prefix(ident, "rsyslogd"))
    return false;
  if (ident.empty())
    return true;
  if (ident.size() < 2 || ident[0] != '-')
    return false;
  for (const char c : ident.substr(1)) {
    if (!is_digit(c))
      return false;
  }
  return true;
}

// Reads a line whose message is a daemon's drop notice, written by that
// daemon: what it says, its host and whom it names. A classic line names
// its writer with the ident before its first ": ", an RFC 5424 line with
// its APP-NAME. A line that is the notice alone (journalctl -o cat) names
// no writer and is taken as the daemon's, just as such a form's messages
// are taken as the run's.
bool read_notice_line(std::string_view line, parsed_line& result) {
  std::string_view message = line;
  std::string_view ident;
  bool named = false;
  parsed_line fields;
  if (opens_as_rfc5424(line)) {
    size_t message_at = 0;
    if (!read_rfc5424_fields(line, fields, message_at))
      return false;
    message = line.substr(message_at);
    ident = fields.ident;
    named = true;
  } else if (const size_t colon = line.find(": "); colon != std::string_view::npos) {
    size_t start = colon;
    while (start > 0 && line[start - 1] != ' ' && line[start - 1] != '>')
      --start;
    ident = line.substr(start, colon - start);
    message = line.substr(colon + 2);
    named = true;
  }
  parsed_line notice;
  const notice_writer writer = read_drop_notice(message, notice);
  if (writer == notice_writer::none)
    return false;
  if (named && !is_writer_ident(writer, ident_less_pid(ident)))
    return false;
  notice.host = named && fields.form == header_form::fields ? fields.host : line_host(line);
  result = notice;
  return true;
}
