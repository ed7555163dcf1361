// journalctl -o json's entries: the fields the checker reads, by a
// shortcut over the quotes of a plain entry or by a walk over each field.

#include <bit>
#include <cstddef>
#include <cstdint>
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

// The sizes of the keys read_journal_field reads, a bit each: most of an
// entry's fields are told apart from them by their key's size alone. A key
// read there and not here would be read by the walk alone, which the
// tests that hold the two alike would show.
constexpr uint32_t read_key_sizes =
    (1u << 4) | (1u << 7) | (1u << 9) | (1u << 10) | (1u << 13) | (1u << 17) | (1u << 20);

// The two bytes at p, as one number, and two bytes as pair_at reads them:
// a separator and the quote after it are tested at once.
inline uint16_t pair_at(const char* p) {
  uint16_t pair = 0;
  std::memcpy(&pair, p, 2);
  return pair;
}
inline uint16_t pair_of(char first, char second) {
  const char bytes[2] = {first, second};
  return pair_at(bytes);
}

// The quotes and backslashes among the 64 bytes at p, a bit each (bit i
// for p[i]). Reads only those 64 bytes.
[[gnu::always_inline]] inline uint64_t marks_of_64(const char* p) {
  uint64_t bits = 0;
  for (int i = 0; i < 4; ++i)
    bits |= uint64_t{quotes_or_backslashes_of_16(p + 16 * i)} << (16 * i);
  return bits;
}

// The marks of a line of fewer than 64 bytes, copied so that no byte past
// it is read (the zeros after its copy are no marks). Apart from
// next_mark: the copy would cost every block a stack guard.
[[gnu::noinline]] uint64_t marks_of_short(const char* p, size_t size) {
  char block[64] = {};
  std::memcpy(block, p, size);
  return marks_of_64(block);
}

// A line's quotes and backslashes, the marks, taken one after the other
// from a block of 64 bytes' bits: the line's last block is the 64 bytes
// that end it, less its bits before the bytes not yet read, so that no
// byte past the line is read (a line of fewer is read from a copy).
struct mark_reader {
  const char* text = nullptr;
  size_t size = 0;
  size_t loaded = 0;  // where the next block starts
  size_t base = 0;    // where the block of bits starts
  uint64_t bits = 0;  // the marks of that block not yet taken
};

// The next mark's offset; false past the line's last.
[[gnu::always_inline]] inline bool next_mark(mark_reader& m, size_t& at) {
  while (m.bits == 0) {
    if (m.loaded >= m.size)
      return false;
    const size_t left = m.size - m.loaded;
    m.bits = left >= 64     ? marks_of_64(m.text + m.loaded)
             : m.size >= 64 ? marks_of_64(m.text + m.size - 64) >> (64 - left)
                            : marks_of_short(m.text, m.size);
    m.base = m.loaded;
    m.loaded += 64;
  }
  at = m.base + static_cast<size_t>(std::countr_zero(m.bits));
  m.bits &= m.bits - 1;
  return true;
}

// The shortcut for an entry as journalctl -o json writes nearly all of
// them: every value a string, no backslash in any key or value, no space
// between the fields, '{"KEY":"VALUE","KEY":"VALUE"...}'. It is the walk
// below for such an entry, step for step: from each key's opening quote
// the next quote or backslash must be the key's closing quote, followed
// by ':' and the value's opening quote; the next one after that the
// value's closing quote, followed by '}' or by ',' and the next key's
// opening quote. A value is skipped whole up to its closing quote, so
// that a '"KEY":"' inside it is never taken for a key; at a backslash, a
// value of another kind (an array, null, an object) or a space the
// shortcut gives up, and the walk reads the entry from its start. Where
// it says true, the walk meets the same fields in the same order, each
// unescaped, and stops at the same '}'. False on any other entry, whose
// fields may then be half read. It reads on to the end even once it has
// every field the checker needs, as the walk does: an entry cut short
// after them is no entry to the walk. The marks come 64 bytes at a time,
// so that a field costs the few tests of its own bytes and a string's end
// is found with no branch of its own: a search of 16 bytes at a time took
// fewer instructions but a fifth more time, a branch mispredicted at
// nearly every string's end.
[[gnu::flatten]] bool read_plain_journal_entry(std::string_view line, journal_entry& entry,
                                               parsed_line& result) {
  const char* const text = line.data();
  const size_t size = line.size();
  if (size < 2 || text[1] != '"')
    return false;
  mark_reader m{text, size};
  size_t open = 0;
  if (!next_mark(m, open) || open != 1)
    return false;
  for (;;) {
    size_t key_end = 0;
    size_t value_open = 0;
    size_t value_end = 0;
    // The value's opening quote, just after the ':', is the next mark.
    if (!next_mark(m, key_end) || text[key_end] != '"' || size - key_end < 3 ||
        pair_at(text + key_end + 1) != pair_of(':', '"') || !next_mark(m, value_open) ||
        !next_mark(m, value_end) || text[value_end] != '"' || size - value_end < 2) {
      return false;
    }
    const size_t key_size = key_end - open - 1;
    if (key_size < 32 && ((read_key_sizes >> key_size) & 1) != 0) {
      read_journal_field(std::string_view(text + open + 1, key_size),
                         std::string_view(text + value_open + 1, value_end - value_open - 1), entry,
                         result);
    }
    if (text[value_end + 1] == '}')
      return true;
    // The next key's opening quote, just after the ',', is the next mark.
    if (size - value_end < 3 || pair_at(text + value_end + 1) != pair_of(',', '"') ||
        !next_mark(m, open)) {
      return false;
    }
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
