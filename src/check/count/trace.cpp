#include "check/count/trace.h"

#include <algorithm>

#include "check/count/burst_times.h"
#include "check/count/saturated.h"
#include "check/line/line_record.h"
#include "check/line/log_line.h"

namespace {

// Drops every other point inside each run of joined points, keeping the
// first and last of every run.
void drop_inner_points(std::vector<trace_point>& p) {
  size_t out = 0;
  bool keep = false;
  for (size_t i = 0; i < p.size(); ++i) {
    const bool starts = i == 0 || !p[i].joined;
    const bool ends = i + 1 == p.size() || !p[i + 1].joined;
    if (starts || ends) {
      p[out++] = p[i];
      keep = false;
      continue;
    }
    if (keep)
      p[out++] = p[i];
    keep = !keep;
  }
  p.resize(out);
}

// Returns how far apart two points are, in numbers and in time.
uint64_t distance(uint64_t a, uint64_t b) {
  return a > b ? a - b : b - a;
}
uint64_t distance(int64_t a, int64_t b) {
  return a > b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b)
               : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}

// Returns the spans of the points' numbers and times, each at least 1.
struct trace_spans {
  double numbers = 1;
  double time = 1;
};

trace_spans spans_of(const std::vector<trace_point>& p) {
  trace_spans s;
  if (p.empty())
    return s;
  const auto by_number = [](const trace_point& a, const trace_point& b) {
    return a.number < b.number;
  };
  const auto by_time = [](const trace_point& a, const trace_point& b) { return a.time < b.time; };
  const auto [low, high] = std::minmax_element(p.begin(), p.end(), by_number);
  const auto [early, late] = std::minmax_element(p.begin(), p.end(), by_time);
  s.numbers = std::max(1.0, static_cast<double>(high->number - low->number));
  s.time = std::max(1.0, static_cast<double>(distance(late->time, early->time)));
  return s;
}

// Returns how much a gap shows in the picture: the share of the numbers it
// skips plus the share of the time it spans, so that a pause between
// bursts counts as much as a loss.
double gap_of(const trace_point& before, const trace_point& after, const trace_spans& s) {
  return static_cast<double>(distance(after.number, before.number)) / s.numbers +
         static_cast<double>(distance(after.time, before.time)) / s.time;
}

// Joins the smaller half of the gaps and steps back between runs, so the
// points on either side fall inside one run. Returns false when there is
// no gap.
bool join_small_gaps(message_trace& t) {
  std::vector<trace_point>& p = t.points;
  const trace_spans spans = spans_of(p);
  std::vector<double> sizes;
  for (size_t i = 1; i < p.size(); ++i) {
    if (!p[i].joined)
      sizes.push_back(gap_of(p[i - 1], p[i], spans));
  }
  if (sizes.empty())
    return false;
  // Join half of them (one at least): those below the median, then those
  // equal to it until half are joined.
  const size_t to_join = std::max<size_t>(sizes.size() / 2, 1);
  const auto middle = sizes.begin() + static_cast<std::ptrdiff_t>(to_join - 1);
  std::nth_element(sizes.begin(), middle, sizes.end());
  const double median = *middle;
  size_t below = 0;
  for (const double s : sizes)
    below += s < median ? 1 : 0;
  size_t equal_to_join = to_join - below;
  for (size_t i = 1; i < p.size(); ++i) {
    if (p[i].joined)
      continue;
    const double s = gap_of(p[i - 1], p[i], spans);
    if (s < median || (s == median && equal_to_join > 0)) {
      if (s == median)
        --equal_to_join;
      p[i].joined = true;
      t.merged_gaps = saturated_sum(t.merged_gaps, 1);
    }
  }
  return true;
}

// Brings the points back within the capacity. It halves the runs' inner
// points and doubles the stride, and while the runs' ends alone are too
// many, it joins the smaller gaps.
void thin(message_trace& t) {
  drop_inner_points(t.points);
  if (t.stride <= UINT64_MAX / 2)
    t.stride *= 2;
  while (t.points.size() > trace_capacity / 4 * 3 && join_small_gaps(t))
    drop_inner_points(t.points);
}

void add_point(message_trace& t, uint64_t number, int64_t time, bool joined) {
  t.points.push_back({number, time, joined});
  if (t.points.size() >= trace_capacity)
    thin(t);
}

// Returns the time of a message about to become a point: its line's time,
// or, in a log with times, the last point's when its own line has none.
int64_t point_time(message_trace& t, std::string_view line) {
  const int64_t fallback = t.points.empty() ? 0 : t.points.back().time;
  if (t.time_known && !t.timed)
    return 0;
  const line_time lt = trace_line_time(t, line);
  if (!t.time_known) {
    t.time_known = true;
    t.timed = lt.resolution != time_resolution::none;
  }
  return lt.resolution == time_resolution::none ? fallback : lt.microseconds;
}

// The last message's time, read from its line if it has not been.
int64_t last_time(message_trace& t) {
  if (!t.last_read) {
    t.last_time = point_time(t, t.last_line);
    t.last_read = true;
    t.last_line = {};
  }
  return t.last_time;
}

}  // namespace

void trace_start(message_trace& t, const burst_plan* plan) {
  t = message_trace{};
  t.active = true;
  t.plan = plan != nullptr && !plan->bursts.empty() ? plan : nullptr;
  if (t.plan != nullptr)
    t.folded.assign(t.plan->bursts.size() + 1, 0);
  t.points.reserve(trace_capacity);
  t.memo = std::make_unique<line_time_memo>();
}

namespace {

// trace_line_time of line, realtime giving a journal entry's
// __REALTIME_TIMESTAMP, asked only of a line without a time of its header:
// a point's line is not parsed for it, a record's is parsed once.
template <typename realtime_of>
line_time time_on_trace_clock(message_trace& t, std::string_view line, realtime_of realtime) {
  line_time lt = t.memo != nullptr ? read_log_line_time(line, *t.memo)
                                   : read_line_time(without_octet_count(line));
  if (lt.resolution == time_resolution::none && !line.empty() && line.front() == '{') {
    const std::string_view text = realtime();
    if (!text.empty())
      lt = read_journal_time(text);
  }
  if (lt.resolution == time_resolution::none)
    return lt;
  return on_one_clock(lt, t.last_read_time, t.year_offset, t.resolution);
}

}  // namespace

line_time trace_line_time(message_trace& t, std::string_view line) {
  return time_on_trace_clock(t, line, [line] { return parse_log_line(line).realtime; });
}

line_time trace_line_time(message_trace& t, line_record& record) {
  return time_on_trace_clock(t, record.line, [&record] { return record_parsed(record).realtime; });
}

void trace_step(message_trace& t, uint64_t number, std::string_view line) {
  if (!t.active)
    return;
  t.messages = saturated_sum(t.messages, 1);
  if (t.has_last && number - t.last_number <= 1) {
    // A run goes on, and its stride is full: this message is a point.
    add_point(t, number, point_time(t, line), true);
  } else {
    // A gap or a step back ends a run at the message before it.
    if (t.has_last && !t.last_is_point)
      add_point(t, t.last_number, last_time(t), true);
    add_point(t, number, point_time(t, line), false);
  }
  t.has_last = true;
  t.last_is_point = true;
  t.last_number = number;
  t.last_line = {};
  t.last_read = true;
  t.last_time = t.points.back().time;
  t.since = 0;
}

void trace_fold(message_trace& t, uint64_t number, uint64_t copies, uint64_t counted_before) {
  if (!t.active || t.plan == nullptr)
    return;
  if (counted_before == UINT64_MAX) {
    // The number was settled long ago, so the copies are past every share
    // and belong to the last burst.
    uint64_t& f = t.folded[burst_of(*t.plan, number)];
    f = saturated_sum(f, copies);
    return;
  }
  uint64_t copy = counted_before;
  while (copies > 0) {
    const copy_share share = burst_of_copy(*t.plan, number, copy);
    const uint64_t taken = std::min(copies, share.left);
    uint64_t& f = t.folded[share.burst];
    f = saturated_sum(f, taken);
    copy = saturated_sum(copy, taken);
    copies -= taken;
  }
}

void trace_notice_line(message_trace& t, std::string_view line, uint64_t dropped, size_t entry) {
  line_record record = record_of_line(line);
  trace_notice_line(t, record, dropped, entry);
}

void trace_notice_line(message_trace& t, line_record& record, uint64_t dropped, size_t entry) {
  if (!t.active)
    return;
  if (t.notices.size() >= max_trace_notices) {
    t.notices_left_out = saturated_sum(t.notices_left_out, 1);
    return;
  }
  trace_notice n;
  const line_time lt = trace_line_time(t, record);
  n.timed = lt.resolution != time_resolution::none;
  n.time = lt.microseconds;
  n.dropped = dropped;
  n.entry = entry;
  t.notices.push_back(n);
}

size_t notice_entry(const notice_book& book, notice_subject subject, std::string_view name,
                    std::string_view host) {
  for (size_t i = 0; i < book.subjects.size(); ++i) {
    const notice_book::subject_entry& e = book.subjects[i];
    if (e.subject == subject && e.name == name && e.host == host)
      return i;
  }
  return SIZE_MAX;
}

size_t last_notice_entry(const notice_book& book, notice_subject subject, std::string_view name,
                         std::string_view host) {
  if (book.last_settled_other)
    return book.last_by_pid ? settled_by_pid_entry : settled_other_entry;
  return notice_entry(book, subject, name, host);
}

void trace_entry_settled_other(message_trace& t, size_t entry, size_t as) {
  for (trace_notice& n : t.notices) {
    if (n.entry == entry)
      n.entry = as;
  }
}

void trace_hold(message_trace& t) {
  if (t.active && t.has_last && !t.last_is_point)
    last_time(t);
}

void trace_finish(message_trace& t, const check_tally& tally) {
  if (!t.active)
    return;
  if (t.has_last && !t.last_is_point) {
    add_point(t, t.last_number, last_time(t), true);
    t.last_is_point = true;
  }
  // Settle each entry on its own, as the whole book settles it.
  notice_book one = tally.notices;
  one.full_notices = 0;
  one.full_dropped = 0;
  one.other_notices = 0;
  one.other_dropped = 0;
  one.pid_other_notices = 0;
  one.pid_other_dropped = 0;
  std::vector<notice_owner> owners(tally.notices.subjects.size(), notice_owner::unknown);
  std::vector<bool> settled(owners.size(), false);
  for (trace_notice& n : t.notices) {
    if (n.entry == settled_other_entry) {
      n.owner = notice_owner::other;
      continue;
    }
    if (n.entry == settled_by_pid_entry) {
      n.owner = tally.notices.pid_ambiguous ? notice_owner::unknown : notice_owner::other;
      continue;
    }
    if (n.entry >= owners.size()) {
      n.owner = notice_owner::unknown;
      continue;
    }
    if (!settled[n.entry]) {
      one.subjects.assign(1, tally.notices.subjects[n.entry]);
      const notice_totals totals = settle_notices(one);
      owners[n.entry] = totals.run_notices > 0     ? notice_owner::run
                        : totals.other_notices > 0 ? notice_owner::other
                                                   : notice_owner::unknown;
      settled[n.entry] = true;
    }
    n.owner = owners[n.entry];
  }
}
