#include "repeated_timing.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace posfilter::bench {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsBetween(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double>(end - start).count();
}

// A first run shorter than this warms the caches and is not counted; a
// longer one is dominated by the work itself and counts.
constexpr double kWarmUpSeconds = 0.05;

}  // namespace

Sample TimeRepeated(const RunLimits& limits, const std::function<void()>& prepare, const std::function<void()>& work,
                    const std::function<void()>& check) {
  const Clock::time_point begin = Clock::now();
  std::vector<double> times;
  bool warmedUp = false;
  while (times.size() < limits.maxRuns) {
    prepare();
    const Clock::time_point start = Clock::now();
    work();
    const double seconds = SecondsBetween(start, Clock::now());
    check();
    if (!warmedUp && seconds < kWarmUpSeconds) {
      warmedUp = true;
      continue;
    }
    warmedUp = true;
    times.push_back(seconds);
    const double elapsed = SecondsBetween(begin, Clock::now());
    if ((times.size() >= limits.minRuns && elapsed >= limits.budgetSeconds) || elapsed >= limits.hardSeconds) {
      break;
    }
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.size()};
}

}  // namespace posfilter::bench
