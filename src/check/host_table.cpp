#include "check/host_table.h"

#include <bit>
#include <cstring>
#include <string_view>
#include <vector>

#include "check/line/host_finder.h"
#include "check/line/word_at_a_time.h"

// Open addressing over the senders' hosts: a slot holds a host's key, its
// first sender's index + 1 (0 when the slot is free), that sender's finder
// and its host's last sender's index + 1, so that a sender joins its
// host's chain at once however many share the host (in the slot's padding,
// where a table beside it would take 4 bytes more a slot); next chains the
// senders of one host. A host's slot is found from
// the top shift bits of its key's hash, the probe wrapping at mask.
struct host_slot {
  uint64_t words[2] = {};
  const message_finder* finder = nullptr;
  uint32_t first = 0;
  uint32_t last = 0;
};

struct host_table {
  std::vector<host_slot> slots;
  int shift = 64;
  size_t mask = 0;
  std::vector<uint32_t> next;
  // Each sender's finder and host, by index: what a slot points at, and what
  // confirms a host too long for its key to hold whole. Both are the
  // caller's, which keeps them for the table's life: a copy here took a
  // fleet 136 bytes a sender.
  std::vector<const message_finder*> finders;
  std::vector<std::string_view> hosts;
};

void host_table_deleter::operator()(host_table* table) const {
  delete table;
}

namespace {

// A host as the table keys it, in two words. A host of up to 15 bytes is
// its bytes, zero-padded, with its size in the last byte. A longer host is
// its first 8 bytes and its last 7, with 0xFF in the last byte; a match on
// such a key is then confirmed against the whole host. No key is all
// zero, which marks a free slot.
struct host_key {
  uint64_t words[2] = {};
  bool whole = true;  // the key is the whole host
};

// The longest host a key holds whole.
constexpr size_t longest_whole_key = 15;
// The bit position of the key's 16th byte in its second word.
constexpr int last_byte_shift = std::endian::native == std::endian::little ? 56 : 0;

// 16 bytes kept, then 16 cleared: from byte 16 - size on, the mask that
// keeps a host's first size bytes of 16.
alignas(16) constexpr unsigned char kept_bytes[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Returns the key of a host of 1 to longest_whole_key bytes, reading two
// whole words from its start and masking them to its size. 16 bytes from
// the host's start must be readable. It gives the same key as key_of.
inline host_key padded_key_of(const char* host, size_t size) {
  host_key k;
  const char* const kept = reinterpret_cast<const char*>(kept_bytes);
  k.words[0] = load_word(host) & load_word(kept + 16 - size);
  k.words[1] =
      (load_word(host + 8) & load_word(kept + 24 - size)) | (uint64_t{size} << last_byte_shift);
  return k;
}

// Returns the key of host, which must not be empty.
inline host_key key_of(std::string_view host) {
  host_key k;
  const size_t size = host.size();
  if (size <= longest_whole_key) {
    unsigned char bytes[16] = {};
    std::memcpy(bytes, host.data(), size);
    bytes[15] = static_cast<unsigned char>(size);
    std::memcpy(k.words, bytes, sizeof bytes);
  } else {
    std::memcpy(&k.words[0], host.data(), 8);
    std::memcpy(&k.words[1], host.data() + size - 8, 8);
    k.words[1] |= uint64_t{0xFF} << last_byte_shift;
    k.whole = false;
  }
  return k;
}

// Returns the slot where a key is looked for first. It multiplies the key's
// two words, the second rotated so that no byte adds onto the same byte
// of the first, and takes the product's top bits.
inline size_t first_slot(const host_table& t, const host_key& k) {
  return static_cast<size_t>(((k.words[0] + std::rotl(k.words[1], 29)) * 0x9E3779B97F4A7C15u) >>
                             t.shift);
}

// Returns the host's slot, or the free slot where it would go.
inline const host_slot& slot_of(const host_table& t, std::string_view host, const host_key& k) {
  for (size_t s = first_slot(t, k);; s = (s + 1) & t.mask) {
    const host_slot& e = t.slots[s];
    if (e.words[0] == k.words[0] && e.words[1] == k.words[1] &&
        (k.whole || t.hosts[e.first - 1] == host)) {
      return e;
    }
    if (e.first == 0)
      return e;
  }
}

// slot_of for a key that holds its host whole, where comparing the key's
// words is enough.
inline const host_slot& whole_slot_of(const host_table& t, const host_key& k) {
  for (size_t s = first_slot(t, k);; s = (s + 1) & t.mask) {
    const host_slot& e = t.slots[s];
    if ((e.words[0] == k.words[0] && e.words[1] == k.words[1]) || e.first == 0)
      return e;
  }
}

// Returns the slot of a host of any size (not empty). It is kept out of
// the reading loop.
[[gnu::noinline]] const host_slot& slot_of_host(const host_table& t, std::string_view host) {
  return slot_of(t, host, key_of(host));
}

}  // namespace

host_table_ptr make_host_table(size_t senders) {
  host_table_ptr table(new host_table);
  // Keep at most a quarter of the slots full, so a lookup mostly finds its
  // host, or a free slot, at the first try. Each further slot costs a
  // line's lookup a few more instructions.
  const size_t size = std::bit_ceil(std::max<size_t>(4 * senders, 16));
  table->slots.assign(size, host_slot{});
  table->shift = 64 - std::countr_zero(size);
  table->mask = size - 1;
  table->next.assign(senders, 0);
  table->finders.resize(senders);
  table->hosts.resize(senders);
  return table;
}

void add_host_sender(host_table& t, uint32_t sender, std::string_view host,
                     const message_finder& finder) {
  t.finders[sender] = &finder;
  t.hosts[sender] = host;
  const host_key k = key_of(host);
  const auto slot = static_cast<size_t>(&slot_of(t, host, k) - t.slots.data());
  const uint32_t member = sender + 1;
  if (t.slots[slot].first == 0)
    t.slots[slot] = host_slot{{k.words[0], k.words[1]}, &finder, member, member};
  else
    t.next[t.slots[slot].last - 1] = member;
  t.slots[slot].last = member;
}

uint32_t first_sender_of_host(const host_table& t, std::string_view host) {
  if (host.empty())
    return 0;
  return slot_of_host(t, host).first;
}

uint32_t next_sender_of_host(const host_table& t, uint32_t sender) {
  return t.next[sender];
}

template <bool tell_no_sender>
[[gnu::noinline]] int64_t host_line_value(const host_table& t, std::string_view line) {
  constexpr int64_t no_sender = tell_no_sender ? no_sender_of_host : no_message_number;
  const line_host_word word = find_line_host_word(line);
  if (word.host.empty())
    return no_sender;
  // The fast path takes a host of at most longest_whole_key bytes with 16
  // readable bytes.
  const host_slot& e = word.padded
                           ? whole_slot_of(t, padded_key_of(word.host.data(), word.host.size()))
                           : slot_of_host(t, word.host);
  if (e.first == 0)
    return no_sender;
  // For a plain header, the commonest kind, the message text starts at the
  // host's end, so the line need not be read a second time.
  const char* const host_end = word.host.data() + word.host.size();
  const int64_t n = word.plain ? message_number_after_host(*e.finder, line, host_end)
                               : message_number(*e.finder, line);
  if (n != no_message_number)
    return sender_line_value(e.first - 1, n);
  for (uint32_t m = t.next[e.first - 1]; m != 0; m = t.next[m - 1]) {
    const message_finder& finder = *t.finders[m - 1];
    const int64_t other = word.plain ? message_number_after_host(finder, line, host_end)
                                     : message_number(finder, line);
    if (other != no_message_number)
      return sender_line_value(m - 1, other);
  }
  return no_message_number;
}

template int64_t host_line_value<false>(const host_table& table, std::string_view line);
template int64_t host_line_value<true>(const host_table& table, std::string_view line);
