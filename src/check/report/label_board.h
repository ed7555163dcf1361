// The labels of a picture's graph, placed where they fit: each asked for
// with the places it may go, in order of preference, and placed, once all
// marks are known, at the first place inside the frame that covers no mark
// and no label placed before it. Text widths are those of report/svg.h, so
// that the placing needs no renderer and gives the same bytes every time.
#ifndef SYSLOG_BURST_CHECK_REPORT_LABEL_BOARD_H_
#define SYSLOG_BURST_CHECK_REPORT_LABEL_BOARD_H_

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

// A graph's labels, asked for as the marks are drawn and placed once
// all marks are known, in the order asked: each at the first of its places
// that lies inside the frame and covers neither a label placed before nor
// a mark; a label with no such place is left out (its mark's title still
// says it). They are written after the marks, over them.
struct label_board {
  // A label asked for: its places, each a baseline's start (x, y) and
  // whether the label ends there instead (1) or starts there (0).
  struct request {
    std::vector<std::array<double, 3>> places;
    double size = 12;
    std::string attributes;
    std::string text;
  };
  // The frame the labels must stay in: left, top, right, bottom.
  std::array<double, 4> frame = {0, 0, 0, 0};
  // What labels must not cover: the marks, then the labels placed, as
  // boxes (left, top, right, bottom).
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
