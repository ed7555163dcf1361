#include "check/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "check/count/log_runs.h"
#include "check/line/line_time.h"
#include "wire/wire.h"

const char check_usage[] =
    "usage: syslog-burst-check [-t tag] [-H host] [-r report] [-i max identical] [-j]\n"
    "                          [-N sender] [-U] [-k drops] [--daemon-drops=N]\n"
    "                          [--notices-from=FILE] [--plot=FILE] [--run=last|N]\n"
    "                          [--since=TIME] [-f [--settle=SECONDS] [--no-progress]]\n"
    "                          [file ...]\n"
    "       syslog-burst-check --sender='HOST IDENT REPORT [MAX]' ... | -S senders-file\n"
    "                          [the options above but -t, -H, -r and -i] [file ...]\n"
    "       syslog-burst-check --help | --version\n";

const char check_help[] =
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
    "      --daemon-drops=N     N messages the daemon's own statistics count as dropped\n"
    "                           (syslog-ng-ctl stats, through scripts/syslog-ng-drops)\n"
    "  -U, --own-unit           drop notices naming the unit this runs in (the unit of\n"
    "                           the shell the tool ran from) are the run's\n"
    "      --notices-from=FILE  read FILE for drop notices only (the journal, beside\n"
    "                           the file of the syslog daemon it forwards to)\n"
    "      --sender='HOST IDENT REPORT [MAX]'\n"
    "                           check this sender too ('-' for any host or ident,\n"
    "                           or for no report); repeatable\n"
    "  -S, --senders=FILE       check the senders of FILE, one a line\n"
    "      --plot=FILE          write a picture of the run to FILE, an SVG\n"
    "  -f, --follow             read the logs and reports as they are written: a line\n"
    "                           for each burst once it settles, then the summary\n"
    "      --settle=SECONDS     with -f: how long nothing must come before a burst, or\n"
    "                           the run, is taken as finished (default 2)\n"
    "      --no-progress        with -f: no status line on a terminal's standard error\n"
    "      --run=last|N         a log that holds several runs of the ident: count the\n"
    "                           last one, or the Nth (by default all, never ok)\n"
    "      --since=TIME         leave out the lines before the first one written at or\n"
    "                           after TIME, as the log writes times (RFC 3339 or classic)\n"
    "      --help               print this help and exit\n"
    "      --version            print the version and exit\n"
    "Reads the named logs, or standard input. Exit status: 0 everything arrived "
    "as sent,\n1 loss or mismatch, 2 bad command line or input.\n";

// Adjacent literals are joined at compile time, so the version macro has to be a string literal.
const char check_version[] = "syslog-burst-check " SYSLOG_BURST_VERSION "\n";

namespace {

// Parses seconds as --settle takes them, into milliseconds: digits,
// optionally a '.' and up to three more digits, at most a day.
bool read_settle_time(const char* text, int64_t& milliseconds) {
  int64_t whole = 0;
  const char* p = text;
  // A whole part is required: "0.5" is read, ".5" and "-1" are refused.
  if (*p < '0' || *p > '9')
    return false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    whole = whole * 10 + (*p - '0');
    // Tested at each digit, so whole is at most 864009 when it is refused and a long run of digits
    // cannot overflow it.
    if (whole > 86400)
      return false;
  }
  int64_t fraction = 0;
  if (*p == '.') {
    ++p;
    int digits = 0;
    // Stops after three digits; a fourth is left at p and fails the end test below, so "1.2345" is
    // refused rather than rounded.
    for (; *p >= '0' && *p <= '9' && digits < 3; ++p, ++digits)
      fraction = fraction * 10 + (*p - '0');
    if (digits == 0)
      return false;
    // Scales a short fraction to thousandths: "1.5" reads 5 from one digit, which becomes 500, and
    // the result is 1500.
    for (; digits < 3; ++digits)
      fraction *= 10;
  }
  milliseconds = whole * 1000 + fraction;
  // The limit is tested again with the fraction: "86400.001" passes the loop above but comes to
  // 86400001 here.
  return *p == '\0' && milliseconds <= 86400 * 1000;
}

// Parses the run --run names: "last", or a number from 1 to 2^32 - 1 in
// decimal digits only.
bool read_run_choice(const char* text, int64_t& run) {
  if (std::strcmp(text, "last") == 0) {
    run = last_run;
    return true;
  }
  uint64_t value = 0;
  if (!read_drop_count(text, value) || value == 0 || value > UINT32_MAX)
    return false;
  run = static_cast<int64_t>(value);
  return true;
}

// Splits a sender's line into words separated by spaces or tabs.
std::vector<std::string_view> words_of(std::string_view text) {
  // The words are views into text, valid only while its characters are.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
      ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t')
      ++i;
    // Blanks at the end leave i equal to start, which must not add an empty word.
    if (i > start)
      words.push_back(text.substr(start, i - start));
  }
  return words;
}

// Values past the range of a char for the options that have no short form.
enum {
  help_option = 256,
  version_option,
  sender_option,
  notices_from_option,
  daemon_drops_option,
  plot_option,
  settle_option,
  no_progress_option,
  run_option,
  since_option
};

const option long_options[] = {
    {"tag", required_argument, nullptr, 't'},
    {"report", required_argument, nullptr, 'r'},
    {"max-identical", required_argument, nullptr, 'i'},
    {"json", no_argument, nullptr, 'j'},
    {"notices-of", required_argument, nullptr, 'N'},
    {"own-unit", no_argument, nullptr, 'U'},
    {"notices-from", required_argument, nullptr, notices_from_option},
    {"kernel-drops", required_argument, nullptr, 'k'},
    {"daemon-drops", required_argument, nullptr, daemon_drops_option},
    {"host", required_argument, nullptr, 'H'},
    {"sender", required_argument, nullptr, sender_option},
    {"senders", required_argument, nullptr, 'S'},
    {"plot", required_argument, nullptr, plot_option},
    {"follow", no_argument, nullptr, 'f'},
    {"settle", required_argument, nullptr, settle_option},
    {"no-progress", no_argument, nullptr, no_progress_option},
    {"run", required_argument, nullptr, run_option},
    {"since", required_argument, nullptr, since_option},
    {"help", no_argument, nullptr, help_option},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

// The result of applying one option.
enum option_result { option_applied, option_bad, option_not_this_group };

option_result bad_option(std::string& error, std::string reason) {
  error = std::move(reason);
  return option_bad;
}

// Applies the options of the one sender (-t, -r, -i, -H) and of several
// (--sender, -S). found is getopt_long's value and arg its argument.
option_result apply_sender_option(int found, const char* arg, check_settings& settings,
                                  bool& one_sender, std::string& error) {
  switch (found) {
    case 't':
      // A daemon ends the ident at its first ": ". rsyslog writes the
      // repeat lines of "a: b" under "a" with " b: " inside the brackets,
      // and RFC 5424 and the journal give "a" as the ident with "b: " in
      // the message. Only some of such a run's lines could be counted.
      if (std::strstr(arg, ": ") != nullptr) {
        return bad_option(
            error, std::string("-t '") + arg +
                       "': an ident with \": \" in it cannot be checked: daemons end the ident at "
                       "its first \": \", so that only some of its lines would count; run the "
                       "tool with an ident without one");
      }
      settings.tag = arg;
      one_sender = true;
      return option_applied;
    case 'r':
      settings.report = arg;
      one_sender = true;
      return option_applied;
    case 'i':
      settings.max_identical = convert_number(arg);
      one_sender = true;
      return option_applied;
    case 'H':
      settings.host = arg;
      one_sender = true;
      return option_applied;
    case sender_option: {
      check_sender sender;
      std::string why;
      if (!parse_sender(arg, sender, why))
        return bad_option(error, std::string("--sender '") + arg + "': " + why);
      settings.senders.push_back(std::move(sender));
      return option_applied;
    }
    case 'S': {
      std::FILE* in = std::fopen(arg, "rb");
      if (in == nullptr)
        return bad_option(error, std::string("cannot open ") + arg + ": " + std::strerror(errno));
      std::string why;
      const bool read = read_senders(in, settings.senders, why);
      std::fclose(in);
      if (!read)
        return bad_option(error, std::string(arg) + ": " + why);
      if (settings.senders.empty())
        return bad_option(error, std::string(arg) + ": no senders");
      return option_applied;
    }
    default:
      return option_not_this_group;
  }
}

// Applies the options of how the logs are read and what is shown.
option_result apply_reading_option(int found, const char* arg, check_settings& settings,
                                   std::string& error) {
  switch (found) {
    case 'j':
      settings.json = true;
      return option_applied;
    case 'N':
      settings.loss.notices_of.emplace_back(arg);
      return option_applied;
    case 'U':
      settings.notices_of_own_unit = true;
      return option_applied;
    case notices_from_option:
      settings.notices_from.emplace_back(arg);
      return option_applied;
    case 'k':
      if (!read_drop_count(arg, settings.loss.kernel_drops))
        return bad_option(error, std::string("-k takes a count of messages, not '") + arg + "'");
      settings.loss.has_kernel_drops = true;
      return option_applied;
    case daemon_drops_option:
      if (!read_drop_count(arg, settings.loss.daemon_drops)) {
        return bad_option(
            error, std::string("--daemon-drops takes a count of messages, not '") + arg + "'");
      }
      settings.loss.has_daemon_drops = true;
      return option_applied;
    case plot_option:
      settings.plot = arg;
      return option_applied;
    case 'f':
      settings.follow = true;
      return option_applied;
    case settle_option:
      if (!read_settle_time(arg, settings.settle_ms))
        return bad_option(
            error,
            std::string("--settle takes seconds (at most 86400, to the millisecond), not '") + arg +
                "'");
      return option_applied;
    case no_progress_option:
      settings.progress = false;
      return option_applied;
    case run_option:
      if (!read_run_choice(arg, settings.run))
        return bad_option(
            error, std::string("--run takes 'last' or a run's number from 1, not '") + arg + "'");
      settings.run_text = arg;
      return option_applied;
    case since_option:
      settings.since = read_line_time(arg);
      if (settings.since.resolution == time_resolution::none) {
        return bad_option(
            error, std::string("--since takes a time as the log writes it (RFC 3339, "
                               "2026-12-22T10:12:23Z, or classic, 'Dec 22 10:12:23'), not '") +
                       arg + "'");
      }
      settings.since_text = arg;
      return option_applied;
    default:
      return option_not_this_group;
  }
}

// Returns what is wrong with reading standard input under --follow, or "".
std::string follow_stdin_error(int argc, char** argv, const check_settings& settings) {
  // Standard input can be only one of the followed streams.
  int from_stdin = optind == argc ? 1 : 0;
  for (int i = optind; i < argc; ++i)
    from_stdin += std::strcmp(argv[i], "-") == 0 ? 1 : 0;
  if (settings.report != nullptr && std::strcmp(settings.report, "-") == 0)
    ++from_stdin;
  for (const check_sender& s : settings.senders)
    from_stdin += s.has_report && s.report == "-" ? 1 : 0;
  const int reports_and_logs = from_stdin;
  for (const std::string& name : settings.notices_from)
    from_stdin += name == "-" ? 1 : 0;
  if (from_stdin > 1 && reports_and_logs > 1)
    return "--follow reads standard input for one stream only: with a report of '-', name the log";
  if (from_stdin > 1) {
    return "--follow reads standard input for one stream only: with --notices-from=-, name the "
           "log and the report";
  }
  return "";
}

}  // namespace

check_command read_check_command(int argc, char** argv) {
  check_command command;
  check_settings& settings = command.settings;
  // The first thing wrong with the command line.
  const auto bad = [&](std::string reason) {
    command.action = check_action::bad_command_line;
    command.error = std::move(reason);
    return command;
  };
  bool one_sender = false;
  int found;
  while ((found = getopt_long(argc, argv, "t:r:i:jN:Uk:H:S:f", long_options, nullptr)) != -1) {
    if (found == help_option) {
      command.action = check_action::help;
      return command;
    }
    if (found == version_option) {
      command.action = check_action::version;
      return command;
    }
    std::string error;
    option_result result = apply_sender_option(found, optarg, settings, one_sender, error);
    if (result == option_not_this_group)
      result = apply_reading_option(found, optarg, settings, error);
    if (result != option_applied)
      return bad(error);
  }
  if (one_sender && !settings.senders.empty())
    return bad("-t, -H, -r and -i are for one sender: give each of several its own --sender");
  if (settings.follow && (settings.run_text != nullptr || settings.since_text != nullptr))
    return bad("--run and --since read a finished log: give them without --follow");
  if (settings.follow) {
    std::string error = follow_stdin_error(argc, argv, settings);
    if (!error.empty())
      return bad(error);
  }
  return command;
}

bool parse_sender(std::string_view text, check_sender& s, std::string& error) {
  const std::vector<std::string_view> w = words_of(text);
  // Refused before s is touched, so a caller's record is unchanged on failure.
  if (w.size() < 3 || w.size() > 4) {
    error = "a sender is HOST IDENT REPORT [MAX-IDENTICAL]";
    return false;
  }
  // Starts from the defaults, so that a record used before keeps nothing of its earlier sender,
  // such as a max_identical when the fourth word is left out.
  s = check_sender{};
  // "Any" is a flag of its own, and the string beside it is left empty instead of holding the "-".
  s.any_host = w[0] == "-";
  s.host = s.any_host ? "" : std::string(w[0]);
  s.any_tag = w[1] == "-";
  s.tag = s.any_tag ? "" : std::string(w[1]);
  s.has_report = w[2] != "-";
  s.report = s.has_report ? std::string(w[2]) : "";
  if (w.size() == 4) {
    // A view is not ended by a NUL, and convert_number takes a C string, hence the copy.
    const std::string value(w[3]);
    s.max_identical = convert_number(value.c_str());
  }
  return true;
}

// Appends to senders; those read before a bad line stay in the list when the answer is false.
bool read_senders(std::FILE* in, std::vector<check_sender>& senders, std::string& error) {
  std::string line;
  uint64_t number = 0;
  for (int c = 0; c != EOF;) {
    line.clear();
    while ((c = std::fgetc(in)) != EOF && c != '\n')
      line += static_cast<char>(c);
    // A last line without a newline is still read: c is EOF but line is not empty, so it is
    // handled and the loop condition then ends the loop. EOF with nothing read means the stream
    // had ended.
    if (c == EOF && line.empty())
      break;
    // Blank lines and comments are counted too, so that the number in an error is the line's place
    // in the file.
    ++number;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    // The '#' may follow blanks; a line skipped here is not looked at any further, not even for a
    // NUL byte.
    if (first == std::string::npos || line[first] == '#')
      continue;
    check_sender s;
    // The words are used as C strings later, a report's name in opening it for one, and a NUL byte
    // would cut them short.
    if (line.find('\0') != std::string::npos) {
      error = "line " + std::to_string(number) + ": a NUL byte";
      return false;
    }
    if (!parse_sender(line, s, error)) {
      error = "line " + std::to_string(number) + ": " + error;
      return false;
    }
    senders.push_back(std::move(s));
  }
  // fgetc gives EOF for a failure as well as for the end, so only ferror tells a list cut short
  // from a complete one.
  if (std::ferror(in)) {
    error = "read error";
    return false;
  }
  return true;
}
