// syslog-burst sends numbered test messages through the syslog client in
// timed bursts and reports how many each burst sent. This file is the only
// place that writes the diagnostics and chooses the exit status.
#include <cstdio>
#include <cstring>

#include "burst/run_bursts.h"
#include "cli/options.h"
#include "platform/streams.h"

int main(int argc, char** argv) {
  // Do this before the syslog client opens its socket. Otherwise the
  // socket could take a closed standard descriptor and carry the report
  // lines to the daemon.
  if (!open_missing_standard_streams()) {
    std::fputs("syslog-burst: cannot open the null device on a closed standard stream\n", stderr);
    return unwritten_report_status;
  }
  options_result options = read_options(argc, argv);
  if (options.error != options_error::none) {
    std::fputs(options_error_message(options).c_str(), stderr);
    return bad_command_line_status;
  }
  const int error = run_all_bursts(options.settings);
  if (error != 0) {
    std::fprintf(stderr, "syslog-burst: cannot write the report lines: %s\n", std::strerror(error));
    return unwritten_report_status;
  }
  return 0;
}
