// The window's share of a click: Button1Click on a given input under the
// offscreen platform, against RunFilter alone on the same text. What the
// click adds is the fields' side: their text handed over as UTF-8 and the
// result taken back into the lower field.
#pragma once

#include <cstddef>
#include <string>

namespace posfilter::bench {

struct WindowTiming {
  double click = 0;      // Button1Click, median seconds
  double runFilter = 0;  // RunFilter alone on the same input, median seconds
};

// Needs a QApplication. Runs in the current directory.
WindowTiming TimeWindow(const std::string& input, std::size_t runs);

}  // namespace posfilter::bench
