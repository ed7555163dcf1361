// syslog-burst: sends numbered test messages through the syslog client in
// timed bursts and reports how many each burst sent.
#include "burst/run_bursts.h"
#include "cli/run_settings.h"

int main(int argc, char** argv) {
  run_settings settings = read_options(argc, argv);
  run_bursts(settings);
}
