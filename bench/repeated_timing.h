// Timing of one operation on a field, repeated within a budget: a keystroke
// on a short text is timed many times, one on a long text in a slow field
// once, so that the whole benchmark finishes in minutes.
#pragma once

#include <cstddef>
#include <functional>

namespace posfilter::bench {

struct RunLimits {
  std::size_t maxRuns = 15;
  std::size_t minRuns = 3;
  // Stop once this much wall time, the untimed preparation included, has
  // gone by and minRuns are done...
  double budgetSeconds = 2;
  // ...and even before minRuns, once this much has.
  double hardSeconds = 8;
};

struct Sample {
  double seconds = 0;  // the median
  std::size_t runs = 0;
};

// Runs `prepare` (untimed), `work` (timed) and `check` (untimed, throws
// when the work did not do what it should) until the limits say stop. A
// first run that is quick is a warm-up and not counted.
Sample TimeRepeated(const RunLimits& limits, const std::function<void()>& prepare, const std::function<void()>& work,
                    const std::function<void()>& check);

}  // namespace posfilter::bench
