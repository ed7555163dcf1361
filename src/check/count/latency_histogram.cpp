#include "check/count/latency_histogram.h"

#include <algorithm>

void latency_histogram_add_page(latency_histogram& h, int page) {
  namespace d = latency_histogram_detail;
  const uint64_t size = page == 0 ? d::exact_limit : d::sub_buckets;
  h.pages[static_cast<size_t>(page)] = std::make_unique<uint64_t[]>(size);
}

uint64_t latency_rank(uint64_t count, uint64_t per_100k) {
  constexpr uint64_t whole = 100000;
  // In two parts, so that nothing overflows for any count.
  return count / whole * per_100k + (count % whole * per_100k + whole - 1) / whole;
}

uint64_t latency_percentile(const latency_histogram& h, uint64_t per_100k) {
  namespace d = latency_histogram_detail;
  if (h.count == 0)
    return 0;
  const uint64_t rank = std::max<uint64_t>(latency_rank(h.count, per_100k), 1);
  uint64_t seen = 0;
  for (int page = 0; page <= d::powers; ++page) {
    const uint64_t* counts = h.pages[static_cast<size_t>(page)].get();
    if (counts == nullptr)
      continue;
    const uint64_t size = page == 0 ? d::exact_limit : d::sub_buckets;
    for (uint64_t b = 0; b < size; ++b) {
      seen += counts[b];
      if (seen < rank)
        continue;
      if (page == 0)
        return b;
      // The bucket's middle, held to the largest value.
      const uint64_t low = (d::sub_buckets + b) << page;
      return std::min(low + (uint64_t{1} << page) / 2, h.max);
    }
  }
  // The rank falls among the values over the range. Return the largest,
  // which is one of them.
  return h.max;
}
