// The whole filter run on arbitrary bytes (NUL, 0x1A, CR, LF, tabs, any
// UTF-8 or none, long tokens), on every vector target, and with the line and
// the numbers file cut into tiny pieces for several worker threads: it must
// not crash, must write the right files, and must end with the right result
// or the right failure, as the reference writer with the reference grammar
// says.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "errors.h"
#include "filter_run.h"
#include "parallel_settings.h"
#include "reference_writer.h"
#include "scratch_directory.h"
#include "vector_targets.h"

namespace {

std::string Read(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  __builtin_trap();
}

// The result the lines of a numbers file give: joined by commas.
std::string Joined(const std::string& numbersFile) {
  std::string result;
  for (std::size_t start = 0; start < numbersFile.size();) {
    const std::size_t end = numbersFile.find("\r\n", start);
    result += numbersFile.substr(start, end - start) + ",";
    start = end + 2;
  }
  if (!result.empty()) {
    result.pop_back();
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const posfilter::testing::ScratchDirectory scratch(
      "posfilter-fuzz");  // the run works on "t1.txt" and "t2.txt" in it
  return 0;
}

namespace {

void CheckRun(const std::string& input, const posfilter::testing::WriterOutcome& expected) {
  std::optional<std::string> delivered;
  try {
    posfilter::RunFilter(input, [&](std::string_view result) { delivered = result; });
    if (expected.failedToken) {
      Finding("a bad token was not reported");
    }
    if (delivered != Joined(expected.numbersFile)) {
      Finding("wrong result");
    }
  } catch (const posfilter::EConvertError& error) {
    if (!expected.failedToken || error.Token() != *expected.failedToken ||
        std::string(error.what()) != posfilter::EConvertError(*expected.failedToken).what()) {
      Finding("wrong conversion failure");
    }
    if (delivered) {
      Finding("a result was delivered by a failed run");
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    Finding("unexpected failure");
  }
  if (Read("t1.txt") != input + " " || Read("t2.txt") != expected.numbersFile) {
    Finding("wrong working files");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const posfilter::testing::WriterOutcome expected = posfilter::testing::ReferenceWriter(input + " ");
  for (const std::int64_t target : posfilter::AvailableVectorTargets()) {
    posfilter::ForceVectorTarget(target);
    CheckRun(input, expected);
  }
  posfilter::ForceVectorTarget(0);
  // Pieces of 1 to 64 bytes for 2 to 4 workers, chosen by the input so that
  // the fuzzer reaches every edge.
  posfilter::ParallelSettings pieces;
  pieces.threshold = 0;
  pieces.workers = 2 + size % 3;
  pieces.tokenPieceSize = 1 + (size > 0 ? data[0] % 64 : 0);
  pieces.linePieceSize = 1 + (size > 1 ? data[1] % 64 : 0);
  const posfilter::ParallelSettings previous = posfilter::UseParallelSettings(pieces);
  CheckRun(input, expected);
  posfilter::UseParallelSettings(previous);
  return 0;
}
