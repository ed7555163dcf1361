#include "check/report/svg.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "check/report/format.h"
#include "check/report/utf8.h"

namespace {

// The advance widths of DejaVu Sans, the pictures' first font, for the
// printable ASCII characters (space to tilde), in 1/2048 of the font size.
// Label boxes are measured with them so that labels stay apart and inside
// the frame. A character past ASCII counts as one and a half times the
// font size (wide_advance), because other fonts and other scripts run
// wider.
constexpr uint16_t regular_advance[95] = {
    651,  821,  942,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,  651,  690,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 690,  690,  1716, 1716, 1716, 1087,
    2048, 1401, 1405, 1430, 1577, 1294, 1178, 1587, 1540, 604,  604,  1343, 1141, 1767, 1532, 1612,
    1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403, 1251, 1403, 799,  690,  799,  1716, 1024,
    1024, 1255, 1300, 1126, 1300, 1260, 721,  1300, 1298, 569,  569,  1186, 569,  1995, 1298, 1253,
    1300, 1300, 842,  1067, 803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716};
constexpr uint16_t bold_advance[95] = {
    713,  934,  1067, 1716, 1425, 2052, 1786, 627,  936,  936,  1071, 1716, 778,  850,  778,  748,
    1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 819,  819,  1716, 1716, 1716, 1188,
    2048, 1585, 1561, 1503, 1700, 1399, 1399, 1681, 1714, 762,  762,  1587, 1305, 2038, 1714, 1741,
    1501, 1741, 1577, 1475, 1397, 1663, 1585, 2259, 1579, 1483, 1485, 936,  748,  936,  1716, 1024,
    1024, 1382, 1466, 1214, 1466, 1389, 891,  1466, 1458, 702,  702,  1362, 702,  2134, 1458, 1407,
    1466, 1466, 1010, 1219, 979,  1458, 1335, 1892, 1321, 1335, 1192, 1458, 748,  1458, 1716};
constexpr double wide_advance = 3072;

}  // namespace

double text_width(std::string_view text, double size, bool bold) {
  const uint16_t* advance = bold ? bold_advance : regular_advance;
  double units = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f)
      units += advance[c - 0x20];
    else if (c < 0x80 || c >= 0xc0)
      units += wide_advance;
  }
  return units / 2048 * size;
}

std::string fit_text(std::string_view text, double size, double width, bool bold) {
  if (text_width(text, size, bold) <= width)
    return std::string(text);
  const std::string_view ellipsis = "\xe2\x80\xa6";
  size_t end = text.size();
  while (end > 0) {
    --end;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
      --end;
    if (text_width(text.substr(0, end), size, bold) + text_width(ellipsis, size, bold) <= width)
      break;
  }
  return std::string(text.substr(0, end)) + std::string(ellipsis);
}

double nice_step(double span, int target) {
  if (!(span > 0))
    return 1;
  const double raw = span / target;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / magnitude;
  const double step = norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10;
  return step * magnitude;
}

int decimals_of(double step) {
  if (step >= 1)
    return 0;
  return std::min(6, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
}

std::string rate_text(double rate) {
  char text[32];
  if (rate >= 1e6)
    std::snprintf(text, sizeof text, "%.3gM/s", rate / 1e6);
  else if (rate >= 1e4)
    std::snprintf(text, sizeof text, "%.3gk/s", rate / 1e3);
  else if (rate >= 100)
    std::snprintf(text, sizeof text, "%.0f/s", rate);
  else
    std::snprintf(text, sizeof text, "%.3g/s", rate);
  return text;
}

const char* plural(uint64_t n) {
  return n == 1 ? "" : "s";
}

void append_rect(std::string& out, double x, double y, double w, double h, const char* attributes) {
  append_format(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" %s", x, y, w, h,
                attributes);
}

void append_text(std::string& out, double x, double y, const char* attributes,
                 std::string_view text) {
  append_format(out, "<text x=\"%.1f\" y=\"%.1f\" %s>", x, y, attributes);
  append_xml_text(out, text);
  out += "</text>\n";
}

void append_xml_text(std::string& out, std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = byte(i);
    switch (c) {
      case '&':
        out += "&amp;";
        ++i;
        continue;
      case '<':
        out += "&lt;";
        ++i;
        continue;
      case '>':
        out += "&gt;";
        ++i;
        continue;
      case '"':
        out += "&quot;";
        ++i;
        continue;
      case '\'':
        out += "&apos;";
        ++i;
        continue;
      default:
        break;
    }
    if (c < 0x80) {
      // XML 1.0 allows tab, newline and carriage return of the controls.
      if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
        out += static_cast<char>(c);
      else
        out += "\xef\xbf\xbd";
      ++i;
      continue;
    }
    // XML allows neither U+FFFE nor U+FFFF, though both are well-formed.
    uint32_t code = 0;
    const size_t length = utf8_sequence(text.substr(i), code);
    const bool good = length > 0 && code != 0xfffe && code != 0xffff;
    if (good) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += "\xef\xbf\xbd";
      ++i;
    }
  }
}

std::string short_count(uint64_t n) {
  char text[32];
  if (n < 10000)
    std::snprintf(text, sizeof text, "%llu", ull(n));
  else if (n < 1000000)
    std::snprintf(text, sizeof text, "%.3gk", static_cast<double>(n) / 1e3);
  else if (n < 1000000000)
    std::snprintf(text, sizeof text, "%.3gM", static_cast<double>(n) / 1e6);
  else
    std::snprintf(text, sizeof text, "%.3gG", static_cast<double>(n) / 1e9);
  return text;
}
