// The idents other than the run's that test messages came under, for the
// hint a summary gives when the run received little or nothing: a wrong -t
// is then most often the cause, and the log says which ident to try.
//
// Memory is bounded whatever the log holds: a fixed number of slots, each
// an ident of up to most_ident_bytes bytes and its count. Once every slot
// is taken, a new ident takes the slot of the least count, inheriting that
// count as its own lower bound's error (the "space-saving" way of keeping
// the commonest of a stream), so that an ident that is common anywhere in
// the log stays in the table, and an ident whose count is not known
// exactly says so. Nothing here is ever counted for the run: it is a hint.
#ifndef SYSLOG_BURST_CHECK_COUNT_IDENT_TABLE_H_
#define SYSLOG_BURST_CHECK_COUNT_IDENT_TABLE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The idents a table keeps at once.
constexpr size_t ident_slots = 32;
// The longest ident a table keeps; a longer one, or one with a NUL, is
// counted among the rest.
constexpr size_t most_ident_bytes = 64;

struct ident_count {
  std::string ident;
  // Messages counted under it while it held its slot, plus what the slot's
  // ident before it had: the true count is at most this, at least this
  // less inherited.
  uint64_t count = 0;
  uint64_t inherited = 0;
};

struct ident_table {
  std::vector<ident_count> slots;
  // Every message counted, kept in the table or not.
  uint64_t messages = 0;
  // The slot counted last, tried first.
  size_t last = 0;
};

// Counts copies messages under ident.
void count_ident(ident_table& table, std::string_view ident, uint64_t copies);

// The table's idents, most messages first (by their least count, then
// by name), at most n of them.
std::vector<ident_count> commonest_idents(const ident_table& table, size_t n);

// Edits (a byte put in, taken out or changed) from a to b.
size_t edit_distance(std::string_view a, std::string_view b);

// Of the table's idents, the one closest to tag (fewest edits, then most
// messages), or empty for an empty table.
std::string closest_ident(const ident_table& table, std::string_view tag);

#endif  // SYSLOG_BURST_CHECK_COUNT_IDENT_TABLE_H_
