/*
 * Gathers daemons' drop notices and the run's ids while a log is read, and decides whose each
 * notice is only at the end. book_run_ids and book_notice may be called in any order, since a
 * notice can come before the message that shows its pid or unit to be the run's. book_counter
 * books no notice itself: it turns a running total into growth, which tally_daemon_counter passes
 * on to book_notice. settle_notices leaves the book unchanged and tests an entry's host before its
 * sender.
 */
#include "check/count/notice_book.h"

#include <algorithm>

#include "check/count/saturated.h"

namespace {

// Adds id to ids unless it is there or ids is full; the last one added
// first, as a run's messages mostly repeat the same.
void remember(std::vector<std::string>& ids, std::string_view id) {
  // An empty id is never stored, so an empty run_hosts means that no message told the run's host,
  // which settle_notices relies on.
  if (id.empty() || (!ids.empty() && ids.back() == id))
    return;
  if (std::find(ids.begin(), ids.end(), id) != ids.end() || ids.size() >= max_run_ids)
    return;
  ids.emplace_back(id);
}

bool contains(const std::vector<std::string>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Whether the user named this sender: its pid, its unit, or its input by
// name or by the module before its parameters ("imudp" for "imudp(*/514)").
bool named_by_user(const notice_book& book, const notice_book::subject_entry& e) {
  if (contains(book.named, e.name))
    return true;
  if (e.subject == notice_subject::source) {
    // Without a parenthesis find gives npos, and substr then keeps the whole name.
    const std::string module = e.name.substr(0, e.name.find('('));
    return contains(book.named, module);
  }
  return false;
}

bool is_run(const notice_book& book, const notice_book::subject_entry& e) {
  if (book.any_sender || e.began_with_run || named_by_user(book, e))
    return true;
  switch (e.subject) {
    case notice_subject::pid:
      return contains(book.run_pids, e.name);
    case notice_subject::unit:
      return contains(book.run_units, e.name);
    case notice_subject::none:
      return true;
    // No id from the run's messages can match an input, so only the tests above can claim it.
    case notice_subject::source:
      break;
  }
  return false;
}

void add(uint64_t& notices, uint64_t& dropped, const notice_book::subject_entry& e) {
  notices = saturated_sum(notices, e.notices);
  dropped = saturated_sum(dropped, e.dropped);
}

}  // namespace

void book_run_ids(notice_book& book, std::string_view pid, std::string_view unit,
                  std::string_view host) {
  remember(book.run_pids, pid);
  remember(book.run_units, unit);
  if (book.check_hosts)
    remember(book.run_hosts, host);
  // Set even when host is empty: count_general_line looks for a host only until the first message
  // is booked.
  book.host_noted = true;
}

void book_notice(notice_book& book, notice_subject subject, std::string_view name,
                 std::string_view host, notice_place place, uint64_t dropped, bool began_with_run) {
  auto e = std::find_if(
      book.subjects.begin(), book.subjects.end(), [&](const notice_book::subject_entry& s) {
        return s.subject == subject && s.name == name && s.host == host && s.place == place;
      });
  if (e == book.subjects.end()) {
    // Only a new entry is turned away here; notices matching a kept one still add to it.
    if (book.subjects.size() >= max_notice_subjects) {
      book.full_notices = saturated_sum(book.full_notices, 1);
      book.full_dropped = saturated_sum(book.full_dropped, dropped);
      return;
    }
    book.subjects.push_back({subject, std::string(name), std::string(host), place, false, 0, 0});
    e = book.subjects.end() - 1;
  }
  // Once set it stays, and claims all of the entry's notices, earlier ones included.
  e->began_with_run = e->began_with_run || began_with_run;
  e->notices = saturated_sum(e->notices, 1);
  e->dropped = saturated_sum(e->dropped, dropped);
}

uint64_t book_counter(notice_book& book, std::string_view name, std::string_view host,
                      uint64_t total) {
  auto c = std::find_if(
      book.counters.begin(), book.counters.end(),
      [&](const notice_book::counter_entry& e) { return e.name == name && e.host == host; });
  if (c == book.counters.end()) {
    if (book.counters.size() >= max_notice_subjects)
      return total;
    book.counters.push_back({std::string(name), std::string(host), total});
    return 0;
  }
  // Totals of 5, 12 and 3 in turn give 0, 7 and 3.
  const uint64_t grew = total >= c->last ? total - c->last : total;
  c->last = total;
  return grew;
}

notice_totals settle_notices(const notice_book& book) {
  notice_totals t;
  t.full_notices = book.full_notices;
  t.full_dropped = book.full_dropped;
  for (const notice_book::subject_entry& e : book.subjects) {
    // Another host's daemon never speaks of this host's messages.
    if (book.check_hosts && !book.any_sender && !e.host.empty()) {
      if (book.run_hosts.empty()) {
        add(t.hostless_notices, t.hostless_dropped, e);
        continue;
      }
      if (!contains(book.run_hosts, e.host)) {
        add(t.other_notices, t.other_dropped, e);
        continue;
      }
    }
    if (is_run(book, e)) {
      add(t.run_notices, t.run_dropped, e);
      // Place is part of an entry's key, so its whole count belongs to one place.
      uint64_t& at = t.run_dropped_at[static_cast<int>(e.place)];
      at = saturated_sum(at, e.dropped);
    } else
      add(t.other_notices, t.other_dropped, e);
  }
  return t;
}
