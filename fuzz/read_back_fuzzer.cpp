// The bulk read-back of the numbers file on arbitrary bytes (LF, CR, CR LF,
// 0x1A at a line's start or inside one, a last line with no line end), on
// every vector target and in tiny pieces on several worker threads: it must
// join the lines exactly as the loop of ReadText, SkipLineEnd and
// AtEndOfFile reads them, and leave the file at its end. Another program may write anything into "t2.txt" between the
// run's write and its read-back, so every byte counts here.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "parallel_settings.h"
#include "reference_read_back.h"
#include "scratch_directory.h"
#include "text_file.h"
#include "vector_targets.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  __builtin_trap();
}

// The line loop, one line at a time, as the slow and obvious reference.
std::string JoinedLineByLine() {
  posfilter::TextFile file;
  file.Bind("t2.txt");
  file.ReopenForReading();
  std::string joined = posfilter::testing::ReferenceReadBack(file);
  file.Close();
  return joined;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const posfilter::testing::ScratchDirectory scratch("posfilter-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out("t2.txt", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
      Finding("could not write t2.txt");
    }
  }
  const std::string expected = JoinedLineByLine();
  // One thread on every target, then pieces of 1 to 64 bytes for 2 to 4
  // workers, chosen by the input.
  posfilter::ParallelSettings pieces;
  pieces.threshold = 0;
  pieces.workers = 2 + size % 3;
  pieces.linePieceSize = 1 + (size > 0 ? data[0] % 64 : 0);
  std::vector<std::int64_t> targets = posfilter::AvailableVectorTargets();
  targets.push_back(0);
  for (const std::int64_t target : targets) {
    posfilter::ForceVectorTarget(target);
    const posfilter::ParallelSettings previous =
        target == 0 ? posfilter::UseParallelSettings(pieces) : posfilter::CurrentParallelSettings();
    posfilter::TextFile file;
    file.Bind("t2.txt");
    file.ReopenForReading();
    const posfilter::FileBytes joined = file.ReadAllLines();
    if (joined.View() != expected) {
      Finding("the bulk read-back joined other lines than the line loop");
    }
    if (!file.AtEndOfFile()) {
      Finding("the bulk read-back did not leave the file at its end");
    }
    file.Close();
    posfilter::UseParallelSettings(previous);
  }
  return 0;
}
