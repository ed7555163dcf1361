#include "check/count/second_latency.h"

#include <algorithm>
#include <bit>

#include "check/count/latency_histogram.h"

namespace {

namespace d = second_latency_detail;

size_t bucket_of(uint64_t v) {
  if (v < d::exact)
    return static_cast<size_t>(v);
  if (v >> 32 != 0)
    return d::buckets - 1;
  // Find the power of two at or below v (4 .. 31) and which quarter of it
  // v falls in.
  const int power = std::bit_width(v) - 1;
  const uint64_t quarter = (v >> (power - d::per_power_bits)) & 3;
  return static_cast<size_t>(d::exact + static_cast<uint64_t>(power - 4) * 4 + quarter);
}

// Returns the middle of a bucket's values.
uint64_t middle_of(size_t bucket) {
  if (bucket < d::exact)
    return bucket;
  const uint64_t above = bucket - d::exact;
  const int power = static_cast<int>(above / 4) + 4;
  const uint64_t width = uint64_t{1} << (power - d::per_power_bits);
  const uint64_t low = (uint64_t{1} << power) + (above % 4) * width;
  return low + width / 2;
}

void add_into(second_histogram& to, const second_histogram& from) {
  for (size_t b = 0; b < d::buckets; ++b) {
    const uint64_t sum = uint64_t{to.counts[b]} + from.counts[b];
    to.counts[b] = static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
  }
  to.count += from.count;
  to.max = std::max(to.max, from.max);
}

// Doubles the slots' width, merging each two into one.
void coarsen(second_latency& s) {
  const size_t half = (s.slots.size() + 1) / 2;
  for (size_t i = 0; i < half; ++i) {
    second_histogram merged = s.slots[2 * i];
    if (2 * i + 1 < s.slots.size())
      add_into(merged, s.slots[2 * i + 1]);
    s.slots[i] = merged;
  }
  s.slots.resize(half);
  s.slot_us *= 2;
}

}  // namespace

void second_latency_record(second_latency& s, int64_t intended_us, uint64_t latency_us) {
  const int64_t at = std::max<int64_t>(intended_us, 0);
  while (at / s.slot_us >= static_cast<int64_t>(second_latency_max_slots))
    coarsen(s);
  const auto slot = static_cast<size_t>(at / s.slot_us);
  if (slot >= s.slots.size())
    s.slots.resize(slot + 1);
  second_histogram& h = s.slots[slot];
  uint32_t& c = h.counts[bucket_of(latency_us)];
  c = c == UINT32_MAX ? c : c + 1;
  ++h.count;
  h.max = std::max(h.max, latency_us);
}

uint64_t second_percentile(const second_histogram& h, uint64_t per_100k) {
  if (h.count == 0)
    return 0;
  const uint64_t rank = std::max<uint64_t>(latency_rank(h.count, per_100k), 1);
  uint64_t seen = 0;
  for (size_t b = 0; b < d::buckets; ++b) {
    seen += h.counts[b];
    if (seen >= rank)
      return b + 1 == d::buckets ? h.max : std::min(middle_of(b), h.max);
  }
  return h.max;
}
