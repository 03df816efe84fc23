/*
 * Runs the check under each forced target in turn; a fatal assertion returns from the check alone,
 * so later targets still run.
 */
#include "every_vector_target.h"

#include <gtest/gtest.h>

#include "vector_targets.h"

namespace posfilter::testing {

void OnEveryVectorTarget(const std::function<void()>& check) {
  for (const std::int64_t target : AvailableVectorTargets()) {
    SCOPED_TRACE("vector target " + VectorTargetName(target));
    ForceVectorTarget(target);
    check();
  }
  ForceVectorTarget(0);
}

}  // namespace posfilter::testing
