// Test support: runs a check once on each vector target the machine has,
// the scalar one included, with that target forced and named in the trace
// of any failure.
#pragma once

#include <functional>

namespace posfilter::testing {

// Calls `check` with each target forced in turn, then returns to the best.
void OnEveryVectorTarget(const std::function<void()>& check);

}  // namespace posfilter::testing
