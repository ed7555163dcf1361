// syslog-burst-check compares what a syslog receiver wrote with what
// syslog-burst sent. It exits 0 when everything arrived as sent, 1 on loss
// or mismatch, and 2 on a bad command line or unreadable input. This file
// is the only place that opens the logs and reports, writes standard
// output and the picture, and exits.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "check/count/report_reading.h"
#include "check/engine.h"
#include "check/follow.h"
#include "check/options.h"
#include "check/own_unit.h"
#include "platform/files.h"
#include "platform/growing_files.h"
#include "platform/streams.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "syslog-burst-check: %s\n", what.c_str());
  std::exit(check_error);
}

// Writes text to standard output and returns whether all of it was
// written.
bool print(const std::string& text) {
  return std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0;
}

// Returns where a missing log's messages probably are instead, to add to
// the error: on a machine that runs journald, the journal.
std::string where_else(const char* tag) {
  std::error_code error;
  if (!std::filesystem::exists("/run/systemd/journal", error))
    return "";
  const std::string ident = tag != nullptr && *tag != '\0' ? tag : "IDENT";
  return "\nsyslog-burst-check: this machine's messages may be in the journal: journalctl -t " +
         ident + " -t systemd-journald -o json | syslog-burst-check -t " + ident + " ...";
}

std::FILE* open_input(const char* name, const char* tag = nullptr) {
  if (std::strcmp(name, "-") == 0) {
    set_binary_input(stdin);
    return stdin;
  }
  std::FILE* in = std::fopen(name, "rb");
  if (in == nullptr) {
    const int error = errno;
    fail(std::string("cannot open ") + name + ": " + std::strerror(error) +
         (error == ENOENT ? where_else(tag) : ""));
  }
  return in;
}

// Returns the unit this process runs in, as journald names it in its
// notices (check/own_unit.h), read from the whole of /proc/self/cgroup.
std::string own_unit() {
  const auto cannot = [](const std::string& why) {
    fail("cannot tell the unit it runs in: /proc/self/cgroup: " + why);
  };
  std::FILE* in = std::fopen("/proc/self/cgroup", "rb");
  if (in == nullptr)
    cannot(std::strerror(errno));
  std::string text;
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
    text.append(chunk, n);
  const bool read = std::ferror(in) == 0;
  const int error = errno;
  std::fclose(in);
  if (!read)
    cannot(std::strerror(error));
  const std::string unit = unit_of_cgroup(text);
  if (unit.empty())
    fail("cannot tell the unit it runs in: /proc/self/cgroup names none");
  return unit;
}

void close_input(std::FILE* in) {
  if (in != stdin)
    std::fclose(in);
}

// Returns each sender's plan, read from its report.
std::vector<burst_plan> read_plans(const std::vector<check_sender>& senders) {
  std::vector<burst_plan> plans(senders.size());
  for (size_t i = 0; i < senders.size(); ++i) {
    if (!senders[i].has_report)
      continue;
    const char* name = senders[i].report.c_str();
    std::FILE* in = open_input(name);
    std::string error;
    if (!read_report(in, senders[i].max_identical, plans[i], error))
      fail(std::string(name) + ": " + error);
    close_input(in);
  }
  return plans;
}

// Writes the whole picture to the file name, or fails. A picture that
// cannot be written leaves no partial file behind (platform/files.h).
void write_plot(const char* name, const std::string& svg) {
  std::string error;
  if (!write_whole_file(name, svg, error))
    fail(std::string("cannot write the picture to ") + name + ": " + error);
}

// Reads the logs that --notices-from names for their drop notices.
void read_notices_from(const check_settings& settings, check_run& run) {
  for (const std::string& name : settings.notices_from) {
    std::FILE* in = open_input(name.c_str());
    if (!read_notices(in, run))
      fail("cannot read " + name);
    close_input(in);
  }
}

// Writes a line on standard error about what the follower does. It comes
// before the status line is drawn, or after it has been cleared.
void note(const std::string& what) {
  std::fprintf(stderr, "syslog-burst-check: %s\n", what.c_str());
  std::fflush(stderr);
}

// Opens name to be followed, or fails. A file that is not there yet is
// waited for. A missing log or notices file is reported at once, because
// its name may be wrong; a missing report is not, because the checker is
// often started before the tool creates it.
followed_file* open_followed(const std::string& name, bool say_missing) {
  std::string error;
  followed_file* f = follow_open(name.c_str(), error);
  if (f == nullptr)
    fail(error);
  if (say_missing && follow_missing(f))
    note("waiting for " + name + " to appear");
  return f;
}

// Fails for a name that was waited for and never appeared, with the same
// error a file that cannot be opened gets without --follow.
void fail_if_never_there(const followed_file* f, const std::string& name, const char* tag) {
  if (f != nullptr && follow_missing(f))
    fail("cannot open " + name + ": " + std::strerror(ENOENT) + where_else(tag));
}

// Called when a one-sender run came out wrong in a way another -i could
// explain (identical_candidates). When every log is a regular file, it
// reads them again with each such -i and notes the first whose copies
// come as sent for the summary's hint. When they cannot be read again, it
// notes the first candidate as not checked. This happens only on such a
// mismatch, so a run that is right, or wrong otherwise, costs nothing
// more.
void try_other_identicals(const check_settings& settings, check_run& run, int argc, char** argv) {
  const std::vector<int32_t> candidates = identical_candidates(run);
  const int operands = argc - optind;
  if (candidates.empty())
    return;
  if (operands == 0) {
    note_identical_fit(run, candidates.front(), false);
    return;
  }
  for (int i = optind; i < argc; ++i) {
    std::error_code error;
    if (std::strcmp(argv[i], "-") == 0 || !std::filesystem::is_regular_file(argv[i], error)) {
      note_identical_fit(run, candidates.front(), false);
      return;
    }
  }
  for (const int32_t value : candidates) {
    check_settings again = settings;
    again.max_identical = value;
    again.plot = nullptr;
    check_run other;
    start_check(other, again, {plan_with_identical(run.senders.front()->plan, value)});
    for (int i = optind; i < argc; ++i) {
      std::FILE* in = std::fopen(argv[i], "rb");
      if (in == nullptr)
        return;
      const bool read = read_log(in, other);
      std::fclose(in);
      if (!read)
        return;
    }
    finish_check(other);
    if (copies_as_sent(other)) {
      note_identical_fit(run, value, true);
      return;
    }
  }
}

// Writes a finished run's picture (when one was asked for) and its
// summary, and returns the exit status of its outcome. A picture that
// could not be written must not pass for a clean result, nor leave a
// summary on standard output that reads as one (with -j, no JSON object),
// so the picture is written first. A summary that could not be written
// fails too.
int report_run(const check_settings& settings, const check_run& run) {
  if (settings.plot != nullptr)
    write_plot(settings.plot, run_plot(run));
  if (!print(run_summary(run)))
    fail("cannot write the summary");
  return outcome_exit_status(run_outcome(run));
}

// --follow: the reports, logs and notices files opened to be followed,
// read as they grow.
int follow(const check_settings& settings, int argc, char** argv) {
  const std::vector<check_sender> senders = senders_of(settings);
  std::vector<burst_plan> plans;
  follow_inputs in;
  for (const check_sender& s : senders) {
    plans.push_back(make_plan(s.max_identical));
    in.reports.push_back(s.has_report ? open_followed(s.report, false) : nullptr);
    in.report_names.push_back(s.report);
  }
  const int operands = argc - optind;
  const int logs = operands > 0 ? operands : 1;
  for (int i = 0; i < logs; ++i) {
    const char* name = operands > 0 ? argv[optind + i] : "-";
    // Only the last log is followed by name: those before it are read to
    // their end first, and must be there.
    if (i + 1 < logs) {
      std::string error;
      followed_file* log = follow_open(name, error);
      if (log == nullptr)
        fail(error);
      fail_if_never_there(log, name, settings.tag);
      in.logs.push_back(log);
    } else {
      in.logs.push_back(open_followed(name, true));
    }
    in.log_names.push_back(name);
  }
  for (const std::string& name : settings.notices_from) {
    in.notices.push_back(open_followed(name, true));
    in.notice_names.push_back(name);
  }
  check_run run;
  start_check(run, settings, std::move(plans));
  follow_options options;
  options.settle_ms = settings.settle_ms;
  options.json = settings.json;
  follow_output output;
  output.print = print;
  output.note = note;
  if (settings.progress && stream_is_terminal(stderr))
    output.status = draw_status;
  const std::string error = follow_logs(run, in, options, output);
  if (error.empty()) {
    for (size_t i = 0; i < in.reports.size(); ++i)
      fail_if_never_there(in.reports[i], in.report_names[i], nullptr);
    fail_if_never_there(in.logs.back(), in.log_names.back(), settings.tag);
    for (size_t i = 0; i < in.notices.size(); ++i)
      fail_if_never_there(in.notices[i], in.notice_names[i], nullptr);
  }
  for (followed_file* f : in.reports)
    follow_close(f);
  for (followed_file* f : in.logs)
    follow_close(f);
  for (followed_file* f : in.notices)
    follow_close(f);
  if (!error.empty())
    fail(error);
  return report_run(settings, run);
}

// Runs the whole command line. main adds only the handling of a lack of
// memory.
int check(int argc, char** argv) {
  // A closed standard stream must not be taken by a log opened below.
  if (!open_missing_standard_streams())
    fail("cannot open the null device on a closed standard stream");
  const check_command command = read_check_command(argc, argv);
  switch (command.action) {
    case check_action::run:
      break;
    case check_action::help:
      return print(std::string(check_usage) + check_help) ? check_ok : check_error;
    case check_action::version:
      return print(check_version) ? check_ok : check_error;
    case check_action::bad_command_line:
      if (!command.error.empty())
        std::fprintf(stderr, "syslog-burst-check: %s\n", command.error.c_str());
      std::fputs(check_usage, stderr);
      return check_error;
  }
  check_settings settings = command.settings;
  if (settings.notices_of_own_unit)
    settings.loss.notices_of.push_back(own_unit());
  if (settings.follow)
    return follow(settings, argc, argv);
  check_run run;
  start_check(run, settings, read_plans(senders_of(settings)));
  const int operands = argc - optind;
  for (int i = 0; i < (operands > 0 ? operands : 1); ++i) {
    const char* name = operands > 0 ? argv[optind + i] : "-";
    std::FILE* in = open_input(name, settings.tag);
    if (!read_log(in, run))
      fail(std::string("cannot read ") + name);
    close_input(in);
  }
  read_notices_from(settings, run);
  finish_check(run);
  try_other_identicals(settings, run, argc, argv);
  return report_run(settings, run);
}

const char out_of_memory[] = "syslog-burst-check: out of memory\n";

// Called when operator new cannot find memory, on any thread. It reports
// the failure and ends the run here, so no exception has to be built to
// carry it.
[[noreturn]] void end_out_of_memory() {
  std::fputs(out_of_memory, stderr);
  std::_Exit(check_error);
}

// Returns whether error means the system lacks memory, as when the
// reading thread's stack could not be allocated.
bool lack_of_memory(const std::system_error& error) {
  return error.code() == std::errc::resource_unavailable_try_again ||
         error.code() == std::errc::not_enough_memory;
}

}  // namespace

// Out of memory anywhere (a table's pages, a thread's stack, an allocation)
// ends the run with a line on standard error and check_error, never with an
// abort.
int main(int argc, char** argv) {
  std::set_new_handler(end_out_of_memory);
  try {
    return check(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs(out_of_memory, stderr);
    return check_error;
  } catch (const std::system_error& error) {
    if (!lack_of_memory(error))
      throw;
    std::fputs(out_of_memory, stderr);
    return check_error;
  }
}
