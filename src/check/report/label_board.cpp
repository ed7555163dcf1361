#include "check/report/label_board.h"

#include <algorithm>

#include "check/report/format.h"
#include "check/report/svg.h"

void label_board::write(std::string& out) {
  out += "<g class=\"graph-labels\">\n";
  for (const request& r : requests) {
    const double width = text_width(r.text, r.size);
    for (const auto& at : r.places) {
      const double x0 = at[2] != 0 ? at[0] - width : at[0];
      // A pixel's room about it, so that no two labels touch.
      const std::array<double, 4> box = {x0 - 1, at[1] - text_ascent * r.size - 1, x0 + width + 1,
                                         at[1] + text_descent * r.size + 1};
      if (box[0] < frame[0] || box[2] > frame[2] || box[1] < frame[1] || box[3] > frame[3])
        continue;
      if (!std::all_of(boxes.begin(), boxes.end(),
                       [&](const std::array<double, 4>& b) { return apart(box, b); }))
        continue;
      boxes.push_back(box);
      append_format(out, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"%.0f\" %s>", x0, at[1], r.size,
                    r.attributes.c_str());
      append_xml_text(out, r.text);
      out += "</text>\n";
      break;
    }
  }
  out += "</g>\n";
}
