#include "check/count/ident_table.h"

#include <algorithm>

#include "check/count/saturated.h"

void count_ident(ident_table& t, std::string_view ident, uint64_t copies) {
  t.messages = saturated_sum(t.messages, copies);
  // Try the slot of the previous line first, because a log's lines of one
  // ident tend to come together.
  if (t.last < t.slots.size() && t.slots[t.last].ident == ident) {
    t.slots[t.last].count = saturated_sum(t.slots[t.last].count, copies);
    return;
  }
  for (size_t i = 0; i < t.slots.size(); ++i) {
    if (t.slots[i].ident == ident) {
      t.slots[i].count = saturated_sum(t.slots[i].count, copies);
      t.last = i;
      return;
    }
  }
  // A NUL would cut the ident short where it is written out.
  if (ident.size() > most_ident_bytes || ident.find('\0') != std::string_view::npos)
    return;
  if (t.slots.size() < ident_slots) {
    t.last = t.slots.size();
    t.slots.push_back({std::string(ident), copies, 0});
    return;
  }
  const auto least_at = std::min_element(
      t.slots.begin(), t.slots.end(),
      [](const ident_count& a, const ident_count& b) { return a.count < b.count; });
  t.last = static_cast<size_t>(least_at - t.slots.begin());
  ident_count& least = *least_at;
  least.ident.assign(ident);
  least.inherited = least.count;
  least.count = saturated_sum(least.count, copies);
}

std::vector<ident_count> commonest_idents(const ident_table& t, size_t n) {
  std::vector<ident_count> sorted = t.slots;
  std::sort(sorted.begin(), sorted.end(), [](const ident_count& a, const ident_count& b) {
    const uint64_t at_least_a = a.count - a.inherited;
    const uint64_t at_least_b = b.count - b.inherited;
    return at_least_a != at_least_b ? at_least_a > at_least_b : a.ident < b.ident;
  });
  if (sorted.size() > n)
    sorted.resize(n);
  return sorted;
}

size_t edit_distance(std::string_view a, std::string_view b) {
  // Keep one row of the table at a time: row[j] is the edits from a's
  // first i bytes to b's first j.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string closest_ident(const ident_table& t, std::string_view tag) {
  const std::vector<ident_count> sorted = commonest_idents(t, ident_slots);
  std::string best;
  size_t best_edits = SIZE_MAX;
  for (const ident_count& s : sorted) {
    const size_t edits = edit_distance(tag, s.ident);
    if (edits < best_edits) {
      best_edits = edits;
      best = s.ident;
    }
  }
  return best;
}
