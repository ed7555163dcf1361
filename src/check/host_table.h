// A table of the senders' hosts, looked up by a line's HOSTNAME field. It
// gives the senders that name the line's host, in the order given, and
// the message number that the first of them to claim the line finds in
// it. A lookup costs a few instructions for a host of up to 15 bytes (the
// fast path of host_finder.h), however many senders there are, and equal
// idents on different hosts are told apart. Senders of any host are not
// in the table; the engine has them try every line. The table's layout is
// private.
#ifndef SYSLOG_BURST_CHECK_HOST_TABLE_H_
#define SYSLOG_BURST_CHECK_HOST_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "check/line/line_matcher.h"

struct host_table;

struct host_table_deleter {
  void operator()(host_table* table) const;
};
using host_table_ptr = std::unique_ptr<host_table, host_table_deleter>;

// The value a reader gives a line that belongs to some sender: the
// sender's index in the top 32 bits and the message's number (as 32 bits)
// in the low ones. A line of no sender gives no_message_number.
inline int64_t sender_line_value(uint32_t sender, int64_t number) {
  return static_cast<int64_t>((uint64_t{sender} << 32) | static_cast<uint32_t>(number));
}

// What host_line_value returns, when asked to, for a line whose host has
// no sender or that names no host. The senders of any host should then
// try the line.
constexpr int64_t no_sender_of_host = no_message_number + 1;

// Returns an empty table with room for senders senders.
host_table_ptr make_host_table(size_t senders);

// Adds sender index sender, of host (not empty), whose message lines
// finder finds: it comes after the senders of its host added before it.
// The table keeps pointers to finder, its matcher and host's bytes: all
// three must outlive it and stay where they are.
void add_host_sender(host_table& table, uint32_t sender, std::string_view host,
                     const message_finder& finder);

// Returns the first sender of host plus 1, or 0 when there is none or host
// is empty.
uint32_t first_sender_of_host(const host_table& table, std::string_view host);
// Returns the next sender of the same host after index sender, plus 1, or
// 0 when there is none.
uint32_t next_sender_of_host(const host_table& table, uint32_t sender);

// Returns a line's value (sender_line_value): the senders of the line's
// host try it in order, and the first that finds a message number in it
// gives the value. Returns no_message_number when none does. With
// tell_no_sender, a line whose host has no sender returns
// no_sender_of_host instead. It is called from a reading loop but is not
// inline, because the loop and the lookup together leave each other too
// few registers.
template <bool tell_no_sender>
int64_t host_line_value(const host_table& table, std::string_view line);

#endif  // SYSLOG_BURST_CHECK_HOST_TABLE_H_
