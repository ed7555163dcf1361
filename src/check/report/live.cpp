#include "check/report/live.h"

#include <cstdio>

#include "check/report/format.h"
#include "check/report/json.h"

namespace {

// Empty only when host and tag both are; the same test decides whether the JSON form has its host
// and tag keys.
std::string sender_prefix(const settled_burst& b) {
  if (b.host.empty() && b.tag.empty())
    return {};
  std::string prefix = "sender ";
  prefix += b.host;
  prefix += ' ';
  prefix += b.tag;
  prefix += ": ";
  return prefix;
}

}  // namespace

std::string format_settled_burst(const settled_burst& b) {
  const std::string prefix = sender_prefix(b);
  char line[256];
  // index counts from 0 and is shown from 1: index 0 prints as burst 1.
  std::snprintf(line, sizeof line,
                "burst %llu: sent %llu, received %llu, missing %llu, duplicated %llu\n",
                ull(b.index + 1), ull(b.counts.expected), ull(b.counts.received),
                ull(b.counts.missing), ull(b.counts.duplicated));
  std::string out = prefix + line;
  if (b.resolution != time_resolution::none) {
    // line can be reused because out already holds a copy of the counts.
    std::snprintf(line, sizeof line, "burst %llu lag: ", ull(b.index + 1));
    out += prefix + line + format_duration(b.lag, b.resolution) + '\n';
  }
  return out;
}

std::string format_settled_burst_json(const settled_burst& b) {
  std::string out = "{";
  if (!b.host.empty() || !b.tag.empty()) {
    const std::string host(b.host);
    const std::string tag(b.tag);
    out += "\"host\":";
    append_json_string(out, host.c_str());
    out += ",\"tag\":";
    append_json_string(out, tag.c_str());
    out += ',';
  }
  char fields[256];
  std::snprintf(fields, sizeof fields,
                "\"burst\":%llu,\"sent\":%llu,\"received\":%llu,\"missing\":%llu,"
                "\"duplicated\":%llu,\"lag\":",
                ull(b.index + 1), ull(b.counts.expected), ull(b.counts.received),
                ull(b.counts.missing), ull(b.counts.duplicated));
  out += fields;
  // The lag key is written either way, as null when there is no resolution, so each object has it.
  out += b.resolution == time_resolution::none ? "null" : format_seconds(b.lag, b.resolution);
  out += "}\n";
  return out;
}

std::string format_follow_status(const follow_progress& p) {
  char line[256];
  if (p.has_report && p.in_progress && p.sent == 0) {
    std::snprintf(line, sizeof line, "burst %llu in progress: received %llu, %llu msg/s",
                  ull(p.burst), ull(p.received), ull(p.rate));
  } else if (p.has_report && p.in_progress) {
    std::snprintf(line, sizeof line,
                  "burst %llu in progress: received %llu, missing %llu of %llu sent so far, "
                  "%llu msg/s",
                  ull(p.burst), ull(p.received), ull(p.missing), ull(p.sent), ull(p.rate));
  } else if (p.has_report) {
    std::snprintf(line, sizeof line,
                  "burst %llu: received %llu, missing %llu of %llu sent, %llu msg/s", ull(p.burst),
                  ull(p.received), ull(p.missing), ull(p.sent), ull(p.rate));
  } else {
    std::snprintf(line, sizeof line, "received %llu, %llu msg/s", ull(p.received), ull(p.rate));
  }
  return line;
}
