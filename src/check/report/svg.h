// Helpers that the checker's pictures use to write SVG. They escape text
// for XML, write elements of a fixed form, and give numbers in few
// characters for ticks and labels. They also give the width of text in
// DejaVu Sans, the pictures' first font, so a layout can keep labels apart
// and inside its frame without a renderer.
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

// Returns the width in pixels of text at a font size, as DejaVu Sans (or
// its bold) draws it. A character past ASCII counts as wider than any
// letter, since other fonts and other scripts run wider.
double text_width(std::string_view text, double size, bool bold = false);

// Returns text cut, with an ellipsis, to fit a width in pixels at a font
// size. The cut falls between UTF-8 sequences.
std::string fit_text(std::string_view text, double size, double width, bool bold = false);

// A linear map from values to pixels.
struct axis_scale {
  double from = 0;
  double to = 1;
  double p0 = 0;
  double p1 = 1;
  double at(double v) const { return p0 + (v - from) / (to - from) * (p1 - p0); }
};

// Returns a tick step of 1, 2 or 5 times a power of ten that gives about
// target ticks over span. Returns 1 when span is not above 0.
double nice_step(double span, int target);

// Returns how many decimals a tick step needs: 0 for a step of 1 or more,
// at most 6.
int decimals_of(double step);

// Returns a message count in few characters, for ticks and labels: "950",
// "9999", "12.3k", "1.2M", "4.29G".
std::string short_count(uint64_t n);

// Returns a rate in messages a second in few characters: "12.5/s",
// "950/s", "12.3k/s", "1.2M/s".
std::string rate_text(double rate);

// Returns "" for a count of one and "s" for any other count.
const char* plural(uint64_t n);

// Appends text to out as XML character data or an attribute value. The
// five markup characters become entities. A byte that is not part of
// well-formed UTF-8, or a character XML does not allow, becomes U+FFFD.
void append_xml_text(std::string& out, std::string_view text);

// Appends a <rect> of that box. attributes are written as given and must
// end the element: "fill=\"#fff\"/>\n", or "...>" for a rect with a title.
void append_rect(std::string& out, double x, double y, double w, double h, const char* attributes);

// Appends a <text> element at a baseline point, with its attributes and
// its text escaped, and a newline.
void append_text(std::string& out, double x, double y, const char* attributes,
                 std::string_view text);

#endif  // SYSLOG_BURST_CHECK_REPORT_SVG_H_
