// Counts the idents, other than the run's, that test messages came under.
// The summary uses them for its hint when the run received little or
// nothing: a wrong -t is then the most common cause, and the log shows
// which ident to try.
//
// Memory is bounded whatever the log holds. The table has a fixed number
// of slots, each holding an ident of up to most_ident_bytes bytes and its
// count. Once every slot is taken, a new ident takes the slot with the
// least count and inherits that count, which becomes the error of its own
// lower bound. This is the "space-saving" way of keeping the commonest
// items of a stream: an ident that is common anywhere in the log stays in
// the table, and an ident whose count is not exact says so. Nothing here
// is counted for the run; it only feeds a hint.
#ifndef SYSLOG_BURST_CHECK_COUNT_IDENT_TABLE_H_
#define SYSLOG_BURST_CHECK_COUNT_IDENT_TABLE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How many idents a table keeps at once.
constexpr size_t ident_slots = 32;
// The longest ident a table keeps. A longer one, or one with a NUL, is
// counted only in the total.
constexpr size_t most_ident_bytes = 64;

struct ident_count {
  std::string ident;
  // Messages counted under it while it held its slot, plus the count it
  // inherited from the slot's previous ident. The true count is at most
  // this and at least this less inherited.
  uint64_t count = 0;
  uint64_t inherited = 0;
};

struct ident_table {
  std::vector<ident_count> slots;
  // Every message counted, kept in the table or not.
  uint64_t messages = 0;
  // The slot counted last, which is tried first.
  size_t last = 0;
};

// Counts copies messages under ident.
void count_ident(ident_table& table, std::string_view ident, uint64_t copies);

// Returns at most n of the table's idents, most messages first (ordered by
// their least count, then by name).
std::vector<ident_count> commonest_idents(const ident_table& table, size_t n);

// Returns the edit distance from a to b, where an edit inserts, deletes or
// changes one byte.
size_t edit_distance(std::string_view a, std::string_view b);

// Returns the table's ident closest to tag (fewest edits, then most
// messages), or "" for an empty table.
std::string closest_ident(const ident_table& table, std::string_view tag);

#endif  // SYSLOG_BURST_CHECK_COUNT_IDENT_TABLE_H_
