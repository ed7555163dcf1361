// syslog-burst-check: compares what a syslog receiver wrote with what
// syslog-burst sent. Exit status 0: everything arrived as sent; 1: loss or
// mismatch; 2: bad command line or unreadable input.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "check/check.h"
#include "check/fleet.h"
#include "platform/streams.h"
#include "wire/wire.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "syslog-burst-check: %s\n", what.c_str());
  std::exit(check_error);
}

std::FILE* open_input(const char* name) {
  if (std::strcmp(name, "-") == 0) {
    set_binary_input(stdin);
    return stdin;
  }
  std::FILE* in = std::fopen(name, "rb");
  if (in == nullptr)
    fail(std::string("cannot open ") + name + ": " + std::strerror(errno));
  return in;
}

// The logs named by the operands, or standard input, each handed to scan.
template <typename F>
void read_logs(int argc, char** argv, F scan) {
  const int operands = argc - optind;
  for (int i = 0; i < (operands > 0 ? operands : 1); ++i) {
    const char* name = operands > 0 ? argv[optind + i] : "-";
    std::FILE* in = open_input(name);
    if (!scan(in))
      fail(std::string("cannot read ") + name);
    if (in != stdin)
      std::fclose(in);
  }
}

// A summary that could not be written must not pass for a clean result.
void write_summary(const std::string& out) {
  if (std::fputs(out.c_str(), stdout) == EOF || std::fflush(stdout) != 0)
    fail("cannot write the summary");
}

// Several senders, or one of a host: one read of the logs for all.
int check_fleet(int argc, char** argv, check_settings settings) {
  const bool one = settings.senders.empty();
  if (one) {
    check_sender s;
    s.host = settings.host;
    s.any_tag = settings.tag == nullptr;
    s.tag = s.any_tag ? "" : settings.tag;
    s.has_report = settings.report != nullptr;
    s.report = s.has_report ? settings.report : "";
    s.max_identical = settings.max_identical;
    settings.senders.push_back(std::move(s));
  }
  fleet_check fleet;
  std::string error;
  if (!fleet_start(fleet, settings, error))
    fail(error);
  uint64_t lines = 0;
  read_logs(argc, argv, [&](std::FILE* in) { return scan_fleet(in, fleet, lines); });
  fleet_finish(fleet);
  const fleet_member& first = *fleet.members.front();
  if (one) {
    write_summary(settings.json ? format_json(first.tally, lines, first.settings)
                                : format_summary(first.tally, lines, first.settings));
  } else {
    write_summary(settings.json ? format_fleet_json(fleet, lines, settings)
                                : format_fleet_summary(fleet, lines, settings));
  }
  return fleet_outcome(fleet) == check_outcome::ok ? check_ok : check_mismatch;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard stream must not be taken by a log opened below.
  if (!open_missing_standard_streams())
    fail("cannot open the null device on a closed standard stream");
  const check_settings settings = read_check_options(argc, argv);
  if (!settings.senders.empty() || settings.host != nullptr)
    return check_fleet(argc, argv, settings);
  burst_plan plan;
  if (settings.report != nullptr) {
    std::FILE* in = open_input(settings.report);
    std::string error;
    if (!read_report(in, settings.max_identical, plan, error)) {
      fail(std::string(settings.report) + ": " + error);
    }
    if (in != stdin)
      std::fclose(in);
  }
  const uint64_t run_cycle = run_cycle_of(settings.max_identical);
  check_tally tally;
  tally_start(tally, settings.report != nullptr ? &plan : nullptr, run_cycle);
  uint64_t lines = 0;
  read_logs(argc, argv, [&](std::FILE* in) { return scan_stream(in, settings, tally, lines); });
  tally_finish(tally);
  write_summary(settings.json ? format_json(tally, lines, settings)
                              : format_summary(tally, lines, settings));
  return check_outcome_of(tally) == check_outcome::ok ? check_ok : check_mismatch;
}
