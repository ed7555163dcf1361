/*
 * Reads the checker's command line, feeds logs line by line into a tally, and turns the tally into
 * a verdict and a text or JSON report. read_check_options comes first, since its settings decide
 * what scan_stream looks for; read_report builds the plan that sent counts are taken from.
 * scan_stream can add several streams to one tally. The outcome functions and the two formatters
 * only read the tally, so it has to be complete by then; both formatters take their loss figures
 * from account_for_loss and their result from check_outcome_of.
 */
#include "check/check.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "check/count_line.h"
#include "check/each_line.h"
#include "check/fleet.h"
#include "check/line_matcher.h"
#include "check/newlines.h"
#include "wire/wire.h"

namespace {

constexpr char usage_line[] =
    "usage: syslog-burst-check [-t tag] [-H host] [-r report] [-i max identical] [-j]\n"
    "                          [-N sender] [-k drops] [file ...]\n"
    "       syslog-burst-check --sender='HOST IDENT REPORT [MAX]' ... | -S senders-file\n"
    "                          [-j] [-N sender] [-k drops] [file ...]\n";

// With help, the usage line and the options on standard output, exit status
// 0 (check_error when that cannot be written); without, the usage line on
// standard error and check_error.
[[noreturn]] void print_check_usage(bool help) {
  if (!help) {
    std::fputs(usage_line, stderr);
    std::exit(check_error);
  }
  const bool written =
      std::fputs(usage_line, stdout) != EOF &&
      std::fputs(
          "  -t, --tag=TAG            only messages of this ident count\n"
          "  -H, --host=HOST          only messages of this host (HOSTNAME field) count\n"
          "  -r, --report=FILE        the tool's standard output: compare with what it "
          "sent\n"
          "  -i, --max-identical=N    the -i value the tool ran with (default 0)\n"
          "  -j, --json               one JSON object instead of the summary lines\n"
          "  -N, --notices-of=SENDER  drop notices naming SENDER (a pid, a unit, a daemon's\n"
          "                           input such as imjournal) are the run's; repeatable\n"
          "  -k, --kernel-drops=N     N messages dropped where no daemon logs it (the\n"
          "                           kernel's receive-buffer errors), to explain the loss\n"
          "      --sender='HOST IDENT REPORT [MAX]'\n"
          "                           check this sender too ('-' for any host or ident,\n"
          "                           or for no report); repeatable\n"
          "  -S, --senders=FILE       check the senders of FILE, one a line\n"
          "      --help               print this help and exit\n"
          "      --version            print the version and exit\n"
          "Reads the named logs, or standard input. Exit status: 0 everything arrived "
          "as sent,\n1 loss or mismatch, 2 bad command line or input.\n",
          stdout) != EOF &&
      std::fflush(stdout) == 0;
  std::exit(written ? check_ok : check_error);
}

// A command line that cannot be read as given: the reason and the usage
// line on standard error, exit status check_error.
[[noreturn]] void fail_options(const std::string& reason) {
  std::fprintf(stderr, "syslog-burst-check: %s\n", reason.c_str());
  print_check_usage(false);
}

// The version line on standard output, exit status 0 (check_error when it
// cannot be written).
[[noreturn]] void print_check_version() {
  const bool written = std::fputs("syslog-burst-check " SYSLOG_BURST_VERSION "\n", stdout) != EOF &&
                       std::fflush(stdout) == 0;
  std::exit(written ? check_ok : check_error);
}

// message_number as the reading threads call it, the commonest line
// decided inline.
int64_t classify_line(std::string_view line, const void* finder) {
  // The void pointer hides the type from the compiler: what scan_lines hands to for_each_line
  // beside this function must be a message_finder.
  return message_number(*static_cast<const message_finder*>(finder), line);
}

// A result longer than 255 bytes is cut there, and a formatting error adds nothing. Text of
// unknown length, such as the tag, is therefore added with += and not through here.
void append(std::string& out, const char* format, auto... values) {
  char line[256];
  const int n = std::snprintf(line, sizeof line, format, values...);
  if (n > 0)
    out.append(line, std::min(static_cast<size_t>(n), sizeof line - 1));
}

// uint64_t may be unsigned long, while %llu takes unsigned long long; a variadic call does not
// convert between them.
unsigned long long ull(uint64_t v) {
  return static_cast<unsigned long long>(v);
}

// missing_range_count counts every range, but only the first max_ranges are read from
// missing_ranges, so the loop stops at the smaller of the two. The ranges 3 to 3 and 7 to 9 give "
// 3, 7-9", and ", ..." follows when there were more than are kept.
void append_ranges(std::string& out, const check_tally& t) {
  const uint64_t kept = std::min<uint64_t>(t.missing_range_count, max_ranges);
  for (uint64_t i = 0; i < kept; ++i) {
    const number_range& r = t.missing_ranges[i];
    const int32_t first = shown_number(r.first);
    const int32_t last = shown_number(r.last);
    append(out, i == 0 ? " %d" : ", %d", first);
    // "1--5" would read as a minus either way: a negative end takes "..".
    if (r.last != r.first)
      append(out, first < 0 || last < 0 ? "..%d" : "-%d", last);
  }
  if (t.missing_range_count > kept)
    out += ", ...";
}

// The burst a range fell in, as the summary names it.
std::string burst_name(const check_tally& t, size_t b) {
  // An index past the reported bursts stands for what was sent after the last report line. Indexes
  // count from 0, names from 1.
  return b < t.bursts.size() ? "burst " + std::to_string(b + 1) : "the unreported final burst";
}

// When each kept missing range fell in its burst, as far as the times say.
void append_range_times(std::string& out, const check_tally& t) {
  const uint64_t kept = std::min<uint64_t>(t.missing_range_count, max_ranges);
  for (uint64_t i = 0; i < kept; ++i) {
    const number_range& r = t.missing_ranges[i];
    const range_time rt = time_of_range(t.times, r.first, r.last);
    // No time on either side of the range: it gets no line here, though append_ranges still lists
    // it.
    if (!rt.before_known && !rt.after_known)
      continue;
    const int32_t first = shown_number(r.first);
    const int32_t last = shown_number(r.last);
    append(out, "missing %d", first);
    if (r.last != r.first)
      append(out, first < 0 || last < 0 ? "..%d" : "-%d", last);
    out += " in " + burst_name(t, rt.burst);
    if (rt.after_known) {
      out += ": between the messages written " + format_duration(rt.before, t.times.resolution) +
             " and " + format_duration(rt.after, t.times.resolution) + " after the burst's first\n";
    } else {
      out += ": after the message written " + format_duration(rt.before, t.times.resolution) +
             " after the burst's first, the run's last\n";
    }
  }
}

// A burst's drain time as JSON: seconds, or null when nothing of it was timed.
void append_drain(std::string& out, const burst_times& times, size_t b) {
  // The flags are tested before bursts is indexed, so a tally without times never reaches the
  // lookup.
  if (!times.active || !times.started || !times.bursts[b].seen) {
    out += "null";
    return;
  }
  out += format_seconds(times.bursts[b].last - times.bursts[b].first, times.resolution);
}

// The length of the well-formed UTF-8 sequence at the start of s (no
// overlong form, no surrogate, nothing above U+10FFFF), or 0.
size_t utf8_sequence_length(std::string_view s) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  // low and high bound the second byte alone. After most leads it is any continuation byte; E0 and
  // F0 raise the lower bound to keep out overlong forms, ED lowers the upper one to keep out
  // surrogates, and F4 lowers it to stop at U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  // The size is compared first, so byte(1) and the bytes of the loop below exist when they are
  // read.
  if (s.size() < length || byte(1) < low || byte(1) > high)
    return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF)
      return 0;
  }
  return length;
}

// A count as -k takes it: decimal digits alone, at most UINT64_MAX.
bool read_drop_count(const char* text, uint64_t& value) {
  value = 0;
  // Without this test an empty argument would pass the loop untouched and count as 0.
  if (*text == '\0')
    return false;
  for (const char* p = text; *p != '\0'; ++p) {
    // A character below '0' wraps to a huge unsigned value, so the single test digit > 9 catches
    // both sides: '-' becomes 4294967293.
    const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
    // Tests for overflow before the multiplication. With value at 1844674407370955161 a digit of 5
    // still fits and gives UINT64_MAX; a digit of 6 lowers the bound by one and is refused.
    if (digit > 9 || value > (UINT64_MAX - digit) / 10)
      return false;
    value = value * 10 + digit;
  }
  return true;
}

}  // namespace

// Returns only when the whole command line could be read; help, version and every error exit from
// inside. tag, report and host are kept as pointers into argv, so argv has to outlive the
// settings.
check_settings read_check_options(int argc, char** argv) {
  // Values past the range of a char for the options that have no short form.
  enum { help_option = 256, version_option, sender_option };
  static const option long_options[] = {
      {"tag", required_argument, nullptr, 't'},
      {"report", required_argument, nullptr, 'r'},
      {"max-identical", required_argument, nullptr, 'i'},
      {"json", no_argument, nullptr, 'j'},
      {"notices-of", required_argument, nullptr, 'N'},
      {"kernel-drops", required_argument, nullptr, 'k'},
      {"host", required_argument, nullptr, 'H'},
      {"sender", required_argument, nullptr, sender_option},
      {"senders", required_argument, nullptr, 'S'},
      {"help", no_argument, nullptr, help_option},
      {"version", no_argument, nullptr, version_option},
      {nullptr, 0, nullptr, 0},
  };
  check_settings settings;
  // Set by each option that describes a single sender, to be compared with the list of senders
  // once all options are read.
  bool one_sender = false;
  int found;
  while ((found = getopt_long(argc, argv, "t:r:i:jN:k:H:S:", long_options, nullptr)) != -1) {
    switch (found) {
      case 't':
        settings.tag = optarg;
        one_sender = true;
        break;
      case 'r':
        settings.report = optarg;
        one_sender = true;
        break;
      case 'i':
        settings.max_identical = convert_number(optarg);
        one_sender = true;
        break;
      case 'j':
        settings.json = true;
        break;
      case 'N':
        settings.notices_of.emplace_back(optarg);
        break;
      case 'k':
        if (!read_drop_count(optarg, settings.kernel_drops))
          fail_options(std::string("-k takes a count of messages, not '") + optarg + "'");
        // Kept apart from the count, so that -k 0 still differs from no -k: the reports then show
        // 0 by kernel drops instead of leaving the figure out or giving null.
        settings.has_kernel_drops = true;
        break;
      case 'H':
        settings.host = optarg;
        one_sender = true;
        break;
      case sender_option: {
        check_sender sender;
        std::string error;
        if (!parse_sender(optarg, sender, error))
          fail_options(std::string("--sender '") + optarg + "': " + error);
        settings.senders.push_back(std::move(sender));
        break;
      }
      case 'S': {
        std::FILE* in = std::fopen(optarg, "rb");
        std::string error;
        if (in == nullptr)
          fail_options(std::string("cannot open ") + optarg + ": " + std::strerror(errno));
        const bool read = read_senders(in, settings.senders, error);
        // Closed before the result is looked at, because fail_options does not return; the reason
        // is already in error.
        std::fclose(in);
        if (!read)
          fail_options(std::string(optarg) + ": " + error);
        if (settings.senders.empty())
          fail_options(std::string(optarg) + ": no senders");
        break;
      }
      case help_option:
        // No break is needed here or after the version: both functions are noreturn.
        print_check_usage(true);
      case version_option:
        print_check_version();
      default:
        print_check_usage(false);
    }
  }
  // Checked after the loop, so the order of the options on the command line makes no difference.
  if (one_sender && !settings.senders.empty())
    fail_options("-t, -H, -r and -i are for one sender: give each of several its own --sender");
  return settings;
}

namespace {

// The lines of in into tally; timed when its times are kept, as a template
// argument, so that a reading without them pays nothing for them.
template <bool timed>
bool scan_lines(std::FILE* in, const line_matcher& matcher, const message_finder& finder,
                check_tally& tally, scan_state& state, uint64_t& read) {
  // for_each_line gets the classifier as a template argument and the finder as its context, and
  // hands each line over with the number found for it. A line with a number goes straight to the
  // tally; the others take the slower way through count_line, which needs the matcher and the
  // state.
  return for_each_line<classify_line>(
      in, &finder,
      [&](std::string_view line, int64_t number) {
        ++read;
        if (number != no_message_number) {
          count_message<timed>(tally, static_cast<int32_t>(number), line);
        } else {
          // The line's position, counted from 1 within this stream, has to be in the state before
          // count_line uses it.
          state.at = read;
          count_line(line, matcher, tally, state);
        }
      },
      [&] {
        ++read;
        // The cut line becomes the previous line, with no number, so that the message before it is
        // no longer taken for the one just read.
        state.previous_at = read;
        state.previous = no_message_number;
        tally_cut_line(tally);
      },
      [&] {
        if constexpr (timed)
          times_hold(tally.times);
      });
}

}  // namespace

// Adds one stream to tally and its line count to lines, also when reading fails, so that a caller
// can go through several logs with the same two. The scan_state is new for each call: what was
// remembered of one stream's last line does not carry over into the next.
bool scan_stream(std::FILE* in, const check_settings& settings, check_tally& tally,
                 uint64_t& lines) {
  const line_matcher_ptr matcher = make_line_matcher(settings.tag);
  // Made from the matcher, so the matcher is declared first and outlives it.
  const message_finder finder = make_message_finder(*matcher);
  tally.notices.any_sender = settings.tag == nullptr;
  tally.notices.named = settings.notices_of;
  scan_state state;
  state.count_no_ident = settings.tag != nullptr;
  uint64_t read = 0;
  // Whether times are kept is decided once per stream, so times.active must be set before the
  // call.
  const bool ok = tally.times.active ? scan_lines<true>(in, *matcher, finder, tally, state, read)
                                     : scan_lines<false>(in, *matcher, finder, tally, state, read);
  lines += read;
  return ok;
}

// Replaces plan, whatever it held. Each total must be the one before plus the burst: after "100,
// total 100" a burst of 100 must give total 200. On false, plan may still hold the bursts before
// the line that failed, and is not to be used.
bool read_report(std::FILE* in, int32_t max_identical, burst_plan& plan, std::string& error) {
  plan = make_plan(max_identical);
  uint64_t number = 0;
  bool consistent = true;
  const bool read = for_each_line<nullptr>(
      in, nullptr,
      [&](std::string_view line, int64_t) {
        ++number;
        uint32_t burst = 0;
        uint32_t total = 0;
        if (parse_report_line(line, burst, total)) {
          // After the first mismatch nothing more is added and error keeps the first line's
          // number, while the reading goes on to the end.
          if (consistent && !add_burst(plan, burst, total)) {
            consistent = false;
            error = "line " + std::to_string(number) +
                    ": the total does not follow from the line before";
          }
        } else if (!plan.bursts.empty() && parse_pause_line(line)) {
          plan.continues = true;
        }
      },
      [&] { ++number; }, [] {});
  if (!read) {
    // A read error replaces a mismatch noted earlier, since the lines were not all seen.
    error = "read error";
    return false;
  }
  if (consistent && plan.bursts.empty())
    error = "no burst report lines";
  return consistent && !plan.bursts.empty();
}

check_outcome check_outcome_of(const check_tally& t) {
  // An empty log is nothing_received only when there is no plan or the plan sent nothing. With a
  // report of 100 messages, receiving none goes on to the tests below.
  if (t.received == 0 && (t.plan == nullptr || plan_total(*t.plan) == 0)) {
    return check_outcome::nothing_received;
  }
  // A daemon that says it dropped messages of the run lost them, whether
  // or not the numbers show where.
  if (t.missing > 0 || t.drop_notices > 0)
    return check_outcome::loss;
  // Reached only without loss, so a log with both missing and duplicated messages is a loss and
  // not a mismatch.
  return tally_ok(t) ? check_outcome::ok : check_outcome::mismatch;
}

const char* outcome_name(check_outcome outcome, bool token) {
  switch (outcome) {
    case check_outcome::ok:
      return "ok";
    case check_outcome::loss:
      return "loss";
    case check_outcome::mismatch:
      return "mismatch";
    // Leaves the switch because this one outcome is spelled in two ways: with an underscore as a
    // token for JSON, with a space for the summary.
    case check_outcome::nothing_received:
      break;
  }
  return token ? "nothing_received" : "nothing received";
}

const char* check_result(const check_tally& t) {
  return outcome_name(check_outcome_of(t), false);
}

const char* check_result_token(const check_tally& t) {
  return outcome_name(check_outcome_of(t), true);
}

void append_json_string(std::string& out, const char* text) {
  if (text == nullptr) {
    out += "null";
    return;
  }
  out += '"';
  const std::string_view s = text;
  for (size_t i = 0; i < s.size();) {
    // Unsigned, since with a signed char the bytes from 0x80 up would be negative and pass for
    // control characters below.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      append(out, "\\u%04x", static_cast<unsigned>(c));
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (const size_t n = utf8_sequence_length(s.substr(i)); n > 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      // Not UTF-8: the byte as the code point of the same value.
      append(out, "\\u%04x", static_cast<unsigned>(c));
      ++i;
    }
  }
  out += '"';
}

// Splits the missing messages into parts that add up to t.missing. Notices are served first, and
// kernel drops explain only what is left: of 100 missing, with 70 in notices and 50 kernel drops,
// 70 go to the notices, 30 to the kernel and none stay unaccounted. The two min calls also keep
// the unsigned subtractions from wrapping below zero.
loss_account account_for_loss(const check_tally& t, const check_settings& settings) {
  loss_account a;
  a.by_notices = std::min(t.missing, t.dropped_reported);
  if (settings.has_kernel_drops)
    a.by_kernel = std::min(t.missing - a.by_notices, settings.kernel_drops);
  a.unaccounted = t.missing - a.by_notices - a.by_kernel;
  return a;
}

// Builds the summary in a fixed order; lines that would say nothing are left out, so a reader of
// the text cannot count on a line's position. The JSON form is the one with a steady set of keys.
std::string format_summary(const check_tally& t, uint64_t lines, const check_settings& settings) {
  std::string out;
  append(out, "lines read: %llu\n", ull(lines));
  if (t.cut_lines > 0) {
    append(out, "cut lines: %llu (longer than %llu bytes)\n", ull(t.cut_lines),
           ull(max_line_length));
  }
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
  // Without a report only an unreadable repeat count makes any.
  if (t.plan != nullptr || t.unexpected > 0)
    append(out, "unexpected: %llu\n", ull(t.unexpected));
  append(out, "out of order: %llu (late: %llu)\n", ull(t.out_of_order), ull(t.late));
  append(out, "daemon drop notices: %llu (messages they give as dropped: %llu)\n",
         ull(t.drop_notices), ull(t.dropped_reported));
  if (t.other_drop_notices > 0) {
    append(out, "other senders' drop notices: %llu (messages they give as dropped: %llu)\n",
           ull(t.other_drop_notices), ull(t.other_dropped_reported));
  }
  // Shown also without loss when a notice or -k gave a figure, so that drops which no gap confirms
  // are still visible.
  if (t.missing > 0 || t.drop_notices > 0 || settings.has_kernel_drops) {
    const loss_account a = account_for_loss(t, settings);
    append(out, "missing %llu, accounted for by daemon notices: %llu", ull(t.missing),
           ull(a.by_notices));
    if (settings.has_kernel_drops)
      append(out, ", by kernel drops: %llu", ull(a.by_kernel));
    append(out, ", not accounted for: %llu", ull(a.unaccounted));
    // The notices can give more than is missing. With 5 missing and 8 reported, 5 are accounted
    // for and the line adds that the notices give 3 more.
    if (t.dropped_reported > a.by_notices)
      append(out, " (the notices give %llu more)", ull(t.dropped_reported - a.by_notices));
    out += '\n';
  }
  if (t.no_ident > 0) {
    append(out, "messages without an ident: %llu (their lines name none: counted as ",
           ull(t.no_ident));
    // tag may be null, and adding a null pointer to a string is undefined.
    out += settings.tag != nullptr ? settings.tag : "";
    out += "'s)\n";
  }
  const burst_times& times = t.times;
  // Both flags are needed: active says that times are kept, started that there is one to measure
  // from. The uses of times.bursts below rely on this test.
  const bool timed = times.active && times.started;
  for (size_t b = 0; b < t.bursts.size(); ++b) {
    const burst_tally& bt = t.bursts[b];
    append(out, "burst %llu: sent %llu, received %llu, missing %llu, duplicated %llu\n", ull(b + 1),
           ull(bt.expected), ull(bt.received), ull(bt.missing), ull(bt.duplicated));
    if (timed && times.bursts[b].seen) {
      append(
          out, "burst %llu drain: %s\n", ull(b + 1),
          format_duration(times.bursts[b].last - times.bursts[b].first, times.resolution).c_str());
    }
  }
  // The messages after the last report end the run, so their last number is the highest of the
  // whole tally and only the first is stored separately.
  if (t.unreported.received > 0) {
    append(out,
           "unreported final burst: received %llu, missing %llu, duplicated %llu, numbers %d to "
           "%d\n",
           ull(t.unreported.received), ull(t.unreported.missing), ull(t.unreported.duplicated),
           shown_number(t.unreported_first), shown_number(t.highest));
  }
  if (timed) {
    // The last entry of times.bursts belongs to the unreported final burst; the reported ones come
    // before it, at the same indexes as in t.bursts.
    if (times.bursts.back().seen) {
      append(out, "unreported final burst drain: %s\n",
             format_duration(times.bursts.back().last - times.bursts.back().first, times.resolution)
                 .c_str());
    }
    append_range_times(out, t);
  }
  append(out, "result: %s\n", check_result(t));
  return out;
}

// Every key is written whatever the tally holds, with null where a value does not apply, so that a
// reader can rely on the keys being there. The object is built by hand: each piece brings its own
// commas, and those after optional parts sit in both branches. It ends with a newline.
std::string format_json(const check_tally& t, uint64_t lines, const check_settings& settings) {
  std::string out = "{";
  append(out,
         "\"format\":%d,\"lines\":%llu,\"cut_lines\":%llu,\"received\":%llu,\"folded\":%llu,"
         "\"fold_lines\":%llu,",
         json_format_version, ull(lines), ull(t.cut_lines), ull(t.received), ull(t.folded),
         ull(t.fold_lines));
  if (t.received > 0 && tally_has_numbers(t)) {
    append(out, "\"lowest\":%d,\"highest\":%d,", shown_number(t.lowest), shown_number(t.highest));
  } else {
    out += "\"lowest\":null,\"highest\":null,";
  }
  if (t.plan != nullptr)
    append(out, "\"sent\":%llu,", ull(plan_total(*t.plan)));
  else
    out += "\"sent\":null,";
  append(out, "\"unexpected\":%llu,\"bursts\":[", ull(t.unexpected));
  for (size_t b = 0; b < t.bursts.size(); ++b) {
    const burst_tally& bt = t.bursts[b];
    append(out,
           "%s{\"sent\":%llu,\"received\":%llu,\"missing\":%llu,\"duplicated\":%llu,"
           "\"out_of_order\":%llu,\"unexpected\":%llu,\"drain\":",
           b == 0 ? "" : ",", ull(bt.expected), ull(bt.received), ull(bt.missing),
           ull(bt.duplicated), ull(bt.out_of_order), ull(bt.unexpected));
    append_drain(out, t.times, b);
    out += '}';
  }
  out += "],";
  append(out,
         "\"unreported_received\":%llu,\"unreported_missing\":%llu,"
         "\"unreported_duplicated\":%llu,\"unreported_out_of_order\":%llu,"
         "\"unreported_unexpected\":%llu,",
         ull(t.unreported.received), ull(t.unreported.missing), ull(t.unreported.duplicated),
         ull(t.unreported.out_of_order), ull(t.unreported.unexpected));
  if (t.unreported.received > 0) {
    append(out, "\"unreported_first\":%d,\"unreported_last\":%d,", shown_number(t.unreported_first),
           shown_number(t.highest));
  } else {
    out += "\"unreported_first\":null,\"unreported_last\":null,";
  }
  append(out, "\"missing\":%llu,\"missing_range_count\":%llu,\"missing_ranges\":[", ull(t.missing),
         ull(t.missing_range_count));
  // missing_range_count gives the full number of ranges while the array stops at max_ranges, so
  // the two differ when ranges were not kept. A single missing number 3 is the pair [3,3].
  const uint64_t kept = std::min<uint64_t>(t.missing_range_count, max_ranges);
  for (uint64_t i = 0; i < kept; ++i) {
    append(out, "%s[%d,%d]", i == 0 ? "" : ",", shown_number(t.missing_ranges[i].first),
           shown_number(t.missing_ranges[i].last));
  }
  out += "],\"unreported_drain\":";
  // Tested before the index is formed, since size() - 1 would wrap on an empty vector.
  if (t.times.active)
    append_drain(out, t.times, t.times.bursts.size() - 1);
  else
    out += "null";
  out += ",\"time_resolution\":";
  const bool timed = t.times.active && t.times.started;
  out += !timed                                          ? "null"
         : t.times.resolution == time_resolution::second ? "\"second\""
                                                         : "\"microsecond\"";
  out += ",\"missing_range_times\":[";
  // Runs parallel to missing_ranges: entry i belongs to range i. An untimed range therefore gets
  // null here, where the summary drops its line.
  for (uint64_t i = 0; i < kept; ++i) {
    if (i > 0)
      out += ',';
    const range_time rt =
        time_of_range(t.times, t.missing_ranges[i].first, t.missing_ranges[i].last);
    if (!rt.before_known && !rt.after_known) {
      out += "null";
      continue;
    }
    // Bursts count from 1, as in the summary; the unreported final burst is one more than the
    // number of entries in "bursts".
    append(out, "{\"burst\":%llu,\"last_before\":", ull(rt.burst + 1));
    out += format_seconds(rt.before, t.times.resolution);
    out += ",\"first_after\":";
    // Null when no timed message followed the range, which the summary words as the run's last
    // message.
    if (rt.after_known)
      out += format_seconds(rt.after, t.times.resolution);
    else
      out += "null";
    out += '}';
  }
  append(out, "],\"duplicated\":%llu,\"out_of_order\":%llu,\"late\":%llu,", ull(t.duplicated),
         ull(t.out_of_order), ull(t.late));
  const loss_account a = account_for_loss(t, settings);
  append(out,
         "\"drop_notices\":%llu,\"dropped_reported\":%llu,\"other_drop_notices\":%llu,"
         "\"other_dropped_reported\":%llu,\"accounted_by_notices\":%llu,",
         ull(t.drop_notices), ull(t.dropped_reported), ull(t.other_drop_notices),
         ull(t.other_dropped_reported), ull(a.by_notices));
  if (settings.has_kernel_drops)
    append(out, "\"accounted_by_kernel\":%llu,", ull(a.by_kernel));
  else
    out += "\"accounted_by_kernel\":null,";
  append(out, "\"unaccounted\":%llu,\"no_ident\":%llu,\"settings\":{\"tag\":", ull(a.unaccounted),
         ull(t.no_ident));
  append_json_string(out, settings.tag);
  out += ",\"host\":";
  append_json_string(out, settings.host);
  out += ",\"report\":";
  append_json_string(out, settings.report);
  append(out, ",\"max_identical\":%d,\"notices_of\":[", static_cast<int>(settings.max_identical));
  for (size_t i = 0; i < settings.notices_of.size(); ++i) {
    if (i > 0)
      out += ',';
    append_json_string(out, settings.notices_of[i].c_str());
  }
  out += "],\"kernel_drops\":";
  if (settings.has_kernel_drops)
    append(out, "%llu", ull(settings.kernel_drops));
  else
    out += "null";
  // The token form of the outcome, which holds no space and needs no escaping.
  append(out, "},\"result\":\"%s\"}\n", check_result_token(t));
  return out;
}
