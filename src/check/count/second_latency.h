// Keeps a ramp's latencies second by second for its picture. For each
// second of the run (counted from the first step's start) it keeps the
// latencies of the messages meant to go out then, in one small histogram,
// so the picture can draw p50, p90, p99 and max bands over time.
//
// A second's histogram is coarse on purpose. Values below 16 µs are exact;
// above that, each power of two has four buckets, up to 2^32 µs (71
// minutes). Each bucket is given as its middle and never past the largest
// value kept, so a percentile is within 12.5% of the value of its rank,
// which a band in a picture does not show. That costs 128 counts a
// second. There are at most second_latency_max_slots slots. When the run
// grows past them, the slot width doubles and each two slots are merged
// into one. So memory stays bounded (under 600 KiB) however long the run,
// and a long run gets bands of 2, 4, ... seconds. The step latencies
// (step_latency.h) keep the precise figures; these are only for the
// picture, and are kept only when one is drawn.
#ifndef SYSLOG_BURST_CHECK_COUNT_SECOND_LATENCY_H_
#define SYSLOG_BURST_CHECK_COUNT_SECOND_LATENCY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace second_latency_detail {

// Each value below exact has its own bucket. Every power of two above it
// has 2^per_power_bits buckets, up to 2^32 µs, and the last bucket holds
// the values above that.
constexpr uint64_t exact = 16;
constexpr int per_power_bits = 2;
constexpr size_t buckets = 16 + (32 - 4) * 4 + 1;

}  // namespace second_latency_detail

struct second_histogram {
  std::array<uint32_t, second_latency_detail::buckets> counts{};
  // How many latencies were recorded, and the largest, in microseconds.
  // The bucket counts saturate at 2^32 - 1; this total does not.
  uint64_t count = 0;
  uint64_t max = 0;
};

// The slots kept at most.
constexpr size_t second_latency_max_slots = 1024;

struct second_latency {
  // Whether latencies are kept at all; they are only when a picture is
  // drawn.
  bool active = false;
  // The width of a slot in microseconds, a second at first and doubled
  // each time the run grows past the slots; then the slots, from the first
  // step's start.
  int64_t slot_us = 1000000;
  std::vector<second_histogram> slots;
};

// Records the latency, in microseconds, of a message meant to go out
// intended_us after the first step's start. Both are zero or more.
void second_latency_record(second_latency& s, int64_t intended_us, uint64_t latency_us);

// Returns the value of rank ceil(count * per_100k / 100000) in a slot: its
// bucket's middle, capped at the slot's max. Returns 0 for an empty slot.
uint64_t second_percentile(const second_histogram& h, uint64_t per_100k);

#endif  // SYSLOG_BURST_CHECK_COUNT_SECOND_LATENCY_H_
