// The follower's bursts: each settled, and its line printed, once its
// report line is in and all it sent has come or nothing has for the settle
// time; the status line drawn from the same counts; and the end told.
#include <algorithm>

#include "check/follower.h"

uint64_t total_received(const check_run& run) {
  uint64_t total = 0;
  for (const auto& s : run.senders)
    total += s->tally.received;
  return total;
}

settled_burst follower::settled_of(size_t sender, size_t burst, const burst_tally& counts) {
  sender_check& s = *run_.senders[sender];
  settled_burst out;
  if (run_.several) {
    out.host = shown_host(s.sender);
    out.tag = shown_tag(s.sender);
  }
  out.index = burst;
  out.counts = counts;
  burst_times& times = s.tally.times;
  if (!times.active || !times.started || burst + 1 >= times.bursts.size())
    return out;
  times_hold(times);
  const burst_time& bt = times.bursts[burst];
  bool seen = bt.seen;
  int64_t last = bt.last;
  if (times.burst == burst) {
    last = seen ? std::max(last, settled_time(times)) : settled_time(times);
    seen = true;
  }
  const report_follow& r = reports_[sender];
  const int64_t came = classic_ ? r.came_classic[burst] : r.came_wall[burst];
  if (!seen || came == INT64_MIN)
    return out;
  const int64_t from = classic_ ? came + times.year_offset : came;
  out.lag = last > from ? last - from : 0;
  out.resolution = times.resolution;
  return out;
}

void follower::settle(bool forced) {
  // Nothing is said of a burst while the log has never been there: its
  // name may be a wrong one, and the end says so.
  if (!in_.logs.empty() && follow_missing(in_.logs.back()))
    return;
  for (size_t i = 0; i < senders_.size(); ++i) {
    sender_check& s = *run_.senders[i];
    sender_follow& f = senders_[i];
    if (reports_[i].file == nullptr)
      continue;
    if (s.tally.received != f.received) {
      f.received = s.tally.received;
      f.received_at = now_;
    }
    while (f.settled < s.plan.bursts.size()) {
      const size_t b = f.settled;
      // Not while a line waits: the lines behind it, unread, may be this
      // burst's late ones.
      const bool quiet =
          forced ||
          (!held_ && now_ - std::max(reports_[i].came_at[b], f.received_at) >= options_.settle_ms);
      // Whole only once its last number has come.
      const bool may_be_whole = tally_has_numbers(s.tally) &&
                                s.tally.highest + 1 >= burst_end(s.plan.bursts[b]) &&
                                now_ >= f.retry_at;
      if (!quiet && !may_be_whole)
        break;
      const burst_tally counts = tally_burst_so_far(s.tally, b);
      if (!quiet && counts.missing > 0) {
        f.retry_at = now_ + retry_ms;
        break;
      }
      const settled_burst out = settled_of(i, b, counts);
      print(options_.json ? format_settled_burst_json(out) : format_settled_burst(out));
      if (output_.settled)
        output_.settled(run_, i, b, counts);
      ++f.settled;
      f.settled_missing += counts.missing;
      f.all_arrived = f.all_arrived && counts.missing == 0;
    }
  }
}

void follower::draw_status(bool force) {
  if (!output_.status || (!force && now_ - status_at_ < status_every_ms))
    return;
  status_at_ = now_;
  // The messages that wait for their report line have come all the same.
  const uint64_t received = total_received(run_) + waiting_;
  if (now_ - rate_at_ >= rate_every_ms) {
    rate_ = (received - rate_received_) * 1000 / static_cast<uint64_t>(now_ - rate_at_);
    rate_at_ = now_;
    rate_received_ = received;
  }
  follow_progress p;
  p.received = received;
  p.rate = rate_;
  for (size_t i = 0; i < senders_.size(); ++i) {
    const sender_check& s = *run_.senders[i];
    if (reports_[i].file == nullptr)
      continue;
    p.has_report = true;
    p.sent += plan_total(s.plan);
    p.missing += senders_[i].settled_missing;
    for (size_t b = senders_[i].settled; b < s.plan.bursts.size(); ++b)
      p.missing += tally_burst_so_far(s.tally, b).missing;
    uint64_t burst = 1;
    if (tally_has_numbers(s.tally) && !s.plan.bursts.empty())
      burst = burst_of(s.plan, s.tally.highest) + 1;
    // What waits is past the plan: of the burst after its last.
    if (waiting_ > 0 && s.plan_open)
      burst = std::max<uint64_t>(burst, s.plan.bursts.size() + 1);
    // A burst whose report line is not in yet is in progress: what it sent
    // is not known.
    const bool in_progress = s.plan_open && burst > s.plan.bursts.size();
    if (burst > p.burst || (burst == p.burst && in_progress)) {
      p.burst = burst;
      p.in_progress = in_progress;
    }
  }
  output_.status(format_follow_status(p));
  status_shown_ = true;
}

bool follower::done(bool moved) const {
  if (moved || held_)
    return false;
  bool any_report = false;
  bool arrived = true;
  for (size_t i = 0; i < reports_.size(); ++i) {
    if (reports_[i].file == nullptr)
      continue;
    if (!reports_[i].complete)
      return false;
    any_report = true;
    const sender_check& s = *run_.senders[i];
    arrived = arrived && senders_[i].all_arrived && senders_[i].settled == s.plan.bursts.size();
  }
  const bool quiet = log_ended_ || now_ - log_grew_at_ >= options_.settle_ms;
  return (any_report && arrived) || quiet;
}
