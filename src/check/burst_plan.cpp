/*
 * Works out from the tool's report lines how many copies of each number were sent.
 * parse_report_line reads a burst's two counts, add_burst turns them into a range of numbers, and
 * expected_copies looks a number up in one burst. Bursts must be added in the order they were
 * sent, because each one's first number follows from the plan's end so far.
 */
#include "check/burst_plan.h"

#include <cmath>

namespace {

bool read_int32_prefix(std::string_view& text, uint32_t& value) {
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  size_t n = 0;
  uint64_t magnitude = 0;
  // At most 11 digits are taken, which cannot overflow 64 bits; the range check below then rejects
  // what is too large for int32_t.
  while (n < text.size() && n < 11 && text[n] >= '0' && text[n] <= '9') {
    magnitude = magnitude * 10 + static_cast<uint64_t>(text[n] - '0');
    ++n;
  }
  if (n == 0 || magnitude > (negative ? 2147483648u : 2147483647u))
    return false;
  text.remove_prefix(n);
  value = static_cast<uint32_t>(magnitude);
  if (negative)
    value = 0u - value;
  return true;
}

bool skip(std::string_view& text, std::string_view expected) {
  if (text.substr(0, expected.size()) != expected)
    return false;
  text.remove_prefix(expected.size());
  return true;
}

// The largest k with k(k+1)/2 <= n.
uint64_t whole_runs_in(uint64_t n) {
  // The floating-point root can be off for a large n, so the loops correct it in whole numbers.
  uint64_t k = static_cast<uint64_t>((std::sqrt(8.0 * static_cast<double>(n) + 1.0) - 1.0) / 2.0);
  while (k > 0 && k * (k + 1) / 2 > n)
    --k;
  while ((k + 1) * (k + 2) / 2 <= n)
    ++k;
  return k;
}

}  // namespace

bool parse_report_line(std::string_view line, uint32_t& burst, uint32_t& total) {
  while (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  return read_int32_prefix(line, burst) && skip(line, " messages sent in burst, total ") &&
         read_int32_prefix(line, total) && line == " messages sent";
}

burst_plan make_plan(int32_t max_identical) {
  burst_plan plan;
  plan.run_cycle = max_identical > 0 ? static_cast<uint64_t>(max_identical) + 1 : 1;
  return plan;
}

bool add_burst(burst_plan& plan, uint32_t burst, uint32_t total) {
  if (static_cast<uint32_t>(plan.last_total + burst) != total)
    return false;
  planned_burst next;
  next.sent = burst;
  next.first = plan_end(plan);
  // The last burst ended inside a number's run, and that run starts again in this burst: the two
  // share the number.
  if (!plan.bursts.empty() && plan.bursts.back().partial > 0)
    --next.first;
  // A whole cycle of runs 1..L holds L(L+1)/2 messages.
  const uint64_t cycle = plan.run_cycle;
  const uint64_t per_cycle = cycle * (cycle + 1) / 2;
  // With a cycle of 3, 100 messages are 16 cycles of 6 and a rest of 4. The rest holds 2 more runs
  // (1 + 2) and 1 message of the third, so whole_runs is 50 and partial 1.
  const uint64_t cycles = next.sent / per_cycle;
  const uint64_t rest = next.sent % per_cycle;
  const uint64_t runs = whole_runs_in(rest);
  next.whole_runs = cycles * cycle + runs;
  next.partial = rest - runs * (runs + 1) / 2;
  plan.bursts.push_back(next);
  plan.last_total = total;
  return true;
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
