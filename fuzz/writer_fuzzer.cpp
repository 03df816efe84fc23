// Differential fuzzing of the writer: its single pass against the literal
// front-cutting loop on the same line: the same lines written, the same
// failure on the same token.
#include <cstdint>
#include <cstdio>
#include <string>

#include "reference_writer.h"
#include "scratch_directory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchDirectory();  // the writer works on "t2.txt" in it
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  if (posfilter::testing::RealWriter(line) != posfilter::testing::ReferenceWriter(line)) {
    std::fprintf(stderr, "the writers disagree on a line of %zu bytes\n", size);
    __builtin_trap();
  }
  return 0;
}
