// Our field holding one long token, a run of digits with no space in it:
// the calls that must find the ends of the word the caret is in, timed on
// it.
#pragma once

#include <cstddef>
#include <ostream>

#include "repeated_timing.h"

namespace posfilter::bench {

struct LongTokenFigures {
  std::size_t size = 0;   // digits
  Sample wordAt;          // the model's word at the token's middle
  Sample accessibleWord;  // the screen reader's word at the middle
  Sample accessibleLine;  // and its line there
  Sample ctrlRight;       // from the token's start, with its repaint
};

// Needs a QApplication. Throws when a call does not answer with the whole
// token, or Ctrl+Right does not reach its end.
LongTokenFigures MeasureLongToken(std::size_t size, const RunLimits& limits);

void PrintLongTokenTable(std::ostream& out, const LongTokenFigures& figures);

}  // namespace posfilter::bench
