// The checker's one way of reading a log line: what kind of line it is, its
// number and copies, and whether it is of the -t ident.
//
// A matcher is made once for the -t ident. match_line classifies a line as
// the general parser (log_line.h) and ident_matches together decide; for
// the commonest lines of a load test's log -- "... TAG: test message N",
// rsyslog's "... TAG: message repeated N times: [ test message K]", and RFC
// 5424's "<PRI>1 TIME HOST TAG - - SD test message N" as rsyslog and
// syslog-ng write it (nil PROCID and MSGID, octet-counted or not), N of any
// number the tool sends (1 to 10 digits, negative after a wrap) -- a
// word-at-a-time shortcut gives the same answer in a few integer operations,
// whatever the number's width, so that the cost of a line does not grow with
// the run. A line the shortcut does not take goes to the general parser.
// Lines are read only: no allocation, no copy.
#ifndef SYSLOG_BURST_CHECK_LINE_LINE_MATCHER_H_
#define SYSLOG_BURST_CHECK_LINE_LINE_MATCHER_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "check/line/colon_space_search.h"
#include "check/line/line_record.h"
#include "check/line/log_line.h"
#include "check/line/word_at_a_time.h"

// What a line is to the checker.
struct matched_line {
  // The kind parse_log_line says.
  line_kind kind = line_kind::other;
  // message, repeat and bad_repeat: the number in the message text.
  int32_t number = 0;
  // message: 1; repeat: the copies the line stands for; otherwise 0.
  uint64_t copies = 0;
  // drop_notice: the messages the daemon says it dropped (0 when it does not say).
  uint64_t dropped = 0;
  // message, repeat and bad_repeat: whether the line is of the -t ident
  // (always without -t); false for the other kinds.
  bool ident_matched = false;
  // message, repeat and bad_repeat: the line names no ident at all, and
  // the pid, unit and host it gives as fields (empty when it gives none;
  // the shortcut's lines give none). drop_notice: the host whose daemon
  // wrote it (empty when the line names none).
  bool no_ident = false;
  // message, repeat and bad_repeat read by the general path, not of the -t
  // ident: the ident the line names (line_ident), for the hint of a wrong
  // -t; empty otherwise.
  std::string_view ident;
  std::string_view pid;
  std::string_view unit;
  std::string_view host;
  // A journal entry's __REALTIME_TIMESTAMP, any kind; empty otherwise.
  std::string_view realtime;
  // drop_notice: whom it names, and whether the ident it says it began to
  // drop is the -t ident (always without -t).
  notice_subject subject = notice_subject::none;
  std::string_view subject_name;
  bool dropped_ident_matched = false;
  notice_place place = notice_place::syslog_daemon;
  // drop_notice: rsyslog's notice that it began to drop, which gives no
  // count (parsed_line's begins).
  bool begins = false;
  // drop_notice: dropped is a running total of the daemon's statistics,
  // that of counter.
  bool cumulative = false;
  std::string_view counter;
};

// The matcher's own state: the ident and the shortcut's texts.
struct line_matcher;

// Frees a matcher.
struct line_matcher_free {
  void operator()(line_matcher* matcher) const;
};

// A matcher, owned.
using line_matcher_ptr = std::unique_ptr<line_matcher, line_matcher_free>;

// A matcher for lines of ident tag; nullptr: lines of any ident.
line_matcher_ptr make_line_matcher(const char* tag);

// What message_number gives a line that is not a common message line of the
// ident: outside the range of any message number.
constexpr int64_t no_message_number = INT64_MIN;

// The number of a "test message N" line of the ident that the shortcut
// takes, or no_message_number (which match_line must then decide). A
// function of the line and the matcher alone, safe on any thread.
int64_t message_number(const line_matcher& matcher, std::string_view line);

// The shortcut's commonest steps, in the header so that a reading loop
// decides any line with one call: to the classic steps, or for a line
// that opens with '<' to the RFC 5424 reading. Only the matcher
// (line_matcher.cpp) and its tests use this namespace; the rest of the
// checker goes through message_finder below.
namespace line_matcher_detail {

// A text that must come just before some point of a line, compared from
// there as three masked words (its last 24 bytes) and, for a longer text,
// the rest in full.
struct text_before {
  uint64_t words[3] = {};  // the bytes 8, 16 and 24 back from the point
  uint64_t masks[3] = {};
  std::string head;  // what comes before those 24 bytes
  size_t size = 0;   // of the whole text
  // Bytes comes_before reads before the point: max(size, 24).
  size_t reach = 0;
};

// Whether the last 24 bytes of t (all of it, where t.head is empty) come
// just before point; the line holds at least t.reach bytes before point.
[[gnu::always_inline]] inline bool words_come_before(const text_before& t, const char* point) {
  const uint64_t differ = ((load_word(point - 8) ^ t.words[0]) & t.masks[0]) |
                          ((load_word(point - 16) ^ t.words[1]) & t.masks[1]) |
                          ((load_word(point - 24) ^ t.words[2]) & t.masks[2]);
  return differ == 0;
}

// Whether t comes just before point; the line holds at least t.reach bytes
// before point.
inline bool comes_before(const text_before& t, const char* point) {
  return words_come_before(t, point) &&
         (t.head.empty() || std::memcmp(point - t.size, t.head.data(), t.head.size()) == 0);
}

// Whether a line that ends in the shortcut's text, which starts at text,
// is one whose ident is the one in that text: a classic line with no ": "
// before it (the header's first one is the ident's), and not an RFC 5424
// line (opening with '<' or an octet count), whose ident is a field.
[[gnu::always_inline]] inline bool ident_is_the_headers(std::string_view line, const char* text) {
  const auto header = static_cast<size_t>(text + 1 - line.data());
  // The commonest header, of 17 to 48 bytes, at once: with no '<' first
  // and neither ": " nor " <" in it, it opens as no RFC 5424 line,
  // octet-counted or not, and its first ": " is the ident's.
  const char first = line.front();
  if (has_header_pairs &&
      header - header_pairs_minimum <= header_pairs_maximum - header_pairs_minimum &&
      first != '<' && !header_has_pair(line.data(), header)) {
    return true;
  }
  if ((first == '<' || (is_digit(first) && may_be_octet_counted(line))) && opens_as_rfc5424(line)) {
    return false;
  }
  return !has_colon_space(line.data(), text + 1);
}

// ident_is_the_headers(line, text) where the caller may know it already:
// when plain_known, plain_end is the space after the line's host and the
// header up to it is plain (line_host_word's plain, host_finder.h), so that
// a text that starts there is the header's ident's; any other text is
// tested. Without plain_known, plain_end is not read.
template <bool plain_known>
inline bool ident_is_known_or_the_headers(std::string_view line, const char* text,
                                          const char* plain_end) {
  return (plain_known && text == plain_end) || ident_is_the_headers(line, text);
}

// The shortcut reads memory as little-endian words; elsewhere every line
// goes to the general path.
constexpr bool has_shortcut = std::endian::native == std::endian::little;

// The one to seven digits without a sign or a leading zero that end a
// line at end, decided from its last word low: their value, and where
// they start; false for any other end.
[[gnu::always_inline]] inline bool short_number_at(const char* end, uint64_t low, int64_t& number,
                                                   const char*& point) {
  const uint64_t other = nondigit_bytes(low);
  // None of the bytes is other than a digit (eight digits or more), or
  // the last one is: no short number.
  if (other == 0 || (other >> 63) != 0)
    return false;
  // The top bit of the last byte that is not a digit, which the digits follow.
  const int top = 63 - std::countl_zero(other);
  const int count = (63 - top) / 8;
  const char* digits = end - count;
  if (digits[0] == '0' && count > 1)
    return false;
  number = static_cast<int64_t>(
      digit_bytes_value((low ^ (0x30 * byte_ones)) & ((~uint64_t{0} << top) << 1)));
  point = digits;
  return true;
}

// The number of a line that ends in message and one to seven digits
// without a sign or a leading zero, the commonest line, decided from its
// last word alone; -1 for every other line, which the rest of
// message_number decides. quick_minimum is message.reach + 8: a line that
// long holds the text before any seven digits. Where message ends in a
// space, as the matcher's does, a sign before the digits fails
// comes_before, so that no test of it is needed here. plain_known and
// plain_end: as ident_is_known_or_the_headers has them.
template <bool plain_known = false>
[[gnu::always_inline]] inline int64_t short_message_number(const text_before& message,
                                                           size_t quick_minimum,
                                                           std::string_view line,
                                                           const char* plain_end = nullptr) {
  if (!has_shortcut || line.size() < quick_minimum)
    return -1;
  const char* end = line.data() + line.size();
  int64_t number = 0;
  const char* digits = nullptr;
  if (!short_number_at(end, load_word(end - 8), number, digits) || !comes_before(message, digits) ||
      !ident_is_known_or_the_headers<plain_known>(line, digits - message.size, plain_end)) {
    return -1;
  }
  return number;
}

// The number of a line that ends in message and eight to ten digits, a
// minus sign before them or not, as "%d" writes an int32: no leading zero
// (so no "-0"), at most 2147483647, or 2147483648 with the sign. Decided
// from the last two words, with the general parser's acceptance exactly;
// no_message_number for every other line, which the rest of message_number
// decides. quick_minimum (message.reach + 8) covers the two words; the line
// must also hold message.reach bytes before the number and its sign.
// plain_known and plain_end: as ident_is_known_or_the_headers has them.
// The eight to ten digits that end a line from begin to end, a minus sign
// before them or not, as "%d" writes an int32 (no leading zero, so no
// "-0"; at most 2147483647, or 2147483648 with the sign), where low, the
// last word, is all digits: their number, and where it starts (at its
// sign); false for any other end, or where the line holds fewer than reach
// bytes before that start. The two words before end are the line's.
[[gnu::always_inline]] inline bool wide_number_at(const char* begin, const char* end, uint64_t low,
                                                  size_t reach, int64_t& number,
                                                  const char*& point) {
  // The top half of the word before: the two digits before the last
  // eight, and the sign or the text's space before them, in 32-bit
  // operations. As nondigit_bytes: 0x80 in each byte that is not a digit.
  const auto top = static_cast<uint32_t>(load_word(end - 16) >> 32);
  const uint32_t top_x = top ^ 0x30303030u;
  const uint32_t top_other = (((top_x & 0x7F7F7F7Fu) + 0x76767676u) | top_x) & 0x80808080u;
  // Bytes 1 to 3 all digits: more than ten digits in all.
  if (top_other < 0x100)
    return false;
  // 8 times the digits before the last eight (0, 1 or 2): the top byte
  // that is not a digit has its top bit set. (| 1: never zero.)
  const int more8 = std::countl_zero(top_other | 1);
  // Those digits less '0', the tens low, the bytes that are not digits 0.
  const uint32_t pair = (top_x >> 16) & (0xFFFF0000u >> more8);
  const uint64_t value =
      ((pair & 0xFF) * 10 + (pair >> 8)) * uint64_t{100000000} + last_digits_value(low, 8);
  const char* digits = end - 8 - more8 / 8;
  const bool negative = digits[-1] == '-';
  point = digits - negative;
  // One comparison for the range: a negative number is 1 to 2^31, which
  // less one is 0 to INT32_MAX.
  if (digits[0] == '0' || static_cast<size_t>(point - begin) < reach ||
      value - negative > uint64_t{INT32_MAX}) {
    return false;
  }
  number = static_cast<int64_t>((value ^ (0 - uint64_t{negative})) + negative);
  return true;
}

// The number of a line that ends in message and eight to ten digits, a
// minus sign before them or not, as "%d" writes an int32 (wide_number_at),
// decided from the last two words, with the general parser's acceptance
// exactly; no_message_number for every other line, which the rest of
// message_number decides. quick_minimum (message.reach + 8) covers the two
// words. plain_known and plain_end: as ident_is_known_or_the_headers has
// them.
template <bool plain_known = false>
inline int64_t wide_message_number(const text_before& message, size_t quick_minimum,
                                   std::string_view line, const char* plain_end = nullptr) {
  if (!has_shortcut || line.size() < quick_minimum)
    return no_message_number;
  const char* begin = line.data();
  const char* end = begin + line.size();
  const uint64_t low = load_word(end - 8);
  int64_t number = 0;
  const char* point = nullptr;
  if (nondigit_bytes(low) != 0 || !wide_number_at(begin, end, low, message.reach, number, point) ||
      !comes_before(message, point) ||
      !ident_is_known_or_the_headers<plain_known>(line, point - message.size, plain_end)) {
    return no_message_number;
  }
  return number;
}

// message_number for a line that short_message_number gave -1 and
// wide_message_number no number: the same result, without trying the
// short step again.
int64_t long_message_number(const line_matcher& matcher, std::string_view line);

}  // namespace line_matcher_detail

// message_number of one matcher, for a reading loop that calls it inline:
// what the commonest step reads of the matcher, copied once, and the
// matcher for every line that step leaves. Valid while the matcher lives.
struct message_finder {
  line_matcher_detail::text_before message;
  size_t quick_minimum = SIZE_MAX;
  // quick_minimum where the three words hold the whole text (it has no
  // head), so that the quick steps test both at once; else SIZE_MAX.
  size_t words_minimum = SIZE_MAX;
  const line_matcher* matcher = nullptr;
};

message_finder make_message_finder(const line_matcher& matcher);

namespace line_matcher_detail {

// message_number(*finder.matcher, line) for a line that does not open
// with '<': its commonest lines (one to ten digits, negative or not)
// without a further call. plain_known and plain_end: as
// ident_is_known_or_the_headers has them.
template <bool plain_known = false>
[[gnu::always_inline]] inline int64_t classic_steps(const message_finder& finder,
                                                    std::string_view line,
                                                    const char* plain_end = nullptr) {
  const int64_t quick =
      short_message_number<plain_known>(finder.message, finder.quick_minimum, line, plain_end);
  if (quick >= 0)
    return quick;
  const int64_t wide =
      wide_message_number<plain_known>(finder.message, finder.quick_minimum, line, plain_end);
  return wide != no_message_number ? wide : long_message_number(*finder.matcher, line);
}

// classic_steps out of line, so that a line that opens with '<' goes from
// the reading loop to long_message_number without first paying for this
// one's saved registers.
[[gnu::noinline]] inline int64_t classic_message_number(const message_finder& finder,
                                                        std::string_view line) {
  return classic_steps(finder, line);
}

}  // namespace line_matcher_detail

namespace line_matcher_detail {

// quick_message_number's number, which ends at point, for a line whose
// text before it is the finder's and whose header is of 17 to 48 bytes
// with no ": " or " <" in it; no_message_number otherwise.
[[gnu::always_inline]] inline int64_t quick_number_if_ident(const message_finder& finder,
                                                            std::string_view line, int64_t number,
                                                            const char* point) {
  const auto header = static_cast<size_t>(point - finder.message.size + 1 - line.data());
  if (!words_come_before(finder.message, point) ||
      header - header_pairs_minimum > header_pairs_maximum - header_pairs_minimum ||
      header_has_pair(line.data(), header)) {
    return no_message_number;
  }
  return number;
}

// message_number(*finder.matcher, line) for the commonest lines -- the
// ident's text whole in the three words, a header of 17 to 48 bytes that
// does not open with '<', one to seven digits -- with no call at all, so
// that a caller that leaves every other line to a function of its own
// (message_number_after_quick) saves no registers for these;
// no_message_number for every other line, and for every line where the
// finder's text is longer than the three words.
[[gnu::always_inline]] inline int64_t quick_message_number(const message_finder& finder,
                                                           std::string_view line) {
  if (!has_shortcut || !has_header_pairs || line.size() < finder.words_minimum ||
      line.front() == '<') {
    return no_message_number;
  }
  const char* const end = line.data() + line.size();
  int64_t number = 0;
  const char* point = nullptr;
  if (!short_number_at(end, load_word(end - 8), number, point))
    return no_message_number;
  return quick_number_if_ident(finder, line, number, point);
}

// quick_message_number for eight to ten digits, a sign before them or
// not: the same lines, headers and text, and no call. On its own, so that
// the registers it needs are saved only for its lines.
[[gnu::always_inline]] inline int64_t quick_wide_message_number(const message_finder& finder,
                                                                std::string_view line) {
  if (!has_shortcut || !has_header_pairs || line.size() < finder.words_minimum ||
      line.front() == '<') {
    return no_message_number;
  }
  const char* const end = line.data() + line.size();
  const uint64_t low = load_word(end - 8);
  int64_t number = 0;
  const char* point = nullptr;
  if (nondigit_bytes(low) != 0 ||
      !wide_number_at(line.data(), end, low, finder.message.reach, number, point)) {
    return no_message_number;
  }
  return quick_number_if_ident(finder, line, number, point);
}

}  // namespace line_matcher_detail

namespace line_matcher_detail {

// message_number_after_quick for a line that does not open with '<': the
// quick step for eight to ten digits, then the classic steps. Out of line,
// so that an RFC 5424 line goes on to long_message_number without first
// paying for the registers this one saves.
[[gnu::noinline]] inline int64_t wide_or_classic_message_number(const message_finder& finder,
                                                                std::string_view line) {
  const int64_t wide = quick_wide_message_number(finder, line);
  return wide != no_message_number ? wide : classic_message_number(finder, line);
}

}  // namespace line_matcher_detail

// message_number(*finder.matcher, line) for a line that
// quick_message_number gave no number.
[[gnu::always_inline]] inline int64_t message_number_after_quick(const message_finder& finder,
                                                                 std::string_view line) {
  // Every step reads a number that ends the line: a line that ends in no
  // digit (a journal entry, a repeat line, most other programs' lines) has
  // none, and is told so before any of them.
  if (line.empty() || !is_digit(line.back()))
    return no_message_number;
  // A line that opens with '<' is most often RFC 5424, which the rest
  // decides (as it does any number of a classic line). An octet-counted
  // line, which opens with a digit as RFC 3339 does, goes the classic way
  // first: telling the two apart here would cost every RFC 3339 line.
  if (line.front() == '<')
    return line_matcher_detail::long_message_number(*finder.matcher, line);
  return line_matcher_detail::wide_or_classic_message_number(finder, line);
}

// message_number(*finder.matcher, line), with one call.
[[gnu::always_inline]] inline int64_t message_number(const message_finder& finder,
                                                     std::string_view line) {
  const int64_t quick = line_matcher_detail::quick_message_number(finder, line);
  return quick != no_message_number ? quick : message_number_after_quick(finder, line);
}

// message_number(finder, line) for a line whose host find_line_host_word
// (host_finder.h) found with a plain header, host_end the space after that
// host: a message text that starts there needs no test of the header, and
// the line opens with no '<'. The same result for any such line. Always
// inline: a reading loop's lookup of the host calls it for every line.
[[gnu::always_inline]] inline int64_t message_number_after_host(const message_finder& finder,
                                                                std::string_view line,
                                                                const char* host_end) {
  return line_matcher_detail::classic_steps<true>(finder, line, host_end);
}

// What the line is, the line without its newline (a trailing '\r' allowed).
matched_line match_line(const line_matcher& matcher, std::string_view line);

// match_line for a line that message_number gave no number: the same
// result, without trying that shortcut again.
matched_line match_line_without_number(const line_matcher& matcher, std::string_view line);

// The general path in its two halves, for a line that several senders
// may own: the line read once into a record (line_record.h), then that
// record matched against this matcher's -t. match_record asks the record
// alone and gives what match_by_general_path gives the record's line;
// match_record_without_number first tries the matcher's shortcut for the
// common repeat line, which parses nothing, and gives what
// match_line_without_number gives. Each answer is the same however many
// matchers asked the record before.
matched_line match_record(const line_matcher& matcher, line_record& record);
matched_line match_record_without_number(const line_matcher& matcher, line_record& record);

// The two paths of match_line on their own, for the tests that hold them
// to each other: the shortcut gives true and sets result when it takes the
// line, false when it leaves it to the general path; the general path
// (parse_log_line, then ident_matches) decides every line.
bool match_by_shortcut(const line_matcher& matcher, std::string_view line, matched_line& result);
matched_line match_by_general_path(const line_matcher& matcher, std::string_view line);

#endif  // SYSLOG_BURST_CHECK_LINE_LINE_MATCHER_H_
