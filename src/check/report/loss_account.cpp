// Loss accounting: how many of the missing messages the daemon's notices,
// the daemon's statistics and the kernel drops given explain, for one
// sender or for several together.
#include <algorithm>

#include "check/count/saturated.h"
#include "check/report/summary.h"
#include "check/report/summary_parts.h"

const loss_given& loss_of(const sender_checked& checked) {
  static const loss_given nothing_given;
  return checked.loss != nullptr ? *checked.loss : nothing_given;
}

loss_account account_for_loss(const check_tally& t, const sender_checked& checked) {
  loss_account a;
  a.by_notices = std::min(t.missing, t.dropped_reported);
  const loss_given& given = loss_of(checked);
  if (given.has_daemon_drops)
    a.by_statistics = std::min(t.missing - a.by_notices, given.daemon_drops);
  if (given.has_kernel_drops)
    a.by_kernel = std::min(t.missing - a.by_notices - a.by_statistics, given.kernel_drops);
  a.unaccounted = t.missing - a.by_notices - a.by_statistics - a.by_kernel;
  a.unknown = a.unaccounted > 0 && tally_has_unsettled_notices(t);
  a.statistics_left_out = a.unknown && t.counters_left_out > 0;
  a.unsettled =
      a.unknown && (t.full_notices > 0 || t.hostless_notices > 0 || t.ambiguous_notices > 0);
  a.rate_limited = a.unaccounted > 0 && t.open_windows > 0;
  return a;
}

loss_account account_for_fleet(std::span<const sender_result> senders, const read_counts& counts,
                               const loss_given& given) {
  uint64_t by_notices = 0;
  bool unknown = false;
  bool unsettled = false;
  bool left_out = false;
  bool rate_limited = false;
  for (const sender_result& s : senders) {
    // The drops given on the command line cover all senders together, so
    // they are applied once below, not per sender.
    sender_checked own = s.checked;
    own.loss = nullptr;
    const loss_account a = account_for_loss(*s.tally, own);
    by_notices = saturated_sum(by_notices, a.by_notices);
    unknown = unknown || a.unknown;
    unsettled = unsettled || a.unsettled;
    left_out = left_out || a.statistics_left_out;
    rate_limited = rate_limited || a.rate_limited;
  }
  const uint64_t missing = total_missing(senders);
  loss_account total;
  total.by_notices = std::min(by_notices, counts.notice_dropped);
  if (given.has_daemon_drops)
    total.by_statistics = std::min(missing - total.by_notices, given.daemon_drops);
  if (given.has_kernel_drops) {
    total.by_kernel =
        std::min(missing - total.by_notices - total.by_statistics, given.kernel_drops);
  }
  total.unaccounted = missing - total.by_notices - total.by_statistics - total.by_kernel;
  total.unknown = unknown && total.unaccounted > 0;
  total.rate_limited = rate_limited && total.unaccounted > 0;
  total.unsettled = total.unknown && unsettled;
  total.statistics_left_out = total.unknown && left_out;
  return total;
}
