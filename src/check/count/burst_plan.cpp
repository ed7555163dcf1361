#include "check/count/burst_plan.h"

#include <algorithm>
#include <cmath>

namespace {

// The largest k with k(k+1)/2 <= n.
uint64_t whole_runs_in(uint64_t n) {
  // The square root is taken in floating point and may land beside the true k, so the two loops
  // settle it in integers.
  uint64_t k = static_cast<uint64_t>((std::sqrt(8.0 * static_cast<double>(n) + 1.0) - 1.0) / 2.0);
  while (k > 0 && k * (k + 1) / 2 > n)
    --k;
  while ((k + 1) * (k + 2) / 2 <= n)
    ++k;
  return k;
}

}  // namespace

burst_plan make_plan(int32_t max_identical) {
  burst_plan plan;
  plan.run_cycle = run_cycle_of(max_identical);
  return plan;
}

bool add_burst(burst_plan& plan, uint32_t burst, uint32_t total) {
  // The sum is cut to 32 bits because the reported total wraps: after 4294967290, a burst of 10
  // must report 4.
  if (static_cast<uint32_t>(plan.last_total + burst) != total)
    return false;
  planned_burst next;
  next.sent = burst;
  // Must come before the push_back, since it looks at the plan's last burst.
  next.first = next_burst_first(plan);
  // A whole cycle of runs 1..L holds L(L+1)/2 messages.
  const uint64_t cycle = plan.run_cycle;
  const uint64_t per_cycle = cycle * (cycle + 1) / 2;
  const uint64_t cycles = next.sent / per_cycle;
  const uint64_t rest = next.sent % per_cycle;
  const uint64_t runs = whole_runs_in(rest);
  next.whole_runs = cycles * cycle + runs;
  // With a cycle of 3, a burst of 10 is one cycle of 6 and a rest of 4: runs of 1 and 2 fit, so
  // whole_runs is 5 and partial 1.
  next.partial = rest - runs * (runs + 1) / 2;
  plan.bursts.push_back(next);
  plan.last_total = total;
  // A pause line seen earlier has now been followed by its burst.
  plan.continues = false;
  return true;
}

burst_plan plan_with_identical(const burst_plan& plan, int32_t max_identical) {
  burst_plan other = make_plan(max_identical);
  uint32_t total = 0;
  for (const planned_burst& b : plan.bursts) {
    total += static_cast<uint32_t>(b.sent);
    add_burst(other, static_cast<uint32_t>(b.sent), total);
  }
  other.last_total = plan.last_total;
  other.continues = plan.continues;
  return other;
}

bool runs_never_restart(const burst_plan& plan) {
  return std::all_of(plan.bursts.begin(), plan.bursts.end(), [&](const planned_burst& b) {
    return b.whole_runs + (b.partial > 0 ? 1 : 0) <= plan.run_cycle;
  });
}

std::vector<int32_t> identicals_ending_at(const burst_plan& plan, uint64_t end, size_t most) {
  // Longer runs never take more numbers, so the end never grows with -i.
  // That lets a binary search find the lowest -i that ends at end or
  // below.
  const auto end_with = [&](int64_t k) {
    return plan_end(plan_with_identical(plan, static_cast<int32_t>(k)));
  };
  int64_t low = 0;
  int64_t high = INT32_MAX;
  if (end_with(high) > end)
    return {};
  while (low < high) {
    const int64_t middle = low + (high - low) / 2;
    if (end_with(middle) <= end)
      high = middle;
    else
      low = middle + 1;
  }
  std::vector<int32_t> found;
  for (int64_t k = low; k <= INT32_MAX && found.size() < most && end_with(k) == end; ++k)
    found.push_back(static_cast<int32_t>(k));
  return found;
}

uint64_t expected_copies(const burst_plan& plan, size_t b, uint64_t number) {
  const planned_burst& burst = plan.bursts[b];
  if (number < burst.first)
    return 0;
  const uint64_t run = number - burst.first;
  if (run < burst.whole_runs)
    return run % plan.run_cycle + 1;
  return run == burst.whole_runs ? burst.partial : 0;
}

uint64_t run_pattern_sum(uint64_t runs, uint64_t cycle) {
  // Each whole cycle of runs 1..L holds L(L+1)/2 messages. L <= 2^32, so
  // this fits in 64 bits.
  const uint64_t per_cycle = cycle % 2 == 0 ? cycle / 2 * (cycle + 1) : (cycle + 1) / 2 * cycle;
  const uint64_t cycles = runs / cycle;
  const uint64_t rest = runs % cycle;
  const uint64_t rest_copies = rest % 2 == 0 ? rest / 2 * (rest + 1) : (rest + 1) / 2 * rest;
  // Tests by division before multiplying, so the product cannot wrap; cycles of 0 must be ruled
  // out first.
  if (cycles != 0 && per_cycle > (UINT64_MAX - rest_copies) / cycles)
    return UINT64_MAX;
  return cycles * per_cycle + rest_copies;
}

uint64_t expected_copies_between(const burst_plan& plan, size_t b, uint64_t first, uint64_t end) {
  const planned_burst& burst = plan.bursts[b];
  const uint64_t burst_stop = burst.first + burst.whole_runs + (burst.partial > 0 ? 1 : 0);
  first = std::max(first, burst.first);
  end = std::min(end, burst_stop);
  // Also keeps the unsigned subtractions below from wrapping.
  if (first >= end)
    return 0;
  // Run indices within the burst; the cut run, if any, is index whole_runs.
  const uint64_t from = first - burst.first;
  const uint64_t to = end - burst.first;
  const uint64_t whole_to = std::min(to, burst.whole_runs);
  const uint64_t whole_from = std::min(from, burst.whole_runs);
  // A difference of two sums from the burst's start: with runs 1, 2, 3, 1, 2 and a cut run of 1,
  // indices 2 to 5 give 9 - 3, plus the partial 1, so 7.
  const uint64_t whole =
      run_pattern_sum(whole_to, plan.run_cycle) - run_pattern_sum(whole_from, plan.run_cycle);
  return whole + (to > burst.whole_runs && from <= burst.whole_runs ? burst.partial : 0);
}

uint64_t next_burst_first(const burst_plan& plan) {
  const uint64_t end = plan_end(plan);
  return !plan.bursts.empty() && plan.bursts.back().partial > 0 ? end - 1 : end;
}

uint64_t plan_end(const burst_plan& plan) {
  if (plan.bursts.empty())
    return 1;
  const planned_burst& last = plan.bursts.back();
  return last.first + last.whole_runs + (last.partial > 0 ? 1 : 0);
}

uint64_t plan_total(const burst_plan& plan) {
  uint64_t total = 0;
  for (const planned_burst& b : plan.bursts)
    total += b.sent;
  return total;
}

size_t burst_at_or_below(const burst_plan& plan, uint64_t number) {
  const auto above =
      std::upper_bound(plan.bursts.begin(), plan.bursts.end(), number,
                       [](uint64_t n, const planned_burst& b) { return n < b.first; });
  // A number shared by a cut run and the next burst's start yields the later burst.
  return above == plan.bursts.begin() ? 0 : static_cast<size_t>(above - plan.bursts.begin()) - 1;
}

copy_share burst_of_copy(const burst_plan& plan, uint64_t number, uint64_t copy) {
  copy_share share;
  if (plan.bursts.empty())
    return share;
  size_t last = burst_at_or_below(plan, number);
  if (last + 1 == plan.bursts.size() && plan.continues && number >= next_burst_first(plan))
    last = plan.bursts.size();
  // Earlier bursts may have sent number too: one that ends inside
  // number's run, and any empty bursts in between.
  size_t from = last;
  while (from > 0 && (burst_end(plan.bursts[from - 1]) > number ||
                      (plan.bursts[from - 1].sent == 0 && plan.bursts[from - 1].first == number))) {
    --from;
  }
  for (size_t b = from; b < last; ++b) {
    const uint64_t sent = expected_copies(plan, b, number);
    if (copy < sent)
      return {b, sent - copy};
    copy -= sent;
  }
  return {last, UINT64_MAX};
}

uint64_t burst_end(const planned_burst& b) {
  return b.first + b.whole_runs + (b.partial ? 1 : 0);
}
