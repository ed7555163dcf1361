#include "check/report/steps.h"

#include <algorithm>
#include <cstdio>

#include "check/count/saturated.h"
#include "check/report/format.h"

namespace {

// Sets a step's received rate, in thousandths as rates are printed.
// Returns false when the step sent nothing.
bool received_rate(const planned_burst& step, const burst_tally& bt, millirate& rate) {
  if (step.sent == 0)
    return false;
  // received * rate can pass 2^64 only with absurd numbers of duplicates;
  // received is capped so the product saturates instead of wrapping.
  const auto r = static_cast<uint64_t>(step.rate);
  const uint64_t received = std::min<uint64_t>(bt.received, UINT64_MAX / r);
  rate = static_cast<millirate>(std::min<uint64_t>(received * r / step.sent, INT64_MAX));
  return true;
}

// Formats a latency: seconds() for JSON, duration() with its unit for the
// summary.
std::string seconds(int64_t us) {
  return format_seconds(us, time_resolution::microsecond);
}
std::string duration(int64_t us) {
  return format_duration(us, time_resolution::microsecond);
}

const step_latency* latency_of(const check_tally& t, size_t b) {
  return t.latency.active && b < t.latency.steps.size() ? &t.latency.steps[b] : nullptr;
}

// Returns why a step received messages but measured no latency, or "" when
// it measured some.
const char* why_unmeasured(const step_latency& s) {
  if (s.histogram.count > 0 || s.negative > 0)
    return "";
  if (s.whole_seconds > 0) {
    return "cannot be measured: the log's times are whole seconds (the classic form, or RFC "
           "3339 without a fraction); check a log whose times have microseconds and a zone: "
           "rsyslog's RSYSLOG_FileFormat, or journalctl -o json";
  }
  return "cannot be measured: its lines carry no time with a zone that the checker reads";
}

void append_latency_line(std::string& out, size_t b, const step_latency* s, uint64_t received) {
  append_format(out, "step %llu latency: ", ull(b + 1));
  if (received == 0 || s == nullptr) {
    out += "none received\n";
    return;
  }
  const char* why = why_unmeasured(*s);
  if (*why != '\0') {
    out += why;
    out += '\n';
    return;
  }
  const latency_histogram& h = s->histogram;
  if (h.count > 0) {
    for (const latency_quantile* q = latency_quantiles; q->text != nullptr; ++q) {
      append_format(out, "%s %s, ", q->text,
                    duration(static_cast<int64_t>(step_percentile(*s, q->per_100k))).c_str());
    }
    append_format(out, "max %s (%llu message%s)", duration(static_cast<int64_t>(h.max)).c_str(),
                  ull(h.count), h.count == 1 ? "" : "s");
  } else {
    out += "cannot be given: every latency measured is negative";
  }
  if (s->negative > 0) {
    append_format(out, "; negative: %llu, down to %s, left out (a clock or a time zone is wrong)",
                  ull(s->negative), duration(s->most_negative).c_str());
  }
  const uint64_t unmeasured = saturated_sum(s->whole_seconds, s->untimed);
  if (unmeasured > 0) {
    append_format(out, "; not measured: %llu (their times are whole seconds or none)",
                  ull(unmeasured));
  }
  out += '\n';
}

// Returns whether the latency to the read is measured, which happens only
// under --follow.
bool reads_measured(const check_tally& t) {
  return t.latency.active && t.latency.read != nullptr;
}

// Returns whether some message of the step was read in a chunk whose time
// bound is known.
bool any_bounded(const step_read_latency& r) {
  return saturated_sum(r.histogram.count, r.negative) > r.unbounded;
}

void append_read_latency_line(std::string& out, size_t b, const step_latency* s,
                              uint64_t received) {
  append_format(out, "step %llu latency to the read: ", ull(b + 1));
  const step_read_latency* r = s == nullptr ? nullptr : &s->read;
  if (received == 0 || r == nullptr || (r->histogram.count == 0 && r->negative == 0)) {
    out += "none received\n";
    return;
  }
  const latency_histogram& h = r->histogram;
  if (h.count > 0) {
    for (const latency_quantile* q = latency_quantiles; q->text != nullptr; ++q) {
      append_format(out, "%s %s, ", q->text,
                    duration(static_cast<int64_t>(latency_percentile(h, q->per_100k))).c_str());
    }
    append_format(out, "max %s (%llu message%s; read in chunks, ",
                  duration(static_cast<int64_t>(h.max)).c_str(), ull(h.count),
                  h.count == 1 ? "" : "s");
    if (!any_bounded(*r)) {
      out += "each before the checker first read the log to its end, so of no bound";
    } else {
      out += "to within " + duration(r->within);
    }
    if (r->unbounded > 0 && any_bounded(*r)) {
      append_format(out,
                    ", but %llu of them were in the log before the checker first read to "
                    "its end, and may have waited there for any time",
                    ull(r->unbounded));
    }
    out += ')';
  } else {
    out += "cannot be given: every latency measured is negative";
  }
  if (r->negative > 0) {
    append_format(out,
                  "; negative: %llu, down to %s, left out (the sender's clock and the "
                  "checker's differ)",
                  ull(r->negative), duration(r->most_negative).c_str());
  }
  out += '\n';
}

void append_read_latency_json(std::string& out, const step_latency* s) {
  const step_read_latency* r = s == nullptr ? nullptr : &s->read;
  out += ",\"read_latency\":";
  if (r == nullptr || r->histogram.count == 0) {
    out += "null";
  } else {
    for (const latency_quantile* q = latency_quantiles; q->text != nullptr; ++q) {
      append_format(out, "%s\"%s\":", q == latency_quantiles ? "{" : ",", q->json);
      out += seconds(static_cast<int64_t>(latency_percentile(r->histogram, q->per_100k)));
    }
    out += ",\"max\":" + seconds(static_cast<int64_t>(r->histogram.max)) + "}";
  }
  out += ",\"read_latency_within\":";
  out += r != nullptr && any_bounded(*r) ? seconds(r->within) : "null";
  append_format(out, ",\"read_latency_measured\":%llu,\"read_latency_unbounded\":%llu,",
                ull(r == nullptr ? 0 : r->histogram.count), ull(r == nullptr ? 0 : r->unbounded));
  append_format(out, "\"negative_read_latencies\":%llu,\"most_negative_read_latency\":",
                ull(r == nullptr ? 0 : r->negative));
  out += r != nullptr && r->negative > 0 ? seconds(r->most_negative) : "null";
}

void append_latency_json(std::string& out, const step_latency* s) {
  out += ",\"latency\":";
  if (s == nullptr || s->histogram.count == 0) {
    out += "null";
  } else {
    for (const latency_quantile* q = latency_quantiles; q->text != nullptr; ++q) {
      append_format(out, "%s\"%s\":", q == latency_quantiles ? "{" : ",", q->json);
      out += seconds(static_cast<int64_t>(step_percentile(*s, q->per_100k)));
    }
    out += ",\"max\":" + seconds(static_cast<int64_t>(s->histogram.max)) + "}";
  }
  append_format(out, ",\"latency_measured\":%llu,\"negative_latencies\":%llu,",
                ull(s == nullptr ? 0 : s->histogram.count), ull(s == nullptr ? 0 : s->negative));
  out += "\"most_negative_latency\":";
  out += s != nullptr && s->negative > 0 ? seconds(s->most_negative) : "null";
  append_format(out, ",\"latency_whole_seconds\":%llu,\"latency_untimed\":%llu",
                ull(s == nullptr ? 0 : s->whole_seconds), ull(s == nullptr ? 0 : s->untimed));
}

}  // namespace

bool step_accounted(const check_tally& t, const sender_checked& checked, size_t b,
                    uint64_t& accounted) {
  const uint64_t missing = t.bursts[b].missing;
  const loss_account a = account_for_loss(t, checked);
  if (missing == 0 || a.by_notices == 0) {
    accounted = 0;
    return true;
  }
  if (a.unknown)
    return false;
  if (a.by_notices >= t.missing) {
    accounted = missing;
    return true;
  }
  size_t lossy = t.unreported.missing > 0 ? 1 : 0;
  for (const burst_tally& bt : t.bursts)
    lossy += bt.missing > 0 ? 1 : 0;
  if (lossy != 1)
    return false;
  accounted = std::min(missing, a.by_notices);
  return true;
}

std::string format_step_lines(const check_tally& t, const sender_checked& checked) {
  std::string out;
  const burst_plan& plan = *t.plan;
  for (size_t b = 0; b < t.bursts.size() && b < plan.bursts.size(); ++b) {
    const planned_burst& step = plan.bursts[b];
    const burst_tally& bt = t.bursts[b];
    append_format(out, "step %llu: rate %s/s, sent %llu, received %llu, missing %llu, ", ull(b + 1),
                  format_rate(step.rate).c_str(), ull(bt.expected), ull(bt.received),
                  ull(bt.missing));
    append_format(out, "duplicated %llu, accounted for by notices ", ull(bt.duplicated));
    uint64_t accounted = 0;
    out += step_accounted(t, checked, b, accounted) ? std::to_string(accounted) : "unknown";
    millirate rate = 0;
    out += ", received rate ";
    out += received_rate(step, bt, rate) ? format_rate(rate) + "/s" : "none";
    out += step.cut ? ", cut\n" : "\n";
    append_latency_line(out, b, latency_of(t, b), bt.received);
    if (reads_measured(t))
      append_read_latency_line(out, b, latency_of(t, b), bt.received);
  }
  return out;
}

std::string format_steps_json(const check_tally& t, const sender_checked& checked) {
  std::string out = "\"steps\":[";
  const burst_plan& plan = *t.plan;
  for (size_t b = 0; b < t.bursts.size() && b < plan.bursts.size(); ++b) {
    const planned_burst& step = plan.bursts[b];
    const burst_tally& bt = t.bursts[b];
    append_format(out, "%s{\"step\":%llu,\"rate\":%s,\"start\":%s,", b == 0 ? "" : ",", ull(b + 1),
                  format_rate(step.rate).c_str(), format_seconds(step.start_us, 6).c_str());
    if (step.sent > 0) {
      append_format(out, "\"first\":%d,\"last\":%d,", shown_number(step.first),
                    shown_number(step.first + step.sent - 1));
    } else {
      out += "\"first\":null,\"last\":null,";
    }
    append_format(out,
                  "\"sent\":%llu,\"cut\":%s,\"received\":%llu,\"missing\":%llu,"
                  "\"duplicated\":%llu,\"out_of_order\":%llu,\"accounted_by_notices\":",
                  ull(bt.expected), step.cut ? "true" : "false", ull(bt.received), ull(bt.missing),
                  ull(bt.duplicated), ull(bt.out_of_order));
    uint64_t accounted = 0;
    out += step_accounted(t, checked, b, accounted) ? std::to_string(accounted) : "null";
    millirate rate = 0;
    out += ",\"received_rate\":";
    out += received_rate(step, bt, rate) ? format_rate(rate) : "null";
    append_latency_json(out, latency_of(t, b));
    if (reads_measured(t))
      append_read_latency_json(out, latency_of(t, b));
    out += '}';
  }
  out += ']';
  return out;
}
