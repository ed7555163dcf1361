#include "check/engine.h"

#include <algorithm>

#include "check/host_table.h"
#include "check/report/hints.h"
#include "check/report/plot.h"
#include "check/report/ramp_figures.h"
#include "check/sender_runs.h"

namespace {

// Returns how sender s was checked. The run's settings are pointed to, not
// copied.
sender_checked checked_of(const check_run& r, const check_sender& s) {
  sender_checked checked;
  checked.tag = tag_or_null(s);
  checked.host = s.any_host ? nullptr : s.host.c_str();
  checked.report = s.has_report ? s.report.c_str() : nullptr;
  checked.max_identical = s.max_identical;
  checked.loss = &r.settings.loss;
  checked.run = r.settings.run_text;
  return checked;
}

// Returns every sender's tally in the form the report floor reads.
std::vector<sender_result> results_of(const check_run& r) {
  std::vector<sender_result> results;
  results.reserve(r.senders.size());
  for (const auto& s : r.senders) {
    const check_sender& c = s->sender;
    results.push_back({shown_host(c), shown_tag(c), &s->tally, checked_of(r, c)});
  }
  return results;
}

}  // namespace

std::vector<check_sender> senders_of(const check_settings& settings) {
  if (!settings.senders.empty())
    return settings.senders;
  check_sender s;
  s.any_host = settings.host == nullptr;
  s.host = s.any_host ? "" : settings.host;
  s.any_tag = settings.tag == nullptr;
  s.tag = s.any_tag ? "" : settings.tag;
  s.has_report = settings.report != nullptr;
  s.report = s.has_report ? settings.report : "";
  s.max_identical = settings.max_identical;
  return {s};
}

void start_check(check_run& r, const check_settings& settings, std::vector<burst_plan> plans) {
  r = check_run{};
  r.several = !settings.senders.empty();
  r.counts.notice_dropped = 0;
  r.settings = settings;
  r.traced = settings.plot != nullptr;
  r.since_pending = settings.since_text != nullptr;
  std::vector<check_sender> senders = senders_of(settings);
  const size_t n = senders.size();
  r.hosts = make_host_table(n);
  r.senders.reserve(n);
  r.reading.reserve(n);
  r.finders.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    auto s = std::make_unique<sender_check>();
    s->sender = std::move(senders[i]);
    const check_sender& c = s->sender;
    if (c.has_report && i < plans.size())
      s->plan = std::move(plans[i]);
    s->matcher = make_line_matcher(tag_or_null(c));
    s->finder = make_message_finder(*s->matcher);
    r.finders.push_back(s->finder);
    start_sender_tally(r, *s);
    s->state.count_no_ident = !c.any_tag;
    s->runs.chosen = settings.run;
    s->runs.has_since = settings.since_text != nullptr;
    if (s->runs.has_since)
      s->runs.since = settings.since_text;
    const bool any_host = c.any_host;
    r.reading.push_back({s.get(), false, s->tally.notices.check_hosts});
    r.senders.push_back(std::move(s));
    if (any_host) {
      r.any_host.push_back(static_cast<uint32_t>(i));
      continue;
    }
    r.by_host = true;
    // Senders of one host chain in the order given.
    const std::string_view host = r.senders[i]->sender.host;
    if (!host.empty())  // a line's host is never empty
      add_host_sender(*r.hosts, static_cast<uint32_t>(i), host, r.finders[i]);
  }
}

void plan_grew(check_run& run, size_t sender) {
  tally_plan_grew(run.senders[sender]->tally);
}

void finish_check(check_run& r) {
  for (const auto& s : r.senders) {
    choose_run(r, *s);
    tally_finish(s->tally);
    if (r.traced)
      trace_finish(s->trace, s->tally);
  }
}

std::vector<uint32_t> senders_of_host(const check_run& r, std::string_view host) {
  std::vector<uint32_t> found;
  for (uint32_t m = first_sender_of_host(*r.hosts, host); m != 0;
       m = next_sender_of_host(*r.hosts, m - 1))
    found.push_back(m - 1);
  found.insert(found.end(), r.any_host.begin(), r.any_host.end());
  return found;
}

std::vector<int32_t> identical_candidates(const check_run& r) {
  if (r.several || r.senders.size() != 1)
    return {};
  const sender_check& s = *r.senders.front();
  const check_tally& t = s.tally;
  if (!s.sender.has_report || s.plan.bursts.empty() || s.plan.continues || tally_ok(t) ||
      !tally_has_numbers(t) || t.received != plan_total(s.plan) || t.lowest != 1) {
    return {};
  }
  std::vector<int32_t> found = identicals_ending_at(s.plan, t.highest + 1, 4);
  std::erase(found, s.sender.max_identical);
  if (found.size() > 3)
    found.resize(3);
  return found;
}

bool copies_as_sent(const check_run& r) {
  const check_tally& t = r.senders.front()->tally;
  return t.received > 0 && t.missing == 0 && t.duplicated == 0 && t.unexpected == 0 &&
         t.out_of_order == 0;
}

void note_identical_fit(check_run& r, int32_t value, bool checked) {
  r.has_identical_fit = true;
  r.identical_fit = value;
  r.identical_fit_checked = checked;
  r.identical_fit_or_higher =
      runs_never_restart(plan_with_identical(r.senders.front()->plan, value));
}

check_outcome run_outcome(const check_run& r) {
  return fleet_outcome(results_of(r));
}

std::string run_summary(const check_run& r) {
  if (!r.several) {
    const sender_check& s = *r.senders.front();
    const sender_checked checked = checked_of(r, s.sender);
    run_hints hints;
    hints.tag = checked.tag;
    hints.other_idents = &r.counts.other_idents;
    hints.other_traffic = r.counts.other_traffic;
    hints.has_fit = r.has_identical_fit;
    hints.fit = r.identical_fit;
    hints.fit_checked = r.identical_fit_checked;
    hints.fit_or_higher = r.identical_fit_or_higher;
    return r.settings.json ? format_json(s.tally, r.counts.lines, checked, hints)
                           : format_summary(s.tally, r.counts.lines, checked, hints);
  }
  const std::vector<sender_result> results = results_of(r);
  return r.settings.json ? format_fleet_json(results, r.counts, r.settings.loss)
                         : format_fleet_summary(results, r.counts, r.settings.loss);
}

bool run_ramp_figures(const check_run& r, ramp_plot_figures& figures) {
  if (r.senders.empty())
    return false;
  for (const auto& s : r.senders) {
    if (s->tally.plan == nullptr || !s->tally.plan->ramp)
      return false;
  }
  if (r.senders.size() == 1) {
    const sender_check& s = *r.senders.front();
    figures = ramp_figures_of(s.tally, checked_of(r, s.sender), r.counts.lines);
  } else {
    figures = fleet_ramp_figures_of(results_of(r), r.counts.lines);
  }
  return true;
}

std::string run_plot(const check_run& r) {
  // A ramp's report gets the ramp picture, which shows steps, not bursts.
  ramp_plot_figures ramp;
  if (run_ramp_figures(r, ramp))
    return format_ramp_plot(ramp);
  std::vector<plot_sender> senders;
  senders.reserve(r.senders.size());
  for (const auto& s : r.senders) {
    const check_sender& c = s->sender;
    senders.push_back({shown_host(c), shown_tag(c), &s->tally, r.traced ? &s->trace : nullptr});
  }
  plot_run run;
  run.senders = senders;
  run.lines = r.counts.lines;
  return format_plot(run);
}
