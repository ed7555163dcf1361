// What the command line gave to explain a loss, for every sender: the
// senders named as the run's (-N), the kernel's drops (-k) and the
// daemon's own statistics (--daemon-drops). It is one record in the
// checker's settings, and the summary reads it when it accounts for the
// missing messages.
#ifndef SYSLOG_BURST_CHECK_REPORT_LOSS_GIVEN_H_
#define SYSLOG_BURST_CHECK_REPORT_LOSS_GIVEN_H_

#include <cstdint>
#include <string>
#include <vector>

struct loss_given {
  // Senders whose drop notices count as the run's, besides those the log
  // ties to it: pids, units (load.service) or a daemon's inputs
  // (imjournal).
  std::vector<std::string> notices_of;
  // Messages dropped where no daemon logs it (the kernel's receive-buffer
  // errors). has_kernel_drops says whether it was given.
  uint64_t kernel_drops = 0;
  bool has_kernel_drops = false;
  // Messages the daemon's own statistics count as dropped (syslog-ng-ctl
  // stats, through scripts/syslog-ng-drops). has_daemon_drops says whether
  // it was given.
  uint64_t daemon_drops = 0;
  bool has_daemon_drops = false;
};

#endif  // SYSLOG_BURST_CHECK_REPORT_LOSS_GIVEN_H_
