#include "check/report/hints.h"

#include <algorithm>
#include <cstdio>

#include "check/report/json.h"

namespace {

std::string number(uint64_t n) {
  return std::to_string(n);
}

// Returns whether the run received too little for its ident to be the
// right one while some other ident had more. Too little means nothing at
// all, or, with a plan, less than half of what was sent with a loss that
// the daemon's notices do not explain.
bool received_little(const check_tally& t, const ident_table& others) {
  const std::vector<ident_count> top = commonest_idents(others, 1);
  if (top.empty() || top.front().count - top.front().inherited <= t.received)
    return false;
  return t.received == 0 || (t.plan != nullptr && t.received < plan_total(*t.plan) / 2 &&
                             t.dropped_reported < t.missing);
}

// Returns an ident and its count as the hint writes them: "load (12)", or
// "load (at least 12)" when some of the count was inherited.
std::string ident_and_count(const ident_count& c) {
  const uint64_t least = c.count - c.inherited;
  return shell_word(c.ident) + " (" + (c.inherited > 0 ? "at least " : "") + number(least) + ")";
}

}  // namespace

std::string shell_word(const std::string& text) {
  bool plain = !text.empty();
  bool printable = true;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    plain = plain && (letter || std::string_view("-_.:/@%+,").find(c) != std::string_view::npos);
    printable = printable && b >= 0x20 && b < 0x7F;
  }
  if (plain)
    return text;
  if (printable) {
    std::string out = "'";
    for (const char c : text)
      out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }
  // A control byte, or one of 0x7F and up, is written as \xHH inside
  // $'...'. The shell still reads the ident's exact bytes, and no byte
  // from a log reaches the terminal to move its cursor.
  std::string out = "$'";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(b));
      out += escaped;
    } else {
      if (c == '\'' || c == '\\')
        out += '\\';
      out += c;
    }
  }
  return out + "'";
}

std::string format_hint_lines(const check_tally& tally, const run_hints& hints) {
  std::string out;
  if (hints.other_idents == nullptr)
    return out;
  const ident_table& others = *hints.other_idents;
  if (hints.tag != nullptr && received_little(tally, others)) {
    out += "other idents: " + number(others.messages) + " test message" +
           (others.messages == 1 ? "" : "s") + " came under other idents than " +
           shell_word(hints.tag) + ", most under ";
    const std::vector<ident_count> common = commonest_idents(others, hinted_idents);
    for (size_t i = 0; i < common.size(); ++i)
      out += (i == 0 ? "" : ", ") + ident_and_count(common[i]);
    out += '\n';
    // An ident that matches the tag in no byte position is no closer than
    // any other, so the hint names the commonest one instead.
    const std::string closest = closest_ident(others, hints.tag);
    const std::string_view tag = hints.tag;
    const bool near = edit_distance(tag, closest) < std::max(tag.size(), closest.size());
    const std::string named = near ? closest : common.front().ident;
    out += (near ? "hint: the closest of them to " + shell_word(hints.tag) + " is "
                 : std::string("hint: the commonest of them is ")) +
           shell_word(named) + ": if the run was sent under it, type the same with -t " +
           shell_word(named) + "\n";
  } else if (tally.received == 0 && hints.other_traffic == 0) {
    out +=
        "hint: no line read is a test message in a form the checker reads (FORMS in man "
        "syslog-burst-check; journalctl -o json, not -o export): is this the log the daemon "
        "writes?\n";
  }
  const std::string fit = std::to_string(hints.fit);
  const std::string sent = "-i " + fit + (hints.fit_or_higher ? " or higher" : "");
  if (hints.has_fit && hints.fit_checked) {
    out += "hint: the copies fit -i " + fit + " exactly" +
           (hints.fit_or_higher ? ", as any higher -i's (whose runs are the same here)" : "") +
           ": the run was sent with " + sent + "; type the same with -i " + fit + "\n";
  } else if (hints.has_fit) {
    out += "hint: as many messages came as were sent, their numbers ending where -i " + fit +
           "'s do: the run may have been sent with " + sent +
           " (a log on standard input is not read again to be sure); type the same with -i " + fit +
           "\n";
  } else if (hints.tag != nullptr && tally.no_ident == 0 && tally.plan == nullptr &&
             tally.longest_run > 1 && tally.late == 0) {
    // This hint needs -t and lines that all name an ident. Otherwise the
    // log may hold many runs whose numbers overlap, and a long run of
    // repeats says nothing about -i.
    const uint64_t k = tally.longest_run - 1;
    out += "hint: no number came more than " + number(tally.longest_run) +
           " times, as runs of -i " + number(k) + " may: if the run was sent with -i " + number(k) +
           ", type the same with -i " + number(k) + "\n";
  }
  return out;
}

std::string format_hint_json(const check_tally& t, const run_hints& h) {
  std::string out = "\"hints\":{\"other_ident_messages\":";
  if (h.other_idents == nullptr) {
    out += "null,\"other_idents\":null,\"closest_ident\":null";
  } else {
    const ident_table& others = *h.other_idents;
    out += number(others.messages) + ",\"other_idents\":[";
    const std::vector<ident_count> common = commonest_idents(others, listed_idents);
    for (size_t i = 0; i < common.size(); ++i) {
      out += i == 0 ? "{\"ident\":" : ",{\"ident\":";
      append_json_string(out, common[i].ident.c_str());
      out += ",\"count\":" + number(common[i].count - common[i].inherited) +
             ",\"exact\":" + (common[i].inherited == 0 ? "true" : "false") + "}";
    }
    out += "],\"closest_ident\":";
    if (h.tag != nullptr && !common.empty())
      append_json_string(out, closest_ident(others, h.tag).c_str());
    else
      out += "null";
  }
  out += ",\"max_identical_fit\":";
  out += h.has_fit ? std::to_string(h.fit) : "null";
  out += ",\"max_identical_fit_checked\":";
  out += h.has_fit && h.fit_checked ? "true" : "false";
  out += ",\"max_identical_fit_or_higher\":";
  out += h.has_fit && h.fit_or_higher ? "true" : "false";
  out += ",\"longest_run\":";
  out += t.plan == nullptr && t.longest_run > 1 && t.late == 0 ? number(t.longest_run) : "null";
  out += '}';
  return out;
}
