/*
 * Shares one log out among many senders, then reports on each and on all together. fleet_start
 * must come first: it reads the reports, sets up each member's matcher and tally, and enters the
 * member under its host or in any_host. scan_fleet then takes a line one of two ways: if
 * classify_fleet_line finds its number it goes straight to that member's tally, otherwise
 * count_fleet_line tries the members in the same order. fleet_finish settles the tallies before
 * fleet_outcome and the two formatters read them. Indexes are kept + 1 in slots and next, so that
 * 0 can mean none, but plain in any_host.
 */
#include "check/fleet.h"

#include <algorithm>
#include <bit>

#include "check/count_line.h"
#include "check/each_line.h"
#include "wire/wire.h"

namespace {

// The words of a sender's line, apart by spaces or tabs.
std::vector<std::string_view> words_of(std::string_view text) {
  // The words are views into text, so they last only as long as its memory does. Runs of blanks,
  // and blanks at either end, give no empty words.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
      ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t')
      ++i;
    if (i > start)
      words.push_back(text.substr(start, i - start));
  }
  return words;
}

// FNV-1a, 64 bits wide. Bytes count as they are and slot_of compares with ==, so "Web1" and "web1"
// have separate chains. The cast keeps a byte over 127 from being sign-extended where char is
// signed, which would change the upper bits.
uint64_t host_hash(std::string_view host) {
  uint64_t h = 0xcbf29ce484222325u;
  for (const char c : host) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3u;
  }
  return h;
}

// The slot of host's first member in the table, or the free slot where it
// goes.
size_t slot_of(const fleet_check& f, std::string_view host) {
  // The mask stands in for a modulo only because fleet_start makes the size a power of two. The
  // probe has no other end than a match or a free slot, so the table must never be full, nor empty
  // of slots.
  const size_t mask = f.slots.size() - 1;
  for (size_t s = host_hash(host) & mask;; s = (s + 1) & mask) {
    const uint32_t m = f.slots[s];
    if (m == 0 || f.members[m - 1]->sender.host == host)
      return s;
  }
}

// The first member of host, + 1; 0 for none.
uint32_t first_of(const fleet_check& f, std::string_view host) {
  if (host.empty())
    return 0;
  return f.slots[slot_of(f, host)];
}

// A value the reading thread gives a line: the member and the number,
// or no_message_number.
int64_t pack(uint32_t member, int64_t number) {
  // The member goes in the upper 32 bits, the number in the lower: member 2 with number 5 gives
  // 0x200000005. Without the cast to uint32_t, a negative number would spread ones over the
  // member's half.
  return static_cast<int64_t>((uint64_t{member} << 32) | static_cast<uint32_t>(number));
}

// The number of a common line of one of the members that try it.
int64_t classify_fleet_line(std::string_view line, const void* context) {
  const fleet_check& f = *static_cast<const fleet_check*>(context);
  // The order here, the host's chain before any_host, must stay that of count_fleet_line, or the
  // sender a line counts for would depend on which way it was read.
  for (uint32_t m = first_of(f, line_host(line)); m != 0; m = f.next[m - 1]) {
    const int64_t n = message_number(f.members[m - 1]->finder, line);
    if (n != no_message_number)
      return pack(m - 1, n);
  }
  for (const uint32_t m : f.any_host) {
    const int64_t n = message_number(f.members[m]->finder, line);
    if (n != no_message_number)
      return pack(m, n);
  }
  return no_message_number;
}

// Whether a line is a message or repeat line, whoever's.
bool line_kind_is_message(std::string_view line) {
  const line_kind k = parse_log_line(line).kind;
  return k == line_kind::message || k == line_kind::repeat || k == line_kind::bad_repeat;
}

// A line the shortcut gave no member: the members that try it, in order,
// as count_line does, until one takes it as its run's (a line is one
// sender's, as the shortcut has it); a notice goes to them all. A message
// that none of them takes is other traffic.
void count_fleet_line(std::string_view line, uint64_t at, fleet_check& f) {
  std::string_view host = line_host(line);
  // A line that starts with '{' may have its host where line_host finds none, so it is parsed in
  // full for it. Other lines skip that cost.
  if (host.empty() && !line.empty() && line.front() == '{')
    host = parse_log_line(line).host;
  bool tried = false;
  bool message = false;
  bool done = false;
  // Tries one member, unless an earlier one settled the line. Only run and other settle it; after
  // any further result, such as other_ident, the next member gets its turn, which is how a notice
  // reaches them all.
  const auto try_member = [&](uint32_t m) {
    if (done)
      return;
    fleet_member& member = *f.members[m];
    member.state.at = at;
    const line_count c = count_line(line, *member.matcher, member.tally, member.state);
    tried = true;
    message = message || c == line_count::other_ident;
    // What a line is does not hang on the member but for its ident.
    done = c == line_count::run || c == line_count::other;
    // An earlier member may have seen another's ident in this line. Now that it has an owner, it
    // must not count as other traffic too.
    if (c == line_count::run)
      message = false;
  };
  for (uint32_t m = first_of(f, host); m != 0; m = f.next[m - 1])
    try_member(m - 1);
  for (const uint32_t m : f.any_host)
    try_member(m);
  // When no member tried the line (its host is not in the table and any_host is empty), no
  // count_line has said what it is, so it is parsed here to tell a message from the rest.
  if (message || (!tried && line_kind_is_message(line)))
    f.other_traffic = saturated_sum(f.other_traffic, 1);
}

}  // namespace

bool parse_sender(std::string_view text, check_sender& s, std::string& error) {
  const std::vector<std::string_view> w = words_of(text);
  if (w.size() < 3 || w.size() > 4) {
    error = "a sender is HOST IDENT REPORT [MAX-IDENTICAL]";
    return false;
  }
  // The old value of s is dropped only once the word count is right, so a refused text leaves s as
  // it was.
  s = check_sender{};
  s.any_host = w[0] == "-";
  s.host = s.any_host ? "" : std::string(w[0]);
  s.any_tag = w[1] == "-";
  s.tag = s.any_tag ? "" : std::string(w[1]);
  s.has_report = w[2] != "-";
  s.report = s.has_report ? std::string(w[2]) : "";
  if (w.size() == 4) {
    const std::string value(w[3]);
    s.max_identical = convert_number(value.c_str());
  }
  return true;
}

bool read_senders(std::FILE* in, std::vector<check_sender>& senders, std::string& error) {
  std::string line;
  uint64_t number = 0;
  // c starts as anything but EOF to enter the loop. A last line without a newline is still read:
  // "a\nb" gives two lines, while "a\n" gives one, as the second turn finds EOF with nothing
  // before it.
  for (int c = 0; c != EOF;) {
    line.clear();
    while ((c = std::fgetc(in)) != EOF && c != '\n')
      line += static_cast<char>(c);
    if (c == EOF && line.empty())
      break;
    // Counted before blank lines and '#' lines are passed over, so that the number in an error is
    // the line's place in the file.
    ++number;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#')
      continue;
    check_sender s;
    if (!parse_sender(line, s, error)) {
      error = "line " + std::to_string(number) + ": " + error;
      return false;
    }
    senders.push_back(std::move(s));
  }
  // fgetc returns EOF for a failure as well as for the end, and only ferror tells them apart. The
  // senders read until then stay in the vector.
  if (std::ferror(in)) {
    error = "read error";
    return false;
  }
  return true;
}

bool fleet_start(fleet_check& f, const check_settings& settings, std::string& error) {
  f = fleet_check{};
  const size_t n = settings.senders.size();
  // At least twice as many slots as senders, rounded up to a power of two: 3 senders get 16 slots,
  // 20 get 64. At least half stay free, which is what ends slot_of's probe.
  f.slots.assign(std::bit_ceil(std::max<size_t>(2 * n, 16)), 0);
  f.next.assign(n, 0);
  std::vector<uint32_t> last_of_host(n, 0);
  for (size_t i = 0; i < n; ++i) {
    // Each member has its own heap allocation because pointers into it are kept: its settings
    // point at its own strings and its tally is given its plan. Growing f.members moves only the
    // unique_ptr, so they stay good.
    auto member = std::make_unique<fleet_member>();
    const check_sender& s = settings.senders[i];
    member->sender = s;
    member->settings = settings;
    // Otherwise every member would carry a copy of the whole list of senders.
    member->settings.senders.clear();
    member->settings.tag = s.any_tag ? nullptr : member->sender.tag.c_str();
    member->settings.host = s.any_host ? nullptr : member->sender.host.c_str();
    member->settings.report = s.has_report ? member->sender.report.c_str() : nullptr;
    member->settings.max_identical = s.max_identical;
    if (s.has_report) {
      std::FILE* in = s.report == "-" ? stdin : std::fopen(s.report.c_str(), "rb");
      if (in == nullptr) {
        error = s.report + ": cannot open it";
        return false;
      }
      const bool read = read_report(in, s.max_identical, member->plan, error);
      if (in != stdin)
        std::fclose(in);
      if (!read) {
        error = s.report + ": " + error;
        return false;
      }
    }
    member->matcher = make_line_matcher(member->settings.tag);
    member->finder = make_message_finder(*member->matcher);
    tally_start(member->tally, s.has_report ? &member->plan : nullptr,
                run_cycle_of(s.max_identical));
    member->tally.notices.any_sender = s.any_tag;
    member->tally.notices.named = settings.notices_of;
    member->state.count_no_ident = !s.any_tag;
    // The line before a member's is any sender's: only its own count.
    member->state.shortcut_lines_are_run = false;
    f.members.push_back(std::move(member));
    if (s.any_host) {
      f.any_host.push_back(static_cast<uint32_t>(i));
      continue;
    }
    // Members of one host chain in the order given.
    const size_t slot = slot_of(f, s.host);
    if (f.slots[slot] == 0) {
      f.slots[slot] = static_cast<uint32_t>(i + 1);
    } else {
      uint32_t m = f.slots[slot];
      while (f.next[m - 1] != 0)
        m = f.next[m - 1];
      f.next[m - 1] = static_cast<uint32_t>(i + 1);
    }
  }
  return true;
}

bool scan_fleet(std::FILE* in, fleet_check& f, uint64_t& lines) {
  uint64_t read = 0;
  const bool ok = for_each_line<classify_fleet_line>(
      in, &f,
      [&](std::string_view line, int64_t value) {
        // Cut lines raise this too, so the first line is 1 and the numbers kept in a member's
        // state are places in the log, not counts of its own lines.
        ++read;
        if (value != no_message_number) {
          fleet_member& m = *f.members[static_cast<uint64_t>(value) >> 32];
          // Undoes pack: the lower half goes back through uint32_t to int32_t, which restores a
          // negative number.
          const auto number = static_cast<int32_t>(static_cast<uint32_t>(value));
          count_message<true>(m.tally, number, line);
          // This way does not pass through count_line, so the member's state is brought up to date
          // by hand for the next line that does.
          m.state.previous_at = read;
          m.state.previous = number;
        } else {
          count_fleet_line(line, read, f);
        }
      },
      [&] {
        ++read;
        f.cut_lines = saturated_sum(f.cut_lines, 1);
      },
      [&] {
        // Nothing records which members have taken lines, so all of them are told.
        for (const auto& m : f.members)
          times_hold(m->tally.times);
      });
  // Added even when the read failed, so that lines covers what was counted.
  lines += read;
  return ok;
}

void fleet_finish(fleet_check& f) {
  for (const auto& m : f.members)
    tally_finish(m->tally);
}

std::vector<uint32_t> fleet_members_of(const fleet_check& f, std::string_view host) {
  std::vector<uint32_t> members;
  for (uint32_t m = first_of(f, host); m != 0; m = f.next[m - 1])
    members.push_back(m - 1);
  members.insert(members.end(), f.any_host.begin(), f.any_host.end());
  return members;
}

check_outcome fleet_outcome(const fleet_check& f) {
  // Flags rather than a running worst, so the order of members does not matter: ok, mismatch, loss
  // and loss, mismatch, ok both give loss.
  bool loss = false;
  bool mismatch = false;
  bool nothing = false;
  for (const auto& m : f.members) {
    switch (check_outcome_of(m->tally)) {
      case check_outcome::ok:
        break;
      case check_outcome::loss:
        loss = true;
        break;
      case check_outcome::mismatch:
        mismatch = true;
        break;
      case check_outcome::nothing_received:
        nothing = true;
        break;
    }
  }
  if (f.members.empty())
    return check_outcome::nothing_received;
  return loss       ? check_outcome::loss
         : mismatch ? check_outcome::mismatch
         : nothing  ? check_outcome::nothing_received
                    : check_outcome::ok;
}

namespace {

// The loss of every sender together, accounted for as one.
check_tally fleet_total(const fleet_check& f) {
  // Only the two sums are filled in and the rest stays at its defaults, so this tally is fit for
  // account_for_loss but not for a summary of its own. The sums saturate rather than wrap.
  check_tally total;
  for (const auto& m : f.members) {
    total.missing = saturated_sum(total.missing, m->tally.missing);
    total.dropped_reported = saturated_sum(total.dropped_reported, m->tally.dropped_reported);
  }
  return total;
}

}  // namespace

std::string format_fleet_summary(const fleet_check& f, uint64_t lines,
                                 const check_settings& settings) {
  std::string out = "lines read: " + std::to_string(lines) + "\n";
  if (f.cut_lines > 0) {
    out += "cut lines: " + std::to_string(f.cut_lines) + " (longer than " +
           std::to_string(max_line_length) + " bytes)\n";
  }
  out += "other traffic: " + std::to_string(f.other_traffic) + " messages of no sender\n";
  for (const auto& m : f.members) {
    out += "sender " + (m->sender.any_host ? std::string("-") : m->sender.host) + " " +
           (m->sender.any_tag ? std::string("-") : m->sender.tag) + ":\n";
    std::string block = format_summary(m->tally, lines, m->settings);
    // The lines read are the fleet's, said once above.
    block.erase(0, block.find('\n') + 1);
    out += block;
  }
  const check_tally total = fleet_total(f);
  // The command line's settings are used here, not a member's, so its one kernel_drops figure is
  // set against the summed loss.
  const loss_account a = account_for_loss(total, settings);
  out += "all senders: missing " + std::to_string(total.missing) +
         ", accounted for by daemon notices: " + std::to_string(a.by_notices);
  if (settings.has_kernel_drops)
    out += ", by kernel drops: " + std::to_string(a.by_kernel);
  out += ", not accounted for: " + std::to_string(a.unaccounted) + "\n";
  out += std::string("overall result: ") + outcome_name(fleet_outcome(f), false) + "\n";
  return out;
}

std::string format_fleet_json(const fleet_check& f, uint64_t lines,
                              const check_settings& settings) {
  std::string out = "{\"format\":" + std::to_string(json_format_version) +
                    ",\"lines\":" + std::to_string(lines) +
                    ",\"cut_lines\":" + std::to_string(f.cut_lines) +
                    ",\"other_traffic\":" + std::to_string(f.other_traffic) + ",\"senders\":[";
  for (size_t i = 0; i < f.members.size(); ++i) {
    if (i > 0)
      out += ',';
    std::string one = format_json(f.members[i]->tally, lines, f.members[i]->settings);
    // format_json ends its object with a newline, which would otherwise stand inside the array.
    one.pop_back();  // its newline
    out += one;
  }
  const check_tally total = fleet_total(f);
  const loss_account a = account_for_loss(total, settings);
  out += "],\"missing\":" + std::to_string(total.missing) +
         ",\"accounted_by_notices\":" + std::to_string(a.by_notices) + ",\"accounted_by_kernel\":";
  // null says that no kernel count was given, which a 0 would not.
  out += settings.has_kernel_drops ? std::to_string(a.by_kernel) : "null";
  out += ",\"unaccounted\":" + std::to_string(a.unaccounted) + ",\"kernel_drops\":";
  out += settings.has_kernel_drops ? std::to_string(settings.kernel_drops) : "null";
  out += std::string(",\"result\":\"") + outcome_name(fleet_outcome(f), true) + "\"}\n";
  return out;
}
