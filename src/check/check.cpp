#include "check/check.h"

#include <unistd.h>

#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "check/log_line.h"
#include "check/words.h"
#include "cli/run_settings.h"

namespace {

constexpr size_t buffer_size = size_t{1} << 20;

[[noreturn]] void print_check_usage() {
  std::fputs("usage: syslog-burst-check [-t tag] [-r report] [-i max identical] [-j] [file ...]\n",
             stderr);
  std::exit(check_error);
}

// The -t ident as the shortcut below compares it: a word and a mask where it
// fits in eight bytes.
struct tag_word {
  bool any = true;  // no -t: every ident
  std::string_view text;
  bool short_tag = false;
  uint64_t word = 0;
  uint64_t mask = 0;
};

tag_word make_tag_word(const char* tag) {
  tag_word t;
  if (tag == nullptr)
    return t;
  t.any = false;
  t.text = tag;
  if constexpr (std::endian::native == std::endian::little) {
    if (t.text.size() <= 8) {
      t.short_tag = true;
      std::memcpy(&t.word, t.text.data(), t.text.size());
      t.mask = t.text.size() == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * t.text.size())) - 1;
    }
  }
  return t;
}

// The commonest line of a load test's log -- "... TAG: test message N", N of
// one to seven digits without a sign -- matched, filtered and counted in a
// few word operations. Any other line is left alone (false), for count_line.
bool count_common_line(std::string_view line, const tag_word& tag, check_tally& tally) {
  if constexpr (std::endian::native != std::endian::little) {
    return false;
  }
  const char* begin = line.data();
  const char* end = begin + line.size();
  // At least "x: test message " and eight bytes that end in the digits.
  if (line.size() < 8 + 16)
    return false;
  const uint64_t w = load_word(end - 8);
  const uint64_t other = ~digit_bytes(w) & (0x80 * byte_ones);
  const ptrdiff_t count = std::countl_zero(other) / 8;
  const char* digits = end - count;
  if (other == 0 || count == 0 || digits[-1] == '-' || (digits[0] == '0' && count > 1) ||
      !ends_with_message_text(digits) || digits[-15] != ':' || digits[-14] != ' ') {
    return false;
  }
  if (!tag.any) {
    const char* ident = digits - 15 - tag.text.size();
    if (ident < begin || (ident > begin && ident[-1] != ' ' && ident[-1] != '>'))
      return false;
    // Eight bytes from ident lie inside the line: the message text follows it.
    if (tag.short_tag ? (load_word(ident) & tag.mask) != tag.word
                      : std::memcmp(ident, tag.text.data(), tag.text.size()) != 0) {
      return false;
    }
  }
  tally_one(tally, static_cast<int32_t>(last_digits_value(w, count)));
  return true;
}

// tag is settings.tag as a view, measured once rather than per line.
void count_line(std::string_view line, const check_settings& settings, std::string_view tag,
                check_tally& tally) {
  const parsed_line parsed = parse_log_line(line);
  switch (parsed.kind) {
    case line_kind::other:
      return;
    case line_kind::drop_notice:
      ++tally.drop_notices;
      tally.dropped_reported += parsed.dropped;
      return;
    case line_kind::message:
    case line_kind::repeat:
      break;
  }
  if (settings.tag != nullptr && !parsed.any_ident && !ident_matches(parsed.header, tag)) {
    return;
  }
  if (parsed.kind == line_kind::repeat) {
    tally.folded += parsed.copies;
    ++tally.fold_lines;
  }
  tally_message(tally, parsed.number, parsed.copies);
}

// Calls each_line for every line of in, without its newline. A line longer
// than the buffer is cut there and the rest of it skipped.
template <typename F>
bool for_each_line(std::FILE* in, F each_line) {
  static char buffer[buffer_size];
  size_t held = 0;
  bool skipping = false;
  for (;;) {
    const size_t got = std::fread(buffer + held, 1, buffer_size - held, in);
    const size_t end = held + got;
    size_t start = 0;
    while (const void* found = std::memchr(buffer + start, '\n', end - start)) {
      const size_t newline = static_cast<size_t>(static_cast<const char*>(found) - buffer);
      if (!skipping)
        each_line(std::string_view(buffer + start, newline - start));
      skipping = false;
      start = newline + 1;
    }
    if (got == 0) {
      if (end > start && !skipping)
        each_line(std::string_view(buffer + start, end - start));
      return !std::ferror(in);
    }
    held = end - start;
    if (held == buffer_size) {
      if (!skipping)
        each_line(std::string_view(buffer, held));
      skipping = true;
      held = 0;
    } else {
      std::memmove(buffer, buffer + start, held);
    }
  }
}

void append(std::string& out, const char* format, auto... values) {
  char line[256];
  const int n = std::snprintf(line, sizeof line, format, values...);
  if (n > 0)
    out.append(line, std::min(static_cast<size_t>(n), sizeof line - 1));
}

unsigned long long ull(uint64_t v) {
  return static_cast<unsigned long long>(v);
}

void append_ranges(std::string& out, const check_tally& t) {
  const uint64_t kept = std::min<uint64_t>(t.missing_range_count, max_ranges);
  for (uint64_t i = 0; i < kept; ++i) {
    const number_range& r = t.missing_ranges[i];
    append(out, i == 0 ? " %d" : ", %d", shown_number(r.first));
    if (r.last != r.first)
      append(out, "-%d", shown_number(r.last));
  }
  if (t.missing_range_count > kept)
    out += ", ...";
}

}  // namespace

check_settings read_check_options(int argc, char** argv) {
  check_settings settings;
  int option;
  while ((option = getopt(argc, argv, "t:r:i:j")) != -1) {
    switch (option) {
      case 't':
        settings.tag = optarg;
        break;
      case 'r':
        settings.report = optarg;
        break;
      case 'i':
        settings.max_identical = convert_number(optarg);
        break;
      case 'j':
        settings.json = true;
        break;
      default:
        print_check_usage();
    }
  }
  return settings;
}

bool scan_stream(std::FILE* in, const check_settings& settings, check_tally& tally,
                 uint64_t& lines) {
  const std::string_view tag = settings.tag != nullptr ? settings.tag : "";
  const tag_word common_tag = make_tag_word(settings.tag);
  return for_each_line(in, [&](std::string_view line) {
    ++lines;
    if (!count_common_line(line, common_tag, tally))
      count_line(line, settings, tag, tally);
  });
}

bool read_report(std::FILE* in, int32_t max_identical, burst_plan& plan, std::string& error) {
  plan = make_plan(max_identical);
  uint64_t number = 0;
  bool consistent = true;
  const bool read = for_each_line(in, [&](std::string_view line) {
    ++number;
    uint32_t burst = 0;
    uint32_t total = 0;
    if (consistent && parse_report_line(line, burst, total) && !add_burst(plan, burst, total)) {
      consistent = false;
      error = "line " + std::to_string(number) + ": the total does not follow from the line before";
    }
  });
  if (!read) {
    error = "read error";
    return false;
  }
  if (consistent && plan.bursts.empty())
    error = "no burst report lines";
  return consistent && !plan.bursts.empty();
}

const char* check_result(const check_tally& t) {
  if (t.received == 0 && (t.plan == nullptr || plan_total(*t.plan) == 0)) {
    return "nothing received";
  }
  if (t.missing > 0)
    return "loss";
  return tally_ok(t) ? "ok" : "mismatch";
}

std::string format_summary(const check_tally& t, uint64_t lines) {
  std::string out;
  append(out, "lines read: %llu\n", ull(lines));
  append(out, "received: %llu messages", ull(t.received));
  if (t.received > 0) {
    append(out, ", numbers %d to %d", shown_number(t.lowest), shown_number(t.highest));
  }
  append(out, " (%llu folded by repeat reduction in %llu lines)\n", ull(t.folded),
         ull(t.fold_lines));
  if (t.plan != nullptr) {
    append(out, "sent: %llu messages in %llu bursts\n", ull(plan_total(*t.plan)),
           ull(t.plan->bursts.size()));
  }
  append(out, "missing: %llu", ull(t.missing));
  if (t.missing_range_count > 0) {
    append(out, " in %llu ranges:", ull(t.missing_range_count));
    append_ranges(out, t);
  }
  out += '\n';
  append(out, "duplicated: %llu\n", ull(t.duplicated));
  if (t.plan != nullptr)
    append(out, "unexpected: %llu\n", ull(t.unexpected));
  append(out, "out of order: %llu (late: %llu)\n", ull(t.out_of_order), ull(t.late));
  append(out, "daemon drop notices: %llu (messages they give as dropped: %llu)\n",
         ull(t.drop_notices), ull(t.dropped_reported));
  for (size_t b = 0; b < t.bursts.size(); ++b) {
    const burst_tally& bt = t.bursts[b];
    append(out, "burst %llu: sent %llu, received %llu, missing %llu, duplicated %llu\n", ull(b + 1),
           ull(bt.expected), ull(bt.received), ull(bt.missing), ull(bt.duplicated));
  }
  append(out, "result: %s\n", check_result(t));
  return out;
}

std::string format_json(const check_tally& t, uint64_t lines) {
  std::string out = "{";
  append(out, "\"lines\":%llu,\"received\":%llu,\"folded\":%llu,\"fold_lines\":%llu,", ull(lines),
         ull(t.received), ull(t.folded), ull(t.fold_lines));
  if (t.received > 0) {
    append(out, "\"lowest\":%d,\"highest\":%d,", shown_number(t.lowest), shown_number(t.highest));
  }
  if (t.plan != nullptr) {
    append(out, "\"sent\":%llu,\"unexpected\":%llu,\"bursts\":[", ull(plan_total(*t.plan)),
           ull(t.unexpected));
    for (size_t b = 0; b < t.bursts.size(); ++b) {
      const burst_tally& bt = t.bursts[b];
      append(out, "%s{\"sent\":%llu,\"received\":%llu,\"missing\":%llu,\"duplicated\":%llu}",
             b == 0 ? "" : ",", ull(bt.expected), ull(bt.received), ull(bt.missing),
             ull(bt.duplicated));
    }
    out += "],";
  }
  append(out, "\"missing\":%llu,\"missing_range_count\":%llu,\"missing_ranges\":[", ull(t.missing),
         ull(t.missing_range_count));
  const uint64_t kept = std::min<uint64_t>(t.missing_range_count, max_ranges);
  for (uint64_t i = 0; i < kept; ++i) {
    append(out, "%s[%d,%d]", i == 0 ? "" : ",", shown_number(t.missing_ranges[i].first),
           shown_number(t.missing_ranges[i].last));
  }
  append(out, "],\"duplicated\":%llu,\"out_of_order\":%llu,\"late\":%llu,", ull(t.duplicated),
         ull(t.out_of_order), ull(t.late));
  append(out, "\"drop_notices\":%llu,\"dropped_reported\":%llu,\"result\":\"%s\"}\n",
         ull(t.drop_notices), ull(t.dropped_reported), check_result(t));
  return out;
}
