// Places the labels of a picture's graph where they fit. Each label is
// asked for with the places it may go, in order of preference. Once all
// marks are known, each label goes to its first place that lies inside the
// frame and covers no mark and no label placed before it. Text widths come
// from report/svg.h, so placing needs no renderer and gives the same bytes
// every time.
#ifndef SYSLOG_BURST_CHECK_REPORT_LABEL_BOARD_H_
#define SYSLOG_BURST_CHECK_REPORT_LABEL_BOARD_H_

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

// A graph's labels. They are asked for while the marks are drawn and are
// placed, in the order asked, once all marks are known. A label with no
// free place is left out; its mark's title still carries the text. The
// labels are written after the marks, on top of them.
struct label_board {
  // A label asked for. Each of its places is a baseline point (x, y) and
  // says whether the label starts there (0) or ends there (1).
  struct request {
    std::vector<std::array<double, 3>> places;
    double size = 12;
    std::string attributes;
    std::string text;
  };
  // The frame the labels must stay in: left, top, right, bottom.
  std::array<double, 4> frame = {0, 0, 0, 0};
  // Boxes (left, top, right, bottom) that labels must not cover: the
  // marks first, then the labels already placed.
  std::vector<std::array<double, 4>> boxes;
  std::vector<request> requests;

  static bool apart(const std::array<double, 4>& a, const std::array<double, 4>& b) {
    return a[2] <= b[0] || b[2] <= a[0] || a[3] <= b[1] || b[3] <= a[1];
  }

  // A mark that labels must not cover.
  void block(double x0, double y0, double x1, double y1) { boxes.push_back({x0, y0, x1, y1}); }

  void place(std::initializer_list<std::array<double, 3>> places, double size,
             const char* attributes, const std::string& text) {
    requests.push_back({places, size, attributes, text});
  }

  // Places the labels asked for and writes those placed, in a group of
  // class "graph-labels".
  void write(std::string& out);
};

#endif  // SYSLOG_BURST_CHECK_REPORT_LABEL_BOARD_H_
