// The main window's click on a long text against the filter run alone on
// the same text: what the fields add to a run.
#pragma once

#include <string>

#include "repeated_timing.h"

namespace posfilter::bench {

struct ClickFigures {
  std::size_t size = 0;        // bytes of input
  std::string skippedBecause;  // empty when measured
  Sample runFilter;            // RunFilter alone
  Sample click;                // Button1Click and the repaint that follows
  std::string fieldClass;      // what the form's fields are, as built
};

// Needs a QApplication; runs in the current directory, where it leaves the
// working files. With a reason to skip the click, times RunFilter only.
ClickFigures MeasureClick(const std::string& text, const RunLimits& limits, const std::string& skipClickBecause);

}  // namespace posfilter::bench
