// SVG as the checker's pictures write it: text escaped for XML, elements
// of a fixed form, the widths of text in DejaVu Sans (the pictures' first
// font) so that a layout can keep labels apart and inside its frame
// without a renderer, and numbers in few characters for ticks and labels.
//
// Everything here is a pure function of its arguments; the element writers
// append to a string and never fail. Coordinates are written with one
// decimal, so that a picture drawn twice from the same figures is the same
// bytes.
#ifndef SYSLOG_BURST_CHECK_REPORT_SVG_H_
#define SYSLOG_BURST_CHECK_REPORT_SVG_H_

#include <cstdint>
#include <string>
#include <string_view>

// How far a line of text reaches above and below its baseline, in font
// sizes (the font's ascender and descender).
constexpr double text_ascent = 0.93;
constexpr double text_descent = 0.24;

// The width in pixels of text at a font size, as DejaVu Sans (or its bold)
// draws it; a character past ASCII counts as wider than any letter, since
// other fonts and other scripts run wider.
double text_width(std::string_view text, double size, bool bold = false);

// Text cut, with an ellipsis, to fit a width in pixels at a font size;
// cut between UTF-8 sequences.
std::string fit_text(std::string_view text, double size, double width, bool bold = false);

// A linear map from values to pixels.
struct axis_scale {
  double from = 0;
  double to = 1;
  double p0 = 0;
  double p1 = 1;
  double at(double v) const { return p0 + (v - from) / (to - from) * (p1 - p0); }
};

// A step of 1, 2 or 5 times a power of ten giving about target ticks over
// span (1 for a span that is not above 0).
double nice_step(double span, int target);

// Decimals that a tick step needs (0 for a step of 1 or more, at most 6).
int decimals_of(double step);

// A number of messages in few characters, for ticks and labels: "950",
// "9999", "12.3k", "1.2M", "4.29G".
std::string short_count(uint64_t n);

// A rate of messages a second in few characters: "12.5/s", "950/s",
// "12.3k/s", "1.2M/s".
std::string rate_text(double rate);

// "" for one, "s" for any other count.
const char* plural(uint64_t n);

// Appends text to out as XML character data or an attribute's value: the
// five markup characters as entities, and every byte that is no part of
// well-formed UTF-8, or a character XML does not allow, as U+FFFD.
void append_xml_text(std::string& out, std::string_view text);

// Appends a <rect> of that box, its attributes given as written and ending
// the element ("fill=\"#fff\"/>\n", or "...>" for one with a title).
void append_rect(std::string& out, double x, double y, double w, double h, const char* attributes);

// Appends a <text> at a baseline's start with its attributes and text
// (escaped), and a newline.
void append_text(std::string& out, double x, double y, const char* attributes,
                 std::string_view text);

#endif  // SYSLOG_BURST_CHECK_REPORT_SVG_H_
