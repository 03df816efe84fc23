// The vector instruction sets that the fast paths are built for and that
// this machine runs, and a way to force one of them: the tests, fuzzers and
// benchmarks run every one, the scalar fallback included, since all must
// give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace posfilter {

// Every Highway target (HWY_AVX3, HWY_AVX2, ..., HWY_SCALAR or HWY_EMU128)
// that this build has and this machine can run, best first. Ends any
// forcing, which would hide the others.
std::vector<std::int64_t> AvailableVectorTargets();

// "AVX2", "SSE4", "SCALAR", ...
std::string VectorTargetName(std::int64_t target);

// Makes the fast paths run on `target` from now on; 0 returns to the best
// one the machine has.
void ForceVectorTarget(std::int64_t target);

}  // namespace posfilter
