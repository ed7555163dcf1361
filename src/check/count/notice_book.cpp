#include "check/count/notice_book.h"

#include <algorithm>

#include "check/count/saturated.h"

namespace {

// Adds id to ids unless it is there or ids is full; the last one added
// first, as a run's messages mostly repeat the same. What the book knows of
// the run changes with it.
void remember(notice_book& book, std::vector<std::string>& ids, std::string_view id) {
  if (id.empty() || (!ids.empty() && ids.back() == id))
    return;
  if (std::find(ids.begin(), ids.end(), id) != ids.end() || ids.size() >= max_run_ids)
    return;
  ids.emplace_back(id);
  ++book.known_changes;
}

// Notes a pid the run was seen with: a second one makes whose a pid is
// unknown, for good.
void note_run_pid(notice_book& book, std::string_view pid) {
  if (pid.empty() || book.pid_ambiguous)
    return;
  if (book.first_pid.empty()) {
    book.first_pid = pid;
  } else if (book.first_pid != pid) {
    book.pid_ambiguous = true;
    ++book.known_changes;
  }
}

// Whether id adds nothing to ids as remember would add it: it is empty or
// the last one added.
bool is_last(const std::vector<std::string>& ids, std::string_view id) {
  return id.empty() || (!ids.empty() && ids.back() == id);
}

bool contains(const std::vector<std::string>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Whether the user named this sender: its pid, its unit, or its input by
// name or by the module before its parameters ("imudp" for "imudp(*/514)").
bool named_by_user(const notice_book& book, notice_subject subject, std::string_view name) {
  if (contains(book.named, name))
    return true;
  if (subject == notice_subject::source)
    return contains(book.named, name.substr(0, name.find('(')));
  return false;
}

bool is_run(const notice_book& book, const notice_book::subject_entry& e) {
  if (book.any_sender || e.began_with_run || named_by_user(book, e.subject, e.name))
    return true;
  switch (e.subject) {
    case notice_subject::pid:
      return contains(book.run_pids, e.name) || contains(book.began_pids, e.name);
    case notice_subject::unit:
      return contains(book.run_units, e.name);
    case notice_subject::none:
      return true;
    case notice_subject::source:
      break;
  }
  return false;
}

// Whether a host's daemon is plainly not the run's: the run's host is
// known and this is another (a line that names none may be anyone's).
bool of_another_host(const notice_book& book, std::string_view host) {
  return book.check_hosts && !host.empty() && !book.run_hosts.empty() &&
         !contains(book.run_hosts, host);
}

// Whether a notice plainly belongs to another sender as things stand: of
// another host, or naming another pid, unit or input than those the run is
// known by, when it is known by one. Such a notice cannot become the run's
// but by a second process or unit of the run's ident, which a run is not.
bool plainly_other(const notice_book& book, notice_subject subject, std::string_view name,
                   std::string_view host, bool began_with_run) {
  if (of_another_host(book, host))
    return true;
  if (book.any_sender || began_with_run || named_by_user(book, subject, name))
    return false;
  switch (subject) {
    case notice_subject::pid:
      // Once the run has more than one pid, no pid is the run's for sure:
      // the notice takes no room, and is settled neither way at the end.
      if (book.pid_ambiguous)
        return true;
      return (!book.run_pids.empty() || !book.began_pids.empty()) &&
             !contains(book.run_pids, name) && !contains(book.began_pids, name);
    case notice_subject::unit:
      return !book.run_units.empty() && !contains(book.run_units, name);
    case notice_subject::source:
      return !book.began_sources.empty() && !contains(book.began_sources, name);
    case notice_subject::none:
      break;
  }
  return false;
}

bool plainly_other(const notice_book& book, const notice_book::subject_entry& e) {
  return plainly_other(book, e.subject, e.name, e.host, e.began_with_run);
}

void add(uint64_t& notices, uint64_t& dropped, const notice_book::subject_entry& e) {
  notices = saturated_sum(notices, e.notices);
  dropped = saturated_sum(dropped, e.dropped);
}

// Whether a notice plainly another's is so by its pid alone, not by its
// host or by what the user said.
bool other_by_pid(const notice_book& book, notice_subject subject, std::string_view host) {
  return subject == notice_subject::pid && !of_another_host(book, host);
}

// Tallies notices settled as another's as they came (or as their entry
// gave its room): apart when by their pid alone.
void add_other(notice_book& book, bool by_pid, uint64_t notices, uint64_t dropped) {
  book.last_by_pid = by_pid;
  uint64_t& n = by_pid ? book.pid_other_notices : book.other_notices;
  uint64_t& d = by_pid ? book.pid_other_dropped : book.other_dropped;
  n = saturated_sum(n, notices);
  d = saturated_sum(d, dropped);
}

}  // namespace

void book_run_ids(notice_book& book, std::string_view pid, std::string_view unit,
                  std::string_view host) {
  // Nearly every message of a run comes with the pid and unit of the one
  // before it, and with no host (only the first message's is given): then
  // the book learns nothing, and the searches below are not made.
  if (host.empty() && is_last(book.run_units, unit) &&
      (pid.empty() || (book.pid_ambiguous ? is_last(book.run_pids, pid)
                                          : !book.run_pids.empty() && book.first_pid == pid))) {
    book.host_noted = true;
    return;
  }
  remember(book, book.run_pids, pid);
  note_run_pid(book, pid);
  remember(book, book.run_units, unit);
  if (book.check_hosts && book.run_hosts.empty() && !host.empty()) {
    remember(book, book.run_hosts, host);
    // The pids that began to drop the run's ident on this host, read
    // before the run's host was known, are the run's too.
    for (const notice_book::subject_entry& e : book.subjects) {
      if (e.began_with_run && e.subject == notice_subject::pid && e.host == host)
        note_run_pid(book, e.name);
    }
  } else if (book.check_hosts) {
    remember(book, book.run_hosts, host);
  }
  book.host_noted = true;
}

void book_notice(notice_book& book, const notice_seen& n) {
  auto e = std::find_if(
      book.subjects.begin(), book.subjects.end(), [&](const notice_book::subject_entry& s) {
        return s.subject == n.subject && s.name == n.name && s.host == n.host && s.place == n.place;
      });
  book.last_settled_other = false;
  book.last_evicted = SIZE_MAX;
  book.last_by_pid = false;
  // A sender that began to drop the run's ident is the run's from now on,
  // so that the notices of others it tells apart give way before it.
  if (n.began_with_run && !of_another_host(book, n.host)) {
    if (n.subject == notice_subject::pid) {
      remember(book, book.began_pids, n.name);
      // A pid of a host that may be another's is the run's only once the
      // run's host is known to be that one (book_run_ids).
      if (!book.check_hosts || n.host.empty() || contains(book.run_hosts, n.host))
        note_run_pid(book, n.name);
    } else if (n.subject == notice_subject::source)
      remember(book, book.began_sources, n.name);
  }
  if (e == book.subjects.end()) {
    if (plainly_other(book, n.subject, n.name, n.host, n.began_with_run)) {
      book.last_settled_other = true;
      add_other(book, other_by_pid(book, n.subject, n.host), 1, n.dropped);
      return;
    }
    if (book.subjects.size() >= max_notice_subjects) {
      // An entry that has become plainly another's since it was kept is
      // settled now, and gives its room. Looked for again only once the
      // book knows more of the run than when it last found none.
      e = book.subjects.end();
      if (book.subjects_scanned != book.known_changes) {
        e = std::find_if(
            book.subjects.begin(), book.subjects.end(),
            [&](const notice_book::subject_entry& s) { return plainly_other(book, s); });
        if (e == book.subjects.end())
          book.subjects_scanned = book.known_changes;
      }
      if (e == book.subjects.end()) {
        book.full_notices = saturated_sum(book.full_notices, 1);
        book.full_dropped = saturated_sum(book.full_dropped, n.dropped);
        return;
      }
      add_other(book, other_by_pid(book, e->subject, e->host), e->notices, e->dropped);
      book.last_evicted = static_cast<size_t>(e - book.subjects.begin());
      *e = notice_book::subject_entry{};
    } else {
      e = book.subjects.emplace(book.subjects.end());
    }
    e->subject = n.subject;
    e->name = n.name;
    e->host = n.host;
    e->place = n.place;
  }
  e->began_with_run = e->began_with_run || n.began_with_run;
  e->notices = saturated_sum(e->notices, 1);
  e->dropped = saturated_sum(e->dropped, n.dropped);
  const int file = n.in_notices_file ? 1 : 0;
  e->seen_in[file] = true;
  e->open_in[file] = n.begins;
  if (n.begins)
    e->opened_at[file] = n.time;
  e->window_open = (!e->seen_in[0] || e->open_in[0]) && (!e->seen_in[1] || e->open_in[1]);
  // The log's time when both files began one: the same whatever was read
  // first.
  if (e->window_open)
    e->window_time = e->opened_at[e->open_in[0] ? 0 : 1];
}

uint64_t book_counter(notice_book& book, std::string_view name, std::string_view host,
                      notice_subject subject, std::string_view subject_name, uint64_t total) {
  book.last_settled_other = false;
  book.last_evicted = SIZE_MAX;
  auto c = std::find_if(
      book.counters.begin(), book.counters.end(),
      [&](const notice_book::counter_entry& e) { return e.name == name && e.host == host; });
  if (c == book.counters.end()) {
    if (book.counters.size() >= max_counters) {
      if (of_another_host(book, host))
        return 0;
      if (book.counters_scanned != book.known_changes) {
        c = std::find_if(
            book.counters.begin(), book.counters.end(),
            [&](const notice_book::counter_entry& e) { return of_another_host(book, e.host); });
        if (c == book.counters.end())
          book.counters_scanned = book.known_changes;
      }
      if (c == book.counters.end()) {
        book.counters_left_out = saturated_sum(book.counters_left_out, 1);
        return 0;
      }
      *c = {std::string(name), std::string(host), total, subject, std::string(subject_name)};
      return 0;
    }
    book.counters.push_back(
        {std::string(name), std::string(host), total, subject, std::string(subject_name)});
    return 0;
  }
  const uint64_t grew = total >= c->last ? total - c->last : total;
  c->last = total;
  return grew;
}

notice_totals settle_notices(const notice_book& book) {
  notice_totals t;
  t.full_notices = book.full_notices;
  t.full_dropped = book.full_dropped;
  t.other_notices = book.other_notices;
  t.other_dropped = book.other_dropped;
  if (book.pid_ambiguous) {
    t.ambiguous_notices = book.pid_other_notices;
    t.ambiguous_dropped = book.pid_other_dropped;
  } else {
    t.other_notices = saturated_sum(t.other_notices, book.pid_other_notices);
    t.other_dropped = saturated_sum(t.other_dropped, book.pid_other_dropped);
  }
  for (const notice_book::subject_entry& e : book.subjects) {
    // Another host's daemon never speaks of this host's messages.
    if (book.check_hosts && !e.host.empty()) {
      if (book.run_hosts.empty()) {
        add(t.hostless_notices, t.hostless_dropped, e);
        continue;
      }
      if (!contains(book.run_hosts, e.host)) {
        add(t.other_notices, t.other_dropped, e);
        continue;
      }
    }
    // A pid the user did not name tells nothing once the run has two.
    if (book.pid_ambiguous && e.subject == notice_subject::pid && !book.any_sender &&
        !named_by_user(book, e.subject, e.name)) {
      add(t.ambiguous_notices, t.ambiguous_dropped, e);
      continue;
    }
    if (is_run(book, e)) {
      add(t.run_notices, t.run_dropped, e);
      uint64_t& at = t.run_dropped_at[static_cast<int>(e.place)];
      at = saturated_sum(at, e.dropped);
      if (e.window_open) {
        if (t.open_windows == 0)
          t.open_window = &e;
        t.open_windows = saturated_sum(t.open_windows, 1);
      }
    } else
      add(t.other_notices, t.other_dropped, e);
  }
  return t;
}
