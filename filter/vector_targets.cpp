/*
 * Wraps Highway's test hooks for choosing a target; the choice is process-wide and lasts until it
 * is set again.
 */
#include "vector_targets.h"

#include <hwy/highway.h>

namespace posfilter {

std::vector<std::int64_t> AvailableVectorTargets() {
  hwy::SetSupportedTargetsForTest(0);
  return hwy::SupportedAndGeneratedTargets();
}

std::string VectorTargetName(std::int64_t target) { return hwy::TargetName(target); }

void ForceVectorTarget(std::int64_t target) { hwy::SetSupportedTargetsForTest(target); }

}  // namespace posfilter
