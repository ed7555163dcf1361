#include "ramp/verdict.h"

#include <cstdio>

#include "check/line/line_time.h"
#include "check/report/format.h"

namespace {

// Why no latency is given, as the line says it after "latency not
// measurable: ", and as the JSON's latency_gap.
struct gap_text {
  latency_gap gap;
  const char* line;
  const char* json;
};
constexpr gap_text gap_texts[] = {
    {latency_gap::none_received, "none received", "none_received"},
    {latency_gap::whole_seconds,
     "the log's times are whole seconds (rsyslog's RSYSLOG_FileFormat, or journalctl -o json, "
     "has microseconds)",
     "whole_seconds"},
    {latency_gap::untimed, "its lines carry no time with a zone that the checker reads", "untimed"},
    {latency_gap::all_negative, "every latency measured is negative (a clock or a zone is wrong)",
     "all_negative"},
    {latency_gap::none, nullptr, nullptr},
};

const gap_text& text_of(latency_gap gap) {
  const gap_text* t = gap_texts;
  while (t->line != nullptr && t->gap != gap)
    ++t;
  return *t;
}

// "(K accounted for by notices[, S by the daemon's statistics][, D by kernel
// drops])", or what keeps the loss from being accounted for.
std::string accounting_text(const step_verdict& v) {
  std::string out = "(";
  if (v.accounted_known)
    append_format(out, "%llu accounted for by notices", ull(v.by_notices));
  else
    out += "accounted for by notices: unknown, notices of unknown senders may hold it";
  if (v.has_statistics)
    append_format(out, ", %llu by the daemon's statistics", ull(v.by_statistics));
  if (v.has_kernel)
    append_format(out, ", %llu by kernel drops", ull(v.by_kernel));
  const uint64_t accounted = v.by_notices + v.by_statistics + v.by_kernel;
  if (v.accounted_known && v.missing > accounted)
    append_format(out, ", %llu not accounted for", ull(v.missing - accounted));
  if (v.count_never_came)
    out += "; the daemon began to drop and wrote no count by the verdict";
  out += ')';
  return out;
}

void append_latency_text(std::string& out, const step_verdict& v) {
  if (v.gap != latency_gap::none) {
    out += "latency not measurable: ";
    out += text_of(v.gap).line;
    return;
  }
  out += "latency p50 " + format_ms(v.p50_us) + " ms, p90 " + format_ms(v.p90_us) + " ms, p99 " +
         format_ms(v.p99_us) + " ms, p99.9 " + format_ms(v.p999_us) + " ms, max " +
         format_ms(v.max_us) + " ms";
}

void append_cost_text(std::string& out, const daemon_cost& cost) {
  if (cost.gone) {
    out += ", daemon gone";
    return;
  }
  append_format(out, ", daemon %.1f%% of a CPU", cost.cpu_percent);
  if (cost.has_per_message)
    append_format(out, ", %.3f us a message sent", cost.cpu_us_per_message);
  append_format(out, ", RSS %.1f MB", static_cast<double>(cost.rss_bytes) / 1e6);
}

std::string p99_text(const step_verdict& v) {
  return v.gap == latency_gap::none ? "p99 " + format_ms(v.p99_us) + " ms"
                                    : std::string("p99 not measurable");
}

std::string json_seconds(int64_t us) {
  return format_seconds(us, time_resolution::microsecond);
}

std::string json_count(bool known, uint64_t value) {
  return known ? std::to_string(value) : std::string("null");
}

}  // namespace

step_judgement judge_step(const step_verdict& v, const latency_bound& bound) {
  if (v.missing > 0)
    return step_judgement::lost;
  if (bound.has && v.gap == latency_gap::none && v.p99_us > bound.p99_us)
    return step_judgement::slow;
  return step_judgement::held;
}

std::string format_ms(int64_t us) {
  const uint64_t magnitude =
      us < 0 ? uint64_t{0} - static_cast<uint64_t>(us) : static_cast<uint64_t>(us);
  char text[48];
  std::snprintf(text, sizeof text, "%s%llu.%03llu", us < 0 ? "-" : "", ull(magnitude / 1000),
                ull(magnitude % 1000));
  return text;
}

std::string format_verdict_line(const step_verdict& v, const latency_bound& bound,
                                const daemon_cost* daemon) {
  std::string out;
  append_format(out, "verdict step %llu: rate %s/s, sent %llu, received %llu, missing %llu ",
                ull(v.step), format_rate(v.rate).c_str(), ull(v.sent), ull(v.received),
                ull(v.missing));
  out += accounting_text(v) + ", ";
  append_latency_text(out, v);
  if (daemon != nullptr)
    append_cost_text(out, *daemon);
  switch (v.judgement) {
    case step_judgement::held:
      out += ", held\n";
      break;
    case step_judgement::lost:
      out += ", failed: messages lost\n";
      break;
    case step_judgement::slow:
      out += ", failed: p99 over " + format_ms(bound.p99_us) + " ms\n";
      break;
  }
  return out;
}

std::string format_verdict_keys(const step_verdict& v) {
  std::string out;
  append_format(out,
                ",\"received\":%llu,\"missing\":%llu,\"accounted_by_notices\":", ull(v.received),
                ull(v.missing));
  out += json_count(v.accounted_known, v.by_notices);
  out += ",\"latency\":";
  if (v.gap != latency_gap::none) {
    out += "null";
  } else {
    out += "{\"p50\":" + json_seconds(v.p50_us) + ",\"p90\":" + json_seconds(v.p90_us) +
           ",\"p99\":" + json_seconds(v.p99_us) + ",\"p999\":" + json_seconds(v.p999_us) +
           ",\"max\":" + json_seconds(v.max_us) + "}";
  }
  return out;
}

std::string format_verdict_json(const step_verdict& v) {
  std::string out;
  append_format(out, "{\"step\":%llu,\"rate\":%s,\"sent\":%llu", ull(v.step),
                format_rate(v.rate).c_str(), ull(v.sent));
  out += format_verdict_keys(v);
  out += ",\"accounted_by_statistics\":" + json_count(v.has_statistics, v.by_statistics);
  out += ",\"accounted_by_kernel\":" + json_count(v.has_kernel, v.by_kernel);
  out += ",\"count_never_came\":";
  out += v.count_never_came ? "true" : "false";
  append_format(out, ",\"latency_measured\":%llu,\"latency_gap\":", ull(v.measured));
  out += v.gap == latency_gap::none ? std::string("null")
                                    : std::string("\"") + text_of(v.gap).json + "\"";
  out += ",\"held\":";
  out += v.judgement == step_judgement::held ? "true" : "false";
  out += ",\"failed\":";
  switch (v.judgement) {
    case step_judgement::held:
      out += "null}\n";
      break;
    case step_judgement::lost:
      out += "\"loss\"}\n";
      break;
    case step_judgement::slow:
      out += "\"p99\"}\n";
      break;
  }
  return out;
}

ramp_knee find_knee(const std::vector<step_verdict>& verdicts, size_t requested) {
  ramp_knee knee;
  for (size_t i = 0; i < verdicts.size(); ++i) {
    const step_verdict& v = verdicts[i];
    if (v.judgement != step_judgement::held) {
      knee.failed = true;
      knee.failed_at = i;
      break;
    }
    if (!knee.any_held || v.rate > verdicts[knee.capacity].rate)
      knee.capacity = i;
    knee.any_held = true;
  }
  knee.all_held = !knee.failed && verdicts.size() == requested && requested > 0;
  return knee;
}

std::string format_knee_line(const std::vector<step_verdict>& verdicts, const ramp_knee& knee,
                             const std::vector<millirate>& rates, const latency_bound& bound) {
  std::string out = "knee: ";
  if (knee.all_held) {
    const step_verdict& top = verdicts[knee.capacity];
    return out + "every rate held, up to " + format_rate(top.rate) + "/s (" + p99_text(top) + ")\n";
  }
  if (knee.any_held) {
    const step_verdict& top = verdicts[knee.capacity];
    out += "capacity " + format_rate(top.rate) + "/s (" + p99_text(top) + "), ";
  } else {
    out += "capacity none, ";
  }
  if (!knee.failed) {
    // Cut short: the first step without a verdict.
    const size_t next = verdicts.size();
    if (next < rates.size())
      return out + "stopped before " + format_rate(rates[next]) + "/s was judged\n";
    return out + "stopped before every rate was judged\n";
  }
  const step_verdict& f = verdicts[knee.failed_at];
  out += "failed at " + format_rate(f.rate) + "/s: ";
  if (f.judgement == step_judgement::lost) {
    append_format(out, "missing %llu of %llu ", ull(f.missing), ull(f.sent));
    out += accounting_text(f) + "\n";
  } else {
    out += p99_text(f) + ", over the bound of " + format_ms(bound.p99_us) + " ms\n";
  }
  return out;
}
