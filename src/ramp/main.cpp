// syslog-burst-ramp: sends numbered test messages through the syslog client
// at constant rates, in steps, and reports what each step sent and how
// closely it kept its schedule. The only place that writes the diagnostics
// and exits.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/growing_files.h"
#include "platform/pacing.h"
#include "platform/streams.h"
#include "ramp/daemon_watch.h"
#include "ramp/log_reading.h"
#include "ramp/options.h"
#include "ramp/ramp_picture.h"
#include "ramp/run_ramp.h"

namespace {

int refuse(const std::string& error) {
  if (!error.empty())
    std::fprintf(stderr, "syslog-burst-ramp: %s\n", error.c_str());
  std::fputs(ramp_usage, stderr);
  return ramp_error;
}

bool print(const std::string& text) {
  return std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0;
}

// Draws the run's picture from the log's reading, ended, and the steps'
// records, and writes it to name; false, said on standard error, when it
// cannot be written.
bool write_picture(const std::string& name, const log_reading& reading,
                   const ramp_outcome& outcome) {
  // A run stopped before its first step line reached the reading has no
  // ramp's plan yet: no figures, and no step drawn.
  ramp_plot_figures checked;
  run_ramp_figures(reading.run, checked);
  std::string error;
  if (write_whole_file(name.c_str(), format_ramp_plot(ramp_picture_figures(checked, outcome)),
                       error))
    return true;
  std::fprintf(stderr, "syslog-burst-ramp: cannot write the picture to %s: %s\n", name.c_str(),
               error.c_str());
  return false;
}

// The run of the whole command line: main's, apart from its answer to a
// lack of memory.
int ramp(int argc, char** argv) {
  // Before the syslog client opens its socket, which would otherwise take a
  // closed standard descriptor and carry the step lines to the daemon.
  if (!open_missing_standard_streams()) {
    std::fputs("syslog-burst-ramp: cannot open the null device on a closed standard stream\n",
               stderr);
    return ramp_error;
  }
  const ramp_command command = read_ramp_command(argc, argv, wall_clock_us());
  switch (command.action) {
    case ramp_action::run:
      break;
    case ramp_action::help:
      return print(std::string(ramp_usage) + ramp_help) ? ramp_ok : ramp_error;
    case ramp_action::version:
      return print(ramp_version) ? ramp_ok : ramp_error;
    case ramp_action::bad_command_line:
      return refuse(command.error);
  }
  std::vector<watched_process> processes;
  std::string error;
  if (!find_daemons(command.settings.daemons, processes, error)) {
    std::fprintf(stderr, "syslog-burst-ramp: %s\n", error.c_str());
    return ramp_error;
  }
  status_drawer status;
  if (command.settings.progress && stream_is_terminal(stderr))
    status = draw_status;
  log_reading reading;
  step_hook hook;
  if (command.settings.has_log) {
    if (!start_log_reading(reading, command.settings, error)) {
      end_log_reading(reading);
      std::fprintf(stderr, "syslog-burst-ramp: %s\n", error.c_str());
      return ramp_error;
    }
    hook = [&reading](step_record& record) { return judge_step_from_log(reading, record); };
  }
  const ramp_outcome outcome = run_ramp(command.settings, processes, hook, status);
  const std::string log_error = command.settings.has_log ? end_log_reading(reading) : "";
  if (outcome.write_error != 0) {
    std::fprintf(stderr, "syslog-burst-ramp: cannot write the step lines: %s\n",
                 std::strerror(outcome.write_error));
  }
  if (!log_error.empty()) {
    std::fprintf(stderr, "syslog-burst-ramp: %s\n", log_error.c_str());
    return ramp_error;
  }
  // The picture once the run has ended, of the steps it judged: written
  // whole or not at all (platform/files.h), and a picture that cannot be
  // written fails the run, whatever its lines said.
  if (command.settings.has_plot && !write_picture(command.settings.plot, reading, outcome))
    return ramp_error;
  return ramp_status(outcome);
}

const char out_of_memory[] = "syslog-burst-ramp: out of memory\n";

// Memory that operator new cannot find is told and ends the run here, where
// no exception has to be made to carry it.
[[noreturn]] void end_out_of_memory() {
  std::fputs(out_of_memory, stderr);
  std::_Exit(ramp_error);
}

}  // namespace

// Out of memory anywhere ends the run with a line on standard error and
// ramp_error, never with an abort.
int main(int argc, char** argv) {
  std::set_new_handler(end_out_of_memory);
  try {
    return ramp(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs(out_of_memory, stderr);
    return ramp_error;
  }
}
