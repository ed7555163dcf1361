#include "ramp/options.h"

#include <getopt.h>

#include <algorithm>

#include "cli/priority_names.h"
#include "wire/wire.h"

const char ramp_usage[] =
    "usage: syslog-burst-ramp --rates=LIST | --ramp=FROM:TO:FACTOR [--step=SECONDS]\n"
    "                         [--pause=SECONDS] [-t tag] [-p pri] [-j] [--daemon=PID|NAME]\n"
    "                         [--start-at=TIME] [--no-progress]\n"
    "                         [--log=FILE [--max-p99=MS] [--settle=SECONDS] [-k drops]\n"
    "                          [--daemon-drops=N] [-N sender] [--notices-from=FILE]\n"
    "                          [--plot=FILE]]\n";

const char ramp_help[] =
    "  --rates=LIST             the steps' rates, messages a second, apart by commas\n"
    "  --ramp=FROM:TO:FACTOR    steps at FROM, FROM*FACTOR, ... while below TO, then TO\n"
    "  --step=SECONDS           the length of each step (default 10)\n"
    "  --pause=SECONDS          the pause between two steps (default 2)\n"
    "  -t, --tag=TAG            the ident of the messages (default test)\n"
    "  -p, --priority=PRI       their priority, a number or facility.level (default 5)\n"
    "  -j, --json               the whole run as one JSON line at the end\n"
    "  --daemon=PID|NAME        each step's CPU and memory of this process, or of the\n"
    "                           processes of this name; repeatable (Linux only)\n"
    "  --start-at=TIME          start the first step at TIME: seconds since 1970, or\n"
    "                           an RFC 3339 time such as 2027-01-03T10:00:00Z\n"
    "  --no-progress            no status line on a terminal's standard error\n"
    "  --log=FILE               read the daemon's log as the run goes ('-': standard\n"
    "                           input), judge each step, stop at the first that fails\n"
    "  --max-p99=MS             with --log: a step whose p99 latency passes MS\n"
    "                           milliseconds fails too\n"
    "  --settle=SECONDS         with --log: how long nothing of a step must come\n"
    "                           before it is judged (default 2)\n"
    "  -k, --kernel-drops=N     with --log: N messages dropped where no daemon logs it\n"
    "      --daemon-drops=N     with --log: N messages the daemon's statistics dropped\n"
    "  -N, --notices-of=SENDER  with --log: drop notices naming SENDER are the run's\n"
    "      --notices-from=FILE  with --log: read FILE for drop notices only, as it goes\n"
    "      --plot=FILE          with --log: write a picture of the run to FILE, an SVG,\n"
    "                           with the daemon's CPU of each step under --daemon\n"
    "  --help                   print this help and exit\n"
    "  --version                print the version and exit\n"
    "Prints a line for each step and each pause; with --log a verdict line after\n"
    "each step and the knee line at the end. Exit status: 0 every step went out (with\n"
    "--log: and every rate held), 1 with --log a rate that failed, 2 bad command\n"
    "line, a log that cannot be read or output that could not be written, 130 or\n"
    "143 a step cut by INT or TERM.\n";

const char ramp_version[] = "syslog-burst-ramp " SYSLOG_BURST_VERSION "\n";

namespace {

// Splits text at the first sep: head before it, text after (empty when none).
std::string_view take_field(std::string_view& text, char sep) {
  const size_t at = text.find(sep);
  const std::string_view head = text.substr(0, at);
  text = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
  return head;
}

bool parse_rate(std::string_view text, millirate& rate) {
  return parse_decimal(text, 3, max_millirate, rate) && rate > 0;
}

const char rate_rule[] =
    "messages a second, above 0 and at most 10000000, with at most three decimals";

// A step's length: above 0, to the microsecond.
bool read_step(const char* text, int64_t& us) {
  int64_t value = 0;
  if (!parse_decimal(text, 6, max_step_us, value) || value == 0)
    return false;
  us = value;
  return true;
}

// Microseconds as seconds, trailing zeros and point dropped, for a message.
std::string trimmed_seconds(int64_t us) {
  std::string text = format_seconds(us, 6);
  while (text.back() == '0')
    text.pop_back();
  if (text.back() == '.')
    text.pop_back();
  return text;
}

// Days from 1970-01-01 to year-month-day of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = year / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// Exactly count digits at the front of text, into value.
bool take_digits(std::string_view& text, size_t count, int64_t& value) {
  if (text.size() < count)
    return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
    value = value * 10 + (text[i] - '0');
  }
  text.remove_prefix(count);
  return true;
}

bool take_char(std::string_view& text, std::string_view allowed) {
  if (text.empty() || allowed.find(text[0]) == std::string_view::npos)
    return false;
  text.remove_prefix(1);
  return true;
}

bool parse_rfc3339(std::string_view text, int64_t& us) {
  int64_t year, month, day, hour, minute, second;
  if (!take_digits(text, 4, year) || !take_char(text, "-") || !take_digits(text, 2, month) ||
      !take_char(text, "-") || !take_digits(text, 2, day) || !take_char(text, "Tt ") ||
      !take_digits(text, 2, hour) || !take_char(text, ":") || !take_digits(text, 2, minute) ||
      !take_char(text, ":") || !take_digits(text, 2, second)) {
    return false;
  }
  static const int days_in_month[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12 || day < 1 || day > days_in_month[month - 1] ||
      (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 60) {
    return false;
  }
  int64_t fraction = 0;
  if (!text.empty() && text[0] == '.') {
    text.remove_prefix(1);
    int digits = 0;
    while (!text.empty() && text[0] >= '0' && text[0] <= '9') {
      if (++digits > 6)
        return false;
      fraction = fraction * 10 + (text[0] - '0');
      text.remove_prefix(1);
    }
    if (digits == 0)
      return false;
    for (; digits < 6; ++digits)
      fraction *= 10;
  }
  int64_t offset_minutes = 0;
  if (take_char(text, "Zz")) {
  } else if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    const int64_t sign = text[0] == '-' ? -1 : 1;
    text.remove_prefix(1);
    int64_t offset_hour, offset_minute;
    if (!take_digits(text, 2, offset_hour) || !take_char(text, ":") ||
        !take_digits(text, 2, offset_minute) || offset_hour > 23 || offset_minute > 59) {
      return false;
    }
    offset_minutes = sign * (offset_hour * 60 + offset_minute);
  } else {
    return false;
  }
  if (!text.empty())
    return false;
  // A leap second is read as the second after it.
  const int64_t seconds = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 +
                          second - offset_minutes * 60;
  us = seconds * 1000000 + fraction;
  return true;
}

}  // namespace

bool parse_rate_list(std::string_view text, std::vector<millirate>& rates, std::string& error) {
  rates.clear();
  // One field more than commas: "" is one empty field, "1," two.
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(',', start);
    const std::string_view field = text.substr(start, end - start);
    millirate rate = 0;
    if (!parse_rate(field, rate)) {
      error = "--rates: '" + std::string(field) + "' is not a rate: " + rate_rule;
      return false;
    }
    if (rates.size() == max_steps) {
      error = "--rates: more than " + std::to_string(max_steps) + " steps";
      return false;
    }
    rates.push_back(rate);
    if (end == std::string_view::npos)
      return true;
    start = end + 1;
  }
}

bool parse_ramp(std::string_view text, std::vector<millirate>& rates, std::string& error) {
  rates.clear();
  std::string_view rest = text;
  const std::string_view from_text = take_field(rest, ':');
  const std::string_view to_text = take_field(rest, ':');
  const std::string_view factor_text = rest;
  millirate from = 0;
  millirate to = 0;
  int64_t factor_micro = 0;
  if (std::count(text.begin(), text.end(), ':') != 2) {
    error = "--ramp takes FROM:TO:FACTOR, such as 1000:64000:2, not '" + std::string(text) + "'";
    return false;
  }
  if (!parse_rate(from_text, from) || !parse_rate(to_text, to)) {
    error =
        "--ramp: FROM and TO are " + std::string(rate_rule) + ", not '" + std::string(text) + "'";
    return false;
  }
  if (from > to) {
    error = "--ramp: FROM is above TO in '" + std::string(text) + "'";
    return false;
  }
  if (!parse_decimal(factor_text, 6, INT64_MAX, factor_micro) || factor_micro <= 1000000) {
    error = "--ramp: FACTOR is a number above 1 with at most six decimals, not '" +
            std::string(factor_text) + "'";
    return false;
  }
  // In double arithmetic, each operation rounded as IEEE 754 rounds it on
  // every platform the ramp is built for, so that the rates are the same.
  const double factor = static_cast<double>(factor_micro) / 1e6;
  double power = 1;
  for (;;) {
    const double exact = static_cast<double>(from) * power;
    if (exact >= static_cast<double>(to))
      break;
    const millirate rate = static_cast<millirate>(exact + 0.5);
    if (rate >= to)
      break;
    if (rates.size() == max_steps - 1) {
      error = "--ramp: '" + std::string(text) + "' makes more than " + std::to_string(max_steps) +
              " steps";
      return false;
    }
    rates.push_back(rate);
    power *= factor;
  }
  rates.push_back(to);
  return true;
}

bool parse_start_at(std::string_view text, int64_t& us) {
  if (text.find_first_of("-:Tt ") != std::string_view::npos)
    return parse_rfc3339(text, us);
  return parse_decimal(text, 6, INT64_MAX, us);
}

namespace {

// The long options' codes, past every letter.
enum {
  rates_option = 1000,
  ramp_option,
  step_option,
  pause_option,
  daemon_option,
  start_at_option,
  no_progress_option,
  log_option,
  max_p99_option,
  settle_option,
  daemon_drops_option,
  notices_from_option,
  plot_option,
  help_option,
  version_option,
};

const option long_options[] = {
    {"rates", required_argument, nullptr, rates_option},
    {"ramp", required_argument, nullptr, ramp_option},
    {"step", required_argument, nullptr, step_option},
    {"pause", required_argument, nullptr, pause_option},
    {"tag", required_argument, nullptr, 't'},
    {"priority", required_argument, nullptr, 'p'},
    {"json", no_argument, nullptr, 'j'},
    {"daemon", required_argument, nullptr, daemon_option},
    {"start-at", required_argument, nullptr, start_at_option},
    {"no-progress", no_argument, nullptr, no_progress_option},
    {"log", required_argument, nullptr, log_option},
    {"max-p99", required_argument, nullptr, max_p99_option},
    {"settle", required_argument, nullptr, settle_option},
    {"kernel-drops", required_argument, nullptr, 'k'},
    {"daemon-drops", required_argument, nullptr, daemon_drops_option},
    {"notices-of", required_argument, nullptr, 'N'},
    {"notices-from", required_argument, nullptr, notices_from_option},
    {"plot", required_argument, nullptr, plot_option},
    {"help", no_argument, nullptr, help_option},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

// The options that mean nothing without --log, by their codes, with what
// they do with it, for the message that says so; the table ends with a
// row without a name.
struct log_only_option {
  int code;
  const char* name;
  const char* use;
};
constexpr log_only_option log_only_options[] = {
    {max_p99_option, "--max-p99", "reads the log"},
    {settle_option, "--settle", "reads the log"},
    {'k', "-k", "reads the log"},
    {daemon_drops_option, "--daemon-drops", "reads the log"},
    {'N', "-N", "reads the log"},
    {notices_from_option, "--notices-from", "reads the log"},
    {plot_option, "--plot", "draws what the reading of the log finds"},
    {0, nullptr, nullptr},
};

// What is said of the option of code when --log is not given.
std::string needs_log_text(int code) {
  const log_only_option* o = log_only_options;
  while (o->name != nullptr && o->code != code)
    ++o;
  if (o->name == nullptr)
    return "an option reads the log";
  return std::string("'") + o->name + "' " + o->use;
}

// Applies one of the options that read the log; log_only is set for those
// that mean nothing without --log. False, with the reason in error, for a
// bad one or an unknown code.
bool apply_log_option(int found, const char* arg, ramp_settings& settings, bool& log_only,
                      std::string& error) {
  log_only = found != log_option;
  switch (found) {
    case log_option:
      if (*arg == '\0') {
        error = "--log takes a file, or '-' for standard input, not ''";
        return false;
      }
      settings.has_log = true;
      settings.log = arg;
      return true;
    case max_p99_option:
      // Milliseconds to the microsecond: thousandths of a millisecond.
      if (!parse_decimal(arg, 3, max_step_us, settings.max_p99_us)) {
        error =
            std::string("--max-p99 takes milliseconds, at most a day, to the microsecond, not '") +
            arg + "'";
        return false;
      }
      settings.has_max_p99 = true;
      return true;
    case settle_option:
      if (!parse_decimal(arg, 3, max_pause_ms, settings.settle_ms)) {
        error = std::string("--settle takes seconds, at most 86400, to the millisecond, not '") +
                arg + "'";
        return false;
      }
      return true;
    case 'k':
    case daemon_drops_option: {
      const bool kernel = found == 'k';
      if (!read_drop_count(arg, kernel ? settings.kernel_drops : settings.daemon_drops)) {
        error = std::string(kernel ? "-k" : "--daemon-drops") +
                " takes a count of messages, not '" + arg + "'";
        return false;
      }
      (kernel ? settings.has_kernel_drops : settings.has_daemon_drops) = true;
      return true;
    }
    case 'N':
      settings.notices_of.emplace_back(arg);
      return true;
    case notices_from_option:
      if (*arg == '\0') {
        error = "--notices-from takes a file, not ''";
        return false;
      }
      settings.notices_from.emplace_back(arg);
      return true;
    case plot_option:
      if (*arg == '\0') {
        error = "--plot takes a file, not ''";
        return false;
      }
      settings.has_plot = true;
      settings.plot = arg;
      return true;
    default:
      return false;
  }
}

// Applies one setting option (found, as getopt_long returned it, with its
// argument arg) to settings; has_rates tells whether --rates or --ramp came
// before. False, with the reason in error, for a bad one.
bool apply_option(int found, const char* arg, int64_t now_us, ramp_settings& settings,
                  bool& has_rates, std::string& error) {
  switch (found) {
    case rates_option:
    case ramp_option:
      if (has_rates) {
        error = "give the steps' rates once: --rates or --ramp";
        return false;
      }
      has_rates = true;
      return found == rates_option ? parse_rate_list(arg, settings.rates, error)
                                   : parse_ramp(arg, settings.rates, error);
    case step_option:
      if (!read_step(arg, settings.step_us)) {
        error = std::string(
                    "--step takes seconds above 0, at most 86400, to the "
                    "microsecond, not '") +
                arg + "'";
        return false;
      }
      return true;
    case pause_option:
      if (!parse_decimal(arg, 3, max_pause_ms, settings.pause_ms)) {
        error = std::string("--pause takes seconds, at most 86400, to the millisecond, not '") +
                arg + "'";
        return false;
      }
      return true;
    case 't':
      settings.tag = arg;
      return true;
    case 'p': {
      const priority_result priority = parse_priority(arg);
      if (priority.error == priority_error::unknown_facility) {
        error = "-p: unknown facility name: " + std::string(priority.facility_text);
        return false;
      }
      if (priority.error == priority_error::unknown_level) {
        error = std::string("-p: unknown priority name: ") + arg;
        return false;
      }
      settings.pri = priority.value;
      return true;
    }
    case 'j':
      settings.json = true;
      return true;
    case daemon_option:
      if (*arg == '\0') {
        error = "--daemon takes a process id or a process name, not ''";
        return false;
      }
      settings.daemons.emplace_back(arg);
      return true;
    case start_at_option:
      if (!parse_start_at(arg, settings.start_at_us)) {
        error = std::string(
                    "--start-at takes seconds since 1970 or an RFC 3339 time "
                    "(2027-01-03T10:00:00Z), not '") +
                arg + "'";
        return false;
      }
      if (settings.start_at_us <= now_us) {
        error = std::string("--start-at: ") + arg + " has passed";
        return false;
      }
      if (settings.start_at_us - now_us > max_step_us) {
        error = std::string("--start-at: ") + arg + " is more than a day ahead";
        return false;
      }
      settings.has_start_at = true;
      return true;
    case no_progress_option:
      settings.progress = false;
      return true;
    default:
      return false;
  }
}

// Whether every step of settings sends at least one message and no more than
// a 32-bit count holds; false with the reason in error.
bool steps_fit(const ramp_settings& settings, std::string& error) {
  for (const millirate rate : settings.rates) {
    const uint64_t messages = step_messages(rate, settings.step_us);
    const std::string step =
        "a step of " + trimmed_seconds(settings.step_us) + " s at " + format_rate(rate) + "/s";
    if (messages == 0) {
      error = step + " sends no message: take a longer --step";
      return false;
    }
    if (messages > UINT32_MAX) {
      error = step + " sends more than 4294967295 messages: take a shorter --step";
      return false;
    }
  }
  return true;
}

}  // namespace

ramp_command read_ramp_command(int argc, char** argv, int64_t now_us) {
  ramp_command command;
  const auto bad = [&](std::string reason) {
    command.action = ramp_action::bad_command_line;
    command.error = std::move(reason);
    return command;
  };
  bool has_rates = false;
  // The first option given that means nothing without --log.
  std::string needs_log;
  int found;
  while ((found = getopt_long(argc, argv, "t:p:jk:N:", long_options, nullptr)) != -1) {
    if (found == help_option || found == version_option) {
      command.action = found == help_option ? ramp_action::help : ramp_action::version;
      return command;
    }
    std::string error;
    bool log_only = false;
    if (apply_log_option(found, optarg, command.settings, log_only, error)) {
      if (log_only && needs_log.empty())
        needs_log = needs_log_text(found);
      continue;
    }
    if (!error.empty())
      return bad(error);
    if (!apply_option(found, optarg, now_us, command.settings, has_rates, error))
      return bad(error);
  }
  if (!needs_log.empty() && !command.settings.has_log)
    return bad(needs_log + ": give --log=FILE too");
  const ramp_settings& s = command.settings;
  if (std::count(s.notices_from.begin(), s.notices_from.end(), "-") + (s.log == "-" ? 1 : 0) > 1)
    return bad("standard input is read for one stream only: --log=- or --notices-from=-");
  if (optind < argc)
    return bad(std::string("no operands are taken, not '") + argv[optind] + "'");
  if (!has_rates)
    return bad("give the steps' rates: --rates=LIST or --ramp=FROM:TO:FACTOR");
  std::string error;
  if (!steps_fit(command.settings, error))
    return bad(error);
  return command;
}
