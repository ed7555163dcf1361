// A histogram of latencies in microseconds. Its memory is bounded, and it
// gives percentiles over any number of messages.
//
// Each value below 1024 µs has a bucket of its own, so it comes back
// exact. Above that, each power of two is cut into 512 buckets of equal
// width, so a bucket is at most 1/512 of its values wide and its middle is
// within 0.1% of every value in it. The buckets reach 2^32 µs (71
// minutes, past the hour a latency could sensibly take). A value at or
// above that is counted as over the range, and the largest value is kept
// exact. A percentile q is the value of rank ceil(q * count) in the
// sorted values. It is given as its bucket's middle and never beyond the
// largest value recorded: exact below 1024 µs, within 0.1% above, and the
// largest value itself when the rank falls among the values over the
// range. A power of two's buckets are allocated when its first value
// comes, so a step whose latencies span a few powers costs a few pages,
// and at most 96 KiB. The histogram takes no negative values; the caller
// counts them apart.
#ifndef SYSLOG_BURST_CHECK_COUNT_LATENCY_HISTOGRAM_H_
#define SYSLOG_BURST_CHECK_COUNT_LATENCY_HISTOGRAM_H_

#include <array>
#include <bit>
#include <cstdint>
#include <memory>

namespace latency_histogram_detail {

// Values below exact_limit have a bucket each; every power of two above
// has sub_buckets.
constexpr int sub_bits = 9;
constexpr uint64_t sub_buckets = uint64_t{1} << sub_bits;
constexpr uint64_t exact_limit = sub_buckets * 2;
// The pages: page 0 holds the exact values, and pages 1 .. powers hold the
// powers of two from 2^10 to 2^31 (page p holds [2^(p+9), 2^(p+10))).
constexpr int powers = 22;
constexpr uint64_t range_limit = uint64_t{1} << 32;

}  // namespace latency_histogram_detail

struct latency_histogram {
  // Values recorded, including those over the range.
  uint64_t count = 0;
  uint64_t over_range = 0;
  // The largest value recorded (0 when none).
  uint64_t max = 0;
  // Page 0 holds exact_limit counts and each page p > 0 holds sub_buckets
  // counts. A page is null until its first value.
  std::array<std::unique_ptr<uint64_t[]>, latency_histogram_detail::powers + 1> pages;
};

// Allocates a page on its first value. It is kept out of line so that
// latency_record stays small.
void latency_histogram_add_page(latency_histogram& h, int page);

// Records one value, in microseconds. It takes a few instructions, with one
// branch for a value over the range and one for a page not yet allocated.
inline void latency_record(latency_histogram& h, uint64_t value) {
  namespace d = latency_histogram_detail;
  h.max = value > h.max ? value : h.max;
  ++h.count;
  // The page: the value's power of two above the exact values, or 0 for an
  // exact value.
  const int page = std::bit_width(value >> (d::sub_bits + 1));
  if (page > d::powers) {
    ++h.over_range;
    return;
  }
  const uint64_t bucket = (value >> page) - (page != 0 ? d::sub_buckets : 0);
  uint64_t* counts = h.pages[static_cast<size_t>(page)].get();
  if (counts == nullptr) {
    latency_histogram_add_page(h, page);
    counts = h.pages[static_cast<size_t>(page)].get();
  }
  ++counts[bucket];
}

// Returns the value of rank ceil(count * per_100k / 100000), as the
// opening comment describes. per_100k runs from 1 to 100000 (99900 for
// p99.9). Returns 0 for an empty histogram.
uint64_t latency_percentile(const latency_histogram& h, uint64_t per_100k);

// Returns the rank of that percentile among count values, from 1, or 0
// when count is 0.
uint64_t latency_rank(uint64_t count, uint64_t per_100k);

#endif  // SYSLOG_BURST_CHECK_COUNT_LATENCY_HISTOGRAM_H_
