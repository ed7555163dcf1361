/*
 * Fills a run_settings record from the command line, each option overwriting its default, so a
 * repeated option keeps its last value. An unknown -p name exits inside encode_priority, and an
 * option getopt rejects exits through print_usage.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cli/priority_names.h"
#include "cli/run_settings.h"
#include "wire/wire.h"

void print_usage() {
  std::fputs(
      "usage: test [-i] [-p pri] [-t tag] [-b burst time] [-s sleep time] [-i max identical] "
      "[-n iterations]\n",
      stderr);
  std::exit(1);
}

run_settings read_options(int argc, char** argv) {
  run_settings settings;
  int option;
  while ((option = getopt(argc, argv, "p:t:b:s:i:n:")) != -1) {
    switch (option) {
      case 'p':
        settings.pri = encode_priority(optarg);
        break;
      case 't':
        // Only the pointer is kept, so the argv strings must outlive the settings.
        settings.tag = optarg;
        break;
      case 'b':
        settings.burst_time = convert_number(optarg);
        break;
      case 's':
        settings.sleep_time = convert_number(optarg);
        break;
      case 'i':
        settings.max_identical = convert_number(optarg);
        break;
      case 'n':
        settings.iterations = convert_number(optarg);
        break;
      default:
        print_usage();
    }
  }
  return settings;
}
