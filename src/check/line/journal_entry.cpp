// journalctl -o json's entries: the fields the checker reads, by a
// shortcut over the quotes of a plain entry or by a walk over each field.

#include <bit>
#include <cstddef>
#include <cstring>

#include "check/line/log_line.h"
#include "check/line/log_line_internal.h"
#include "check/line/quote_space_search.h"

namespace {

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

// An impstats message of an entry read whole, under impstats' own ident
// and come as rsyslog's lines come: its counter, and the entry's host and
// time.
bool read_entry_stats(const journal_entry& entry, const parsed_line& fields, parsed_line& result) {
  if (!comes_as_rsyslog(entry) || fields.ident != stats_ident ||
      !read_stats_message(entry.message, result)) {
    return false;
  }
  result.host = fields.host;
  result.realtime = fields.realtime;
  return true;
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

}  // namespace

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

// A journal entry: its message read as a line of the tool's or a notice,
// into result, which comes fresh (parse_log_line's, or a record's).
void parse_journal_line(std::string_view line, journal_reading reading, parsed_line& result) {
  journal_entry entry;
  if (!read_journal_entry(line, entry, result, reading) || !entry.message_read) {
    result = parsed_line{};
    return;
  }
  result.form = header_form::fields;
  std::string_view text = entry.message;
  int32_t number = 0;
  if (take_message(text, number) && text.empty()) {
    result.kind = line_kind::message;
    result.number = number;
    result.copies = 1;
    return;
  }
  parsed_line notice;
  const notice_writer writer = read_drop_notice(entry.message, notice);
  if (is_writer_entry(writer, entry, result.ident)) {
    notice.realtime = result.realtime;
    notice.host = result.host;
    result = notice;
    return;
  }
  // impstats' entries, seldom as they come, read as its lines are, from
  // the fields already read.
  parsed_line other;
  if (writer == notice_writer::none && read_entry_stats(entry, result, other)) {
    result = other;
    return;
  }
  other = parsed_line{};
  other.realtime = result.realtime;
  result = other;
}

// An entry of impstats, which mentions no message: as parse_journal_line
// would read it, or false.
bool read_journal_stats_line(std::string_view line, parsed_line& result, journal_reading reading) {
  journal_entry entry;
  parsed_line fields;
  return read_journal_entry(line, entry, fields, reading) && entry.message_read &&
         read_entry_stats(entry, fields, result);
}
