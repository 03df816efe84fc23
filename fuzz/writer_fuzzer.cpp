// Differential fuzzing of the writer: its single pass, on every vector
// target, against the literal front-cutting loop with the reference grammar
// on the same line: the same lines written, the same failure on the same
// token.
#include <cstdint>
#include <cstdio>
#include <string>

#include "reference_writer.h"
#include "scratch_directory.h"
#include "vector_targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const posfilter::testing::ScratchDirectory scratch("posfilter-fuzz");  // the writer works on "t2.txt" in it
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const posfilter::testing::WriterOutcome expected = posfilter::testing::ReferenceWriter(line);
  for (const std::int64_t target : posfilter::AvailableVectorTargets()) {
    posfilter::ForceVectorTarget(target);
    if (posfilter::testing::RealWriter(line) != expected) {
      std::fprintf(stderr, "the writers disagree on a line of %zu bytes on %s\n", size,
                   posfilter::VectorTargetName(target).c_str());
      __builtin_trap();
    }
  }
  posfilter::ForceVectorTarget(0);
  return 0;
}
