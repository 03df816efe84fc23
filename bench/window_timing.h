// The window's share of a click: Button1Click on a given input under the
// offscreen platform, against the toolkit's own floor of showing the result.
#pragma once

#include <cstddef>
#include <string>

namespace posfilter::bench {

struct WindowTiming {
  double click = 0;  // Button1Click, median seconds
  double floor = 0;  // the same result text set into a fresh QLineEdit
};

// Needs a QApplication. Runs in the current directory.
WindowTiming TimeWindow(const std::string& input, std::size_t runs);

}  // namespace posfilter::bench
