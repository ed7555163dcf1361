// syslog-burst-check: compares what a syslog receiver wrote with what
// syslog-burst sent. Exit status 0: everything arrived as sent; 1: loss or
// mismatch; 2: bad command line or unreadable input.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "check/check.h"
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

}  // namespace

int main(int argc, char** argv) {
  // A closed standard stream must not be taken by a log opened below.
  if (!open_missing_standard_streams())
    fail("cannot open the null device on a closed standard stream");
  const check_settings settings = read_check_options(argc, argv);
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
  const int operands = argc - optind;
  for (int i = 0; i < (operands > 0 ? operands : 1); ++i) {
    const char* name = operands > 0 ? argv[optind + i] : "-";
    std::FILE* in = open_input(name);
    if (!scan_stream(in, settings, tally, lines))
      fail(std::string("cannot read ") + name);
    if (in != stdin)
      std::fclose(in);
  }
  tally_finish(tally);
  const std::string out =
      settings.json ? format_json(tally, lines, settings) : format_summary(tally, lines, settings);
  // A summary that could not be written must not pass for a clean result.
  if (std::fputs(out.c_str(), stdout) == EOF || std::fflush(stdout) != 0)
    fail("cannot write the summary");
  return check_outcome_of(tally) == check_outcome::ok ? check_ok : check_mismatch;
}
