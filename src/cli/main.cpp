// syslog-burst: sends numbered test messages through the syslog client in
// timed bursts and reports how many each burst sent.
#include <cstdio>

#include "burst/run_bursts.h"
#include "cli/run_settings.h"
#include "platform/streams.h"

int main(int argc, char** argv) {
  // Before the syslog client opens its socket, which would otherwise take a
  // closed standard descriptor and carry the report lines to the daemon.
  if (!open_missing_standard_streams()) {
    std::fputs("syslog-burst: cannot open the null device on a closed standard stream\n", stderr);
    return unwritten_report_status;
  }
  run_settings settings = read_options(argc, argv);
  run_bursts(settings);
}
