#include "check/line/log_line.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#include "check/line/find.h"
#include "check/line/trailing_number.h"
#include "check/line/words.h"

namespace {

// How a journal entry's fields are read: by the shortcut over its quotes
// where the entry is plain, or by the walk over each field alone, which the
// tests and fuzzers hold the shortcut to.
enum class journal_reading { shortcut, walk };

}  // namespace

bool read_stats_line(std::string_view line, parsed_line& result, journal_reading reading);

namespace {

// impstats' own ident, the only one its lines come under.
constexpr std::string_view stats_ident = "rsyslogd-pstats";

// text ends with "test message N", N as "%d" writes it (no leading zeros, no
// "-0"): N read, and the message taken off text. Decided from the end of the
// text alone, on pointers: this runs for every line of logs of millions.
bool take_message(std::string_view& text, int32_t& number) {
  const char* begin = text.data();
  const char* message = nullptr;
  if (!take_trailing_number(begin, begin + text.size(), number, message) ||
      static_cast<size_t>(message - begin) < message_prefix.size() ||
      !ends_with_message_text(message)) {
    return false;
  }
  text = std::string_view(begin, static_cast<size_t>(message - begin) - message_prefix.size());
  return true;
}

// Whether the text before a message is a classic header: empty (the line
// names no ident), or ending in the first ": " it holds, so that the ident
// is the header's own and never a "tag: " inside another program's
// message; and not an RFC 5424 header, whose ident is a field.
bool header_is_valid(std::string_view header) {
  return header.empty() || (header.size() >= 2 && header.find(": ") == header.size() - 2 &&
                            !opens_as_rfc5424(header));
}

bool read_header(std::string_view header, parsed_line& result);

// text ends with suffix: then taken off it. The suffix's size is known
// where it is called, so the comparison compiles to a few loads.
template <size_t n>
bool take_suffix(std::string_view& text, const char (&suffix)[n]) {
  constexpr size_t size = n - 1;
  if (text.size() < size || std::memcmp(text.data() + text.size() - size, suffix, size) != 0)
    return false;
  text.remove_suffix(size);
  return true;
}

// The digits that end rest, a repeat line's count, taken off it; false
// without any. A count above max_repeat_count, however long, reads as
// max_repeat_count + 1.
bool take_repeat_count(std::string_view& rest, uint64_t& count) {
  size_t digits = rest.size();
  while (digits > 0 && is_digit(rest[digits - 1]))
    --digits;
  if (digits == rest.size())
    return false;
  count = 0;
  for (size_t i = digits; i < rest.size(); ++i) {
    count = std::min(count * 10 + static_cast<uint64_t>(rest[i] - '0'), max_repeat_count + 1);
  }
  rest.remove_suffix(rest.size() - digits);
  return true;
}

// A repeat line of count copies, read in full.
void set_repeat(parsed_line& result, uint64_t count) {
  const bool readable = count <= max_repeat_count;
  result.kind = readable ? line_kind::repeat : line_kind::bad_repeat;
  result.copies = readable ? count : 0;
}

// rsyslog: "... ident: message repeated N times: [ test message K]", the
// line without its ']'. Read from its end, which needs no search.
bool read_rsyslog_repeat(std::string_view rest, parsed_line& result) {
  if (!take_message(rest, result.number))
    return false;
  while (!rest.empty() && rest.back() == ' ')
    rest.remove_suffix(1);
  if (!take_suffix(rest, " times: ["))
    return false;
  uint64_t count = 0;
  if (!take_repeat_count(rest, count) || !take_suffix(rest, "message repeated ") ||
      !read_header(rest, result)) {
    return false;
  }
  set_repeat(result, count);
  result.header = rest;
  return true;
}

// Whether two names are of one host: the same, or one the other's first
// part, as a daemon writes a name short or in full (vm, vm.example.org).
bool same_host(std::string_view a, std::string_view b) {
  if (a.size() > b.size())
    std::swap(a, b);
  return b.substr(0, a.size()) == a && (b.size() == a.size() || b[a.size()] == '.');
}

// syslog-ng: "Last message 'test message K' repeated N times, suppressed by
// syslog-ng on HOST" as the whole message, after a valid header or none.
// Read from its end, as the rsyslog form is: the host is the last word, and
// everything before "Last message '" is the header, which a search from the
// front could take from the middle of some other text.
bool read_syslog_ng_repeat(std::string_view rest, parsed_line& result) {
  const size_t space = rest.rfind(' ');
  if (space == std::string_view::npos || space + 1 == rest.size())
    return false;
  const std::string_view named_host = rest.substr(space + 1);
  const std::string_view line = rest;
  rest.remove_suffix(rest.size() - space - 1);
  if (!take_suffix(rest, " times, suppressed by syslog-ng on "))
    return false;
  uint64_t count = 0;
  int32_t number = 0;
  if (!take_repeat_count(rest, count) || !take_suffix(rest, "' repeated ") ||
      !take_message(rest, number) || !take_suffix(rest, "Last message '") ||
      !read_header(rest, result)) {
    return false;
  }
  // It folds a line of the host it names: a line of another host's is none
  // of that host's repeats.
  const std::string_view host = line_host(line);
  if (!host.empty() && !same_host(host, named_host))
    return false;
  set_repeat(result, count);
  result.number = number;
  result.header = rest;
  // syslog-ng names the ident of the message it suppressed, or its own.
  result.any_ident = !line_has_no_ident(result) && line_ident_matches(result, "syslog-ng");
  return true;
}

// A count that opens text, decimal digits up to a space or the end: taken
// off text. Past UINT64_MAX it reads as UINT64_MAX, as every count does: a
// notice of more drops than a count holds still gives the most it can.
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

// text opens with lead: then taken off it.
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

// An rsyslog rate limiter's name as its notices begin with it:
// "imuxsock[pid: P, name: EXE]" names a process, any other ("imjournal",
// "imudp(*/514/IPv4)") an input of the daemon.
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

// rsyslog's rate limiter, as the whole message: "NAME: N messages lost due
// to rate-limiting" and "NAME from <HOST:IDENT>: begin to drop messages due
// to rate-limiting", either with what is_limiter_tail allows after it.
// NAME is one word ("imjournal", "imudp(*/514/IPv4)") but for imuxsock's,
// which holds spaces ("imuxsock[pid: 5935, name: /usr/bin/x]").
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
  // "from <HOST:IDENT>" before the colon: the ident it began with.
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

// rsyslog's imuxsock in its older wording, as the whole message: "imuxsock
// lost N messages from pid P due to rate-limiting", "imuxsock begins to
// drop messages from pid P due to rate-limiting" (the pid left out, in
// some versions).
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

// journald, as the whole message: "Suppressed N messages from UNIT", UNIT a
// name or, from older versions, a cgroup path.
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

// journald, as the whole message: "Forwarding to syslog missed N
// messages.", the messages it stored but could not hand to the syslog
// daemon's socket (it names nobody: they may be anyone's).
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

// Who writes the notices that read_drop_notice reads.
enum class notice_writer { none, journald, rsyslog };

// A daemon's notice as the whole of a message: what it says, and which
// daemon writes such a notice; none for any other message.
notice_writer read_drop_notice(std::string_view message, parsed_line& result) {
  parsed_line notice;
  notice_writer writer = notice_writer::none;
  if (read_journald_notice(message, notice)) {
    writer = notice_writer::journald;
    notice.place = notice_place::journald_rate_limit;
  } else if (read_forwarding_notice(message, notice)) {
    writer = notice_writer::journald;
  } else if (read_limiter_notice(message, notice) || read_old_imuxsock_notice(message, notice))
    writer = notice_writer::rsyslog;
  if (writer == notice_writer::none)
    return writer;
  result.kind = notice.kind;
  result.dropped = notice.dropped;
  result.subject = notice.subject;
  result.subject_name = notice.subject_name;
  result.dropped_ident = notice.dropped_ident;
  result.place = notice.place;
  result.begins = notice.begins;
  return writer;
}

// Whether ident (its pid apart) is one that writer writes its own lines
// under: journald's "systemd-journald" (older ones "systemd-journal" and
// "journal"), rsyslog's "rsyslogd" and, with its message number,
// "rsyslogd-2177".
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

// An ident as a classic header or a field gives it, less a "[pid]" that
// ends it.
std::string_view ident_less_pid(std::string_view ident) {
  if (ident.empty() || ident.back() != ']')
    return ident;
  const size_t open = ident.rfind('[');
  if (open == std::string_view::npos)
    return ident;
  for (size_t i = open + 1; i + 1 < ident.size(); ++i) {
    if (!is_digit(ident[i]))
      return ident;
  }
  return ident.substr(0, open);
}

// A BSD daemon's "last message repeated N times", or "--- last message
// repeated N times ---", as the whole message: N more copies of the line
// before it in the same log.
bool read_bsd_repeat(std::string_view rest, parsed_line& result) {
  const bool dashed = take_suffix(rest, " ---");
  if (!take_suffix(rest, " times"))
    return false;
  uint64_t count = 0;
  if (!take_repeat_count(rest, count) || !take_suffix(rest, "last message repeated "))
    return false;
  if (dashed && !take_suffix(rest, "--- "))
    return false;
  // The daemon's own line: a header of time and host, no ident.
  if (!rest.empty() && (rest.back() != ' ' || rest.find(": ") != std::string_view::npos))
    return false;
  result.kind = line_kind::repeat_previous;
  result.copies = count;
  result.header = rest;
  return true;
}

// The next field of an RFC 5424 header at h[i], up to a space: taken, and
// i past the space. "-" is a nil value, taken as empty.
bool take_field(std::string_view h, size_t& i, std::string_view& field) {
  const size_t space = h.find(' ', i);
  if (space == std::string_view::npos || space == i)
    return false;
  field = h.substr(i, space - i);
  if (field == "-")
    field = {};
  i = space + 1;
  return true;
}

// Structured data at h[i]: "-" or one or more "[...]", a ']' inside a
// quoted value escaped as "\]". i past it.
bool skip_structured_data(std::string_view h, size_t& i) {
  if (i < h.size() && h[i] == '-') {
    ++i;
    return true;
  }
  if (i >= h.size() || h[i] != '[')
    return false;
  while (i < h.size() && h[i] == '[') {
    bool quoted = false;
    for (++i; i < h.size(); ++i) {
      if (h[i] == '\\' && quoted) {
        ++i;
      } else if (h[i] == '"') {
        quoted = !quoted;
      } else if (h[i] == ']' && !quoted) {
        break;
      }
    }
    if (i >= h.size())
      return false;
    ++i;  // the ']'
  }
  return true;
}

// An RFC 5424 header as the whole of the text before a message: "<PRI>1
// TIME HOST APP PROCID MSGID SD " (rsyslog's %msg% may add a space of its
// own, and a BOM may open the message), after an octet count "LEN " as
// syslog() over TCP frames it, or none.
// An RFC 5424 line's header at the start of h: "<PRI>1 TIME HOST APP
// PROCID MSGID SD", after an octet count "LEN " as syslog() over TCP frames
// it, or none; its fields read into result and message_at set where the
// message starts, past the spaces after the header (rsyslog's %msg% may add
// one of its own) and a BOM. False for any other text.
bool read_rfc5424_fields(std::string_view whole, parsed_line& result, size_t& message_at) {
  const std::string_view h = without_octet_count(whole);
  size_t i = 0;
  if (i >= h.size() || h[i] != '<')
    return false;
  const size_t pri = ++i;
  while (i < h.size() && is_digit(h[i]))
    ++i;
  if (i == pri || i - pri > 3 || h.substr(i, 3) != ">1 ")
    return false;
  i += 3;
  std::string_view time;
  std::string_view msgid;
  if (!take_field(h, i, time) || !take_field(h, i, result.host) ||
      !take_field(h, i, result.ident) || !take_field(h, i, result.pid) ||
      !take_field(h, i, msgid) || !skip_structured_data(h, i)) {
    return false;
  }
  if (i >= h.size() || h[i] != ' ')
    return false;
  while (i < h.size() && h[i] == ' ')
    ++i;
  if (h.substr(i, 3) == "\xEF\xBB\xBF")
    i += 3;
  message_at = static_cast<size_t>(h.data() - whole.data()) + i;
  result.form = header_form::fields;
  return true;
}

// An RFC 5424 header as the whole of the text before a message.
bool read_rfc5424_header(std::string_view h, parsed_line& result) {
  size_t message_at = 0;
  return read_rfc5424_fields(h, result, message_at) && message_at == h.size();
}

}  // namespace

bool opens_as_rfc5424(std::string_view line) {
  line = without_octet_count(line);
  size_t i = 1;
  if (line.empty() || line[0] != '<')
    return false;
  while (i < line.size() && i <= 4 && is_digit(line[i]))
    ++i;
  return i > 1 && line.substr(i, 3) == ">1 ";
}

namespace {

// Whether line holds "message" anywhere, as every line the checker counts
// does (a message, a repeat line, a notice: "messages lost", "Suppressed
// N messages"): found from its 'g's, which memchr finds many bytes at a
// time, and which other programs' lines hold few of.
bool mentions_message(std::string_view line) {
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  for (const char* p = begin + std::min<size_t>(line.size(), 5); p < end;) {
    p = static_cast<const char*>(std::memchr(p, 'g', static_cast<size_t>(end - p)));
    if (p == nullptr || p + 1 >= end)
      return false;
    if (p[1] == 'e' && std::memcmp(p - 5, "messa", 5) == 0)
      return true;
    ++p;
  }
  return false;
}

// Whether a line opens as an RFC 5424 one can: "<", after an octet count
// or none.
bool may_be_rfc5424(std::string_view line) {
  line = without_octet_count(line);
  return !line.empty() && line[0] == '<';
}

// Whether the text before a message is a header of a form the checker
// reads; fields set for RFC 5424.
bool read_header(std::string_view header, parsed_line& result) {
  if (header_is_valid(header))
    return true;
  return read_rfc5424_header(header, result);
}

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

// The JSON string at line[i] (its opening quote): its text, and i past
// its closing quote; escaped says whether a backslash is in it. A backslash
// escapes the byte after it, whatever that is. The next quote or backslash
// is found many bytes at a time: an entry's strings are most of its bytes.
bool take_json_string(std::string_view line, size_t& i, std::string_view& text, bool& escaped) {
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* const start = begin + i + 1;
  escaped = false;
  for (const char* p = start;;) {
    p = find_quote_or_backslash(p, end);
    if (p == end)
      return false;
    if (*p == '"') {
      text = std::string_view(start, static_cast<size_t>(p - start));
      i = static_cast<size_t>(p - begin) + 1;
      return true;
    }
    // A backslash, and the byte it escapes: the string goes on after both.
    escaped = true;
    if (end - p < 2)
      return false;
    p += 2;
  }
}

// A JSON value other than a string at line[i]: i past it.
bool skip_json_value(std::string_view line, size_t& i) {
  int depth = 0;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      std::string_view text;
      bool escaped = false;
      if (!take_json_string(line, i, text, escaped))
        return false;
      --i;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (depth == 0)
        return true;
      --depth;
    } else if (c == ',' && depth == 0) {
      return true;
    }
  }
  return false;
}

// A field of a journal entry, its value a string without escapes: kept
// when it is one the checker reads. The names those fields have are of
// sizes all different, so that the size alone tells which one a key may be.
void read_journal_field(std::string_view key, std::string_view value, journal_entry& entry,
                        parsed_line& result) {
  switch (key.size()) {
    case 7:
      if (key == "MESSAGE") {
        entry.message = value;
        entry.message_read = true;
      }
      return;
    case 17:
      if (key == "SYSLOG_IDENTIFIER")
        result.ident = value;
      return;
    case 4:
      if (key == "_PID")
        result.pid = value;
      return;
    case 9:
      if (key == "_HOSTNAME")
        result.host = value;
      return;
    case 13:
      if (key == "_SYSTEMD_UNIT")
        result.unit = value;
      return;
    case 20:
      if (key == "__REALTIME_TIMESTAMP")
        result.realtime = value;
      return;
    case 10:
      if (key == "_TRANSPORT") {
        entry.transport = value;
        entry.transport_read = true;
      }
      return;
    default:
      return;
  }
}

// Whether a journal entry came as rsyslog's own lines come to the
// journal: through the syslog socket or the journal's own ("syslog",
// "journal"), never as a unit's output, the kernel's or journald's; an
// entry without a _TRANSPORT may be anyone's.
bool comes_as_rsyslog(const journal_entry& entry) {
  return !entry.transport_read || entry.transport == "syslog" || entry.transport == "journal";
}

// Whether a journal entry is one that writer wrote: journald's own when
// the journal says it wrote it (the entry's _TRANSPORT "driver", which no
// other program sets) or, in an entry without one, when its ident is
// journald's; rsyslog's when its ident (the entry's SYSLOG_IDENTIFIER) is
// and it came as rsyslog's lines come.
bool is_writer_entry(notice_writer writer, const journal_entry& entry, std::string_view ident) {
  if (writer == notice_writer::journald && entry.transport_read)
    return entry.transport == "driver";
  if (writer == notice_writer::rsyslog && !comes_as_rsyslog(entry))
    return false;
  return is_writer_ident(writer, ident);
}

// The quotes among a line's last bytes, fewer than 64 of them, copied so
// that the block read ends in the line's own (the zeros after them are no
// quotes). Apart from the loop over the full blocks: once a line, and its
// copy would cost the loop's every block a stack guard.
[[gnu::noinline]] uint64_t quotes_of_tail(const char* p, size_t size, bool& backslash) {
  char tail[64] = {};
  std::memcpy(tail, p, size);
  return quotes_of_64(tail, backslash);
}

// The quotes of a line, 64 bytes at a time: the bits of the next block
// that holds any, and where that block starts; false at the line's end, or
// at a block that holds a backslash, where a quote may be escaped.
inline bool next_quote_block(std::string_view line, size_t& loaded, size_t& base, uint64_t& bits) {
  do {
    if (loaded >= line.size())
      return false;
    bool backslash = false;
    const size_t left = line.size() - loaded;
    bits = left >= 64 ? quotes_of_64(line.data() + loaded, backslash)
                      : quotes_of_tail(line.data() + loaded, left, backslash);
    if (backslash)
      return false;
    base = loaded;
    loaded += 64;
  } while (bits == 0);
  return true;
}

// The shortcut for an entry as journalctl -o json writes nearly all of
// them: every value a string, no backslash up to its end, no space between
// the fields, '{"KEY":"VALUE","KEY":"VALUE"...}'. Without a backslash every
// quote opens or closes a string, so the quotes alone tell where each key
// and value is, and the bytes between them ('{', ':', ',' and the last
// '}') are checked one by one: where this is true, the walk below meets
// the same fields in the same order, each unescaped, and stops at the same
// '}'. False on any other entry, whose fields may then be half read.
// Flattened: the calls it would make for each field and block cost about
// a tenth of its instructions.
[[gnu::flatten]] bool read_plain_journal_entry(std::string_view line, journal_entry& entry,
                                               parsed_line& result) {
  const char* const text = line.data();
  const size_t size = line.size();
  size_t loaded = 0;
  size_t base = 0;
  uint64_t bits = 0;
  // The next quote's offset; false where next_quote_block finds none.
  const auto next = [&](size_t& at) {
    if (bits == 0 && !next_quote_block(line, loaded, base, bits))
      return false;
    at = base + static_cast<size_t>(std::countr_zero(bits));
    bits &= bits - 1;
    return true;
  };
  size_t open = 0;
  if (!next(open) || open != 1)
    return false;
  for (;;) {
    size_t key_end = 0;
    size_t value_open = 0;
    size_t value_end = 0;
    if (!next(key_end) || !next(value_open) || value_open != key_end + 2 ||
        text[key_end + 1] != ':' || !next(value_end) || value_end + 1 >= size) {
      return false;
    }
    read_journal_field(std::string_view(text + open + 1, key_end - open - 1),
                       std::string_view(text + value_open + 1, value_end - value_open - 1), entry,
                       result);
    const char after = text[value_end + 1];
    if (after == '}')
      return true;
    if (after != ',' || !next(open) || open != value_end + 2)
      return false;
  }
}

// An entry's fields: by the shortcut where the entry is plain, else by the
// walk over each of them, which takes any number of spaces around them and
// values of any kind. The entry and result come fresh (as
// parse_journal_line and read_stats_line make them): where the shortcut
// gives up, what it read is dropped and the walk starts over.
bool read_journal_entry(std::string_view line, journal_entry& entry, parsed_line& result,
                        journal_reading reading) {
  if (reading == journal_reading::shortcut) {
    if (read_plain_journal_entry(line, entry, result))
      return true;
    entry = journal_entry{};
    result = parsed_line{};
  }
  size_t i = 1;  // past the '{'
  for (bool first = true;; first = false) {
    while (i < line.size() && line[i] == ' ')
      ++i;
    if (first && i < line.size() && line[i] == '}')
      return true;
    std::string_view key;
    bool escaped = false;
    if (i >= line.size() || line[i] != '"' || !take_json_string(line, i, key, escaped))
      return false;
    while (i < line.size() && line[i] == ' ')
      ++i;
    if (i >= line.size() || line[i] != ':')
      return false;
    ++i;
    while (i < line.size() && line[i] == ' ')
      ++i;
    if (i < line.size() && line[i] == '"') {
      std::string_view value;
      if (!take_json_string(line, i, value, escaped))
        return false;
      if (!escaped)
        read_journal_field(key, value, entry, result);
    } else if (!skip_json_value(line, i)) {
      return false;
    }
    while (i < line.size() && line[i] == ' ')
      ++i;
    if (i < line.size() && line[i] == ',') {
      ++i;
      continue;
    }
    return i < line.size() && line[i] == '}';
  }
}

// A journal entry: its message read as a line of the tool's or a notice.
parsed_line parse_journal_line(std::string_view line, journal_reading reading) {
  parsed_line result;
  journal_entry entry;
  if (!read_journal_entry(line, entry, result, reading) || !entry.message_read)
    return parsed_line{};
  result.form = header_form::fields;
  std::string_view text = entry.message;
  int32_t number = 0;
  if (take_message(text, number) && text.empty()) {
    result.kind = line_kind::message;
    result.number = number;
    result.copies = 1;
    return result;
  }
  parsed_line notice;
  const notice_writer writer = read_drop_notice(entry.message, notice);
  if (is_writer_entry(writer, entry, result.ident)) {
    notice.realtime = result.realtime;
    notice.host = result.host;
    return notice;
  }
  // impstats' entries, seldom as they come, read as its lines are.
  parsed_line other;
  if (writer == notice_writer::none && result.ident == stats_ident &&
      read_stats_line(line, other, reading))
    return other;
  other = parsed_line{};
  other.realtime = result.realtime;
  return other;
}

// Whether ident (a header less its ": ") ends in tag, after a space, a '>'
// or nothing.
bool ends_in_ident(std::string_view ident, std::string_view tag) {
  if (ident.size() < tag.size())
    return false;
  // Byte by byte: idents are short, and a library call per line costs more.
  const char* end = ident.data() + ident.size() - tag.size();
  for (size_t i = 0; i < tag.size(); ++i) {
    if (end[i] != tag[i])
      return false;
  }
  if (ident.size() == tag.size())
    return true;
  const char before = ident[ident.size() - tag.size() - 1];
  return before == ' ' || before == '>';
}

}  // namespace

// A line whose message is a daemon's drop notice, written by that daemon:
// what it says, its host and whom it names. A classic line names its
// writer with the ident before its first ": ", an RFC 5424 line with its
// APP-NAME; a line that is the notice alone (journalctl -o cat) names no
// writer, and is taken as the daemon's, as such a form's messages are
// taken as the run's.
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
  const notice_writer writer = read_drop_notice(message, result);
  if (writer == notice_writer::none)
    return false;
  if (named && !is_writer_ident(writer, ident_less_pid(ident)))
    return false;
  result.host = named && fields.form == header_form::fields ? fields.host : line_host(line);
  return true;
}

namespace {

// The message of an impstats line, "NAME: origin=ORIGIN key=value ...".
// Its discards -- ratelimit.discarded of an input, discarded.full and
// discarded.nf of a queue -- are running totals since the daemon started;
// a queue's are anyone's (they name nobody), an input's that input's.
bool read_stats_message(std::string_view message, parsed_line& result) {
  const size_t origin_at = message.find(": origin=");
  if (origin_at == std::string_view::npos)
    return false;
  const std::string_view name = message.substr(0, origin_at);
  std::string_view rest = message.substr(origin_at + 2);
  std::string_view origin;
  bool counted = false;
  uint64_t dropped = 0;
  while (!rest.empty()) {
    const size_t space = rest.find(' ');
    const std::string_view field = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    const size_t equals = field.find('=');
    if (equals == std::string_view::npos)
      continue;
    const std::string_view key = field.substr(0, equals);
    std::string_view value = field.substr(equals + 1);
    if (key == "origin") {
      origin = value;
    } else if (key == "ratelimit.discarded" || key == "discarded.full" || key == "discarded.nf") {
      uint64_t n = 0;
      if (!take_notice_count(value, n) || !value.empty())
        return false;
      dropped = dropped > UINT64_MAX - n ? UINT64_MAX : dropped + n;
      counted = true;
    }
  }
  if (!counted)
    return false;
  result.kind = line_kind::drop_notice;
  result.dropped = dropped;
  result.cumulative = true;
  result.counter = name;
  result.subject = origin == "core.queue" ? notice_subject::none : notice_subject::source;
  result.subject_name = result.subject == notice_subject::none ? std::string_view{} : name;
  return true;
}

}  // namespace

// rsyslog's impstats, in its legacy form, as a line the daemon wrote under
// impstats' own ident, read as a notice is: the ident before a classic
// line's first ": ", RFC 5424's APP-NAME, or a journal entry's
// SYSLOG_IDENTIFIER come as rsyslog's lines come; the host the line's
// header (or the entry's _HOSTNAME) gives. A statistics line inside
// another program's message is that program's text.
bool read_stats_line(std::string_view line, parsed_line& result, journal_reading reading) {
  parsed_line fields;
  std::string_view message;
  if (!line.empty() && line.front() == '{') {
    journal_entry entry;
    if (!read_journal_entry(line, entry, fields, reading) || !entry.message_read ||
        !comes_as_rsyslog(entry) || fields.ident != stats_ident) {
      return false;
    }
    message = entry.message;
  } else if (opens_as_rfc5424(line)) {
    size_t message_at = 0;
    if (!read_rfc5424_fields(line, fields, message_at) || fields.ident != stats_ident)
      return false;
    message = line.substr(message_at);
  } else {
    const size_t colon = line.find(": ");
    if (colon == std::string_view::npos)
      return false;
    size_t start = colon;
    while (start > 0 && line[start - 1] != ' ' && line[start - 1] != '>')
      --start;
    if (ident_less_pid(line.substr(start, colon - start)) != stats_ident)
      return false;
    message = line.substr(colon + 2);
    fields.host = line_host(line);
  }
  if (!read_stats_message(message, result))
    return false;
  result.host = fields.host;
  result.realtime = fields.realtime;
  return true;
}

const char* line_kind_name(line_kind kind) {
  switch (kind) {
    case line_kind::other:
      return "other";
    case line_kind::message:
      return "message";
    case line_kind::repeat:
      return "repeat";
    case line_kind::drop_notice:
      return "drop_notice";
    case line_kind::bad_repeat:
      return "bad_repeat";
    case line_kind::repeat_previous:
      break;
  }
  return "repeat_previous";
}

bool parse_message_line(std::string_view line, int32_t& number, std::string_view& header) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
    line.remove_suffix(1);
  if (!take_message(line, number) || !header_is_valid(line))
    return false;
  header = line;
  return true;
}

namespace {

parsed_line parse_line(std::string_view line, journal_reading reading) {
  parsed_line result;
  if (parse_message_line(line, result.number, result.header)) {
    result.kind = line_kind::message;
    result.copies = 1;
    return result;
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
    line.remove_suffix(1);
  // Most lines that come here are other programs': told apart at once.
  if (!mentions_message(line)) {
    if (line.find("pstats") != std::string_view::npos && !read_stats_line(line, result, reading))
      result = parsed_line{};
    return result;
  }
  if (!line.empty() && line.front() == '{')
    return parse_journal_line(line, reading);
  // Only a line that opens as RFC 5424 can have its fields, half read by a
  // try that fails: the others need no fresh result between the tries.
  const bool fields = may_be_rfc5424(line);
  if (fields) {
    std::string_view rest = line;
    if (take_message(rest, result.number) && read_rfc5424_header(rest, result)) {
      result.kind = line_kind::message;
      result.copies = 1;
      result.header = rest;
      return result;
    }
    result = parsed_line{};
  }
  if (!line.empty() && line.back() == ']' &&
      read_rsyslog_repeat(line.substr(0, line.size() - 1), result)) {
    return result;
  }
  if (fields)
    result = parsed_line{};
  if (read_syslog_ng_repeat(line, result))
    return result;
  if (fields)
    result = parsed_line{};
  if (read_bsd_repeat(line, result))
    return result;
  if (fields)
    result = parsed_line{};
  if (!read_notice_line(line, result))
    result = parsed_line{};
  return result;
}

}  // namespace

parsed_line parse_log_line(std::string_view line) {
  return parse_line(line, journal_reading::shortcut);
}

parsed_line parse_log_line_walking(std::string_view line) {
  return parse_line(line, journal_reading::walk);
}

std::string_view without_octet_count(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && i < 10 && is_digit(line[i]))
    ++i;
  if (i > 0 && i + 1 < line.size() && line[i] == ' ' && line[i + 1] == '<')
    return line.substr(i + 1);
  return line;
}

bool line_has_no_ident(const parsed_line& line) {
  return line.form == header_form::classic && line.header.empty();
}

bool line_ident_matches(const parsed_line& line, std::string_view tag) {
  if (line.form == header_form::classic)
    return ident_matches(line.header, tag);
  if (line.ident == tag)
    return true;
  // "x[1]: " read by a daemon as ident "x", pid "1".
  return !line.pid.empty() && tag.size() == line.ident.size() + line.pid.size() + 2 &&
         tag.substr(0, line.ident.size()) == line.ident && tag[line.ident.size()] == '[' &&
         tag.substr(line.ident.size() + 1, line.pid.size()) == line.pid && tag.back() == ']';
}

namespace {

// The time that opens a line's header (the line less its octet count):
// where it starts, and where it ends (npos when the line has none that
// line_host and line_time_text read).
size_t header_time_end(std::string_view line, size_t& start) {
  size_t i = 0;
  if (!line.empty() && line[0] == '<') {
    const size_t close = line.find('>');
    if (close == std::string_view::npos || close > 4)
      return std::string_view::npos;
    i = close + 1;
  }
  start = i;
  const std::string_view rest = line.substr(i);
  if (rest.size() > 2 && rest[0] == '1' && rest[1] == ' ') {
    start = i + 2;
    return line.find(' ', i + 2);  // RFC 5424: the version, then the time
  }
  if (rest.size() > 16 && rest[3] == ' ' && rest[6] == ' ' && rest[9] == ':' && rest[15] == ' ')
    return i + 15;  // "Mmm dd hh:mm:ss"
  if (rest.size() > 20 && is_digit(rest[0]) && rest[4] == '-' && rest[10] == 'T')
    return line.find(' ', i);  // RFC 3339
  return std::string_view::npos;
}

}  // namespace

std::string_view line_host(std::string_view line) {
  line = without_octet_count(line);
  size_t time_start = 0;
  const size_t time_end = header_time_end(line, time_start);
  if (time_end == std::string_view::npos)
    return {};
  const size_t start = time_end + 1;
  const size_t end = line.find(' ', start);
  if (end == std::string_view::npos || end == start)
    return {};
  const std::string_view host = line.substr(start, end - start);
  // The word after the time is the ident where the form has no host.
  if (host.back() == ':' || host == "-")
    return {};
  return host;
}

std::string_view line_ident(const parsed_line& line) {
  if (line.form == header_form::fields)
    return line.ident;
  std::string_view ident = line.header;
  if (ident.size() < 2)
    return {};
  ident.remove_suffix(2);  // ": "
  const std::string_view pid = header_pid(line.header);
  if (!pid.empty())
    ident.remove_suffix(pid.size() + 2);
  // Byte by byte from the end: find_last_of calls memchr for each byte.
  size_t start = ident.size();
  while (start > 0 && ident[start - 1] != ' ' && ident[start - 1] != '>')
    --start;
  return ident.substr(start);
}

std::string_view line_time_text(std::string_view line) {
  line = without_octet_count(line);
  size_t start = 0;
  const size_t end = header_time_end(line, start);
  if (end == std::string_view::npos || end == start)
    return {};
  const std::string_view time = line.substr(start, end - start);
  return time == "-" ? std::string_view{} : time;
}

std::string_view header_pid(std::string_view header) {
  if (header.size() < 4 || header.substr(header.size() - 3) != "]: ")
    return {};
  const size_t close = header.size() - 3;
  size_t open = close;
  while (open > 0 && is_digit(header[open - 1]))
    --open;
  if (open == close || open < 2 || header[open - 1] != '[')
    return {};
  return header.substr(open, close - open);
}

bool notice_ident_matches(std::string_view ident, std::string_view tag) {
  if (ident == tag)
    return true;
  if (ident.size() < tag.size() + 3 || ident.substr(0, tag.size()) != tag ||
      ident[tag.size()] != '[' || ident.back() != ']') {
    return false;
  }
  for (size_t i = tag.size() + 1; i + 1 < ident.size(); ++i) {
    if (!is_digit(ident[i]))
      return false;
  }
  return true;
}

bool ident_matches(std::string_view header, std::string_view tag) {
  if (header.empty())
    return true;
  if (header.size() < 2)
    return false;
  header.remove_suffix(2);  // ": "
  // The ident as given first: an ident may itself end in "[...]", and then
  // only the whole of it tells "x[1]" from "x" with pid 1.
  if (ends_in_ident(header, tag))
    return true;
  if (header.empty() || header.back() != ']')
    return false;
  const size_t open = header.rfind('[');
  if (open == std::string_view::npos)
    return false;
  for (size_t i = open + 1; i + 1 < header.size(); ++i) {
    if (!is_digit(header[i]))
      return false;
  }
  return ends_in_ident(header.substr(0, open), tag);
}
