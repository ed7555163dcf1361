// Runs a function that ends the process in a child, and returns the bytes it
// wrote to standard output and standard error and how it ended.
#ifndef SYSLOG_BURST_TESTS_CHILD_PROCESS_H_
#define SYSLOG_BURST_TESTS_CHILD_PROCESS_H_

#include <functional>
#include <string>

struct child_result {
  // Exit status, or -1 when the child did not exit normally.
  int status = -1;
  std::string out;
  std::string err;
};

// If body returns, the child exits with status 99, which no code here uses.
child_result run_in_child(const std::function<void()>& body);

#endif  // SYSLOG_BURST_TESTS_CHILD_PROCESS_H_
