// A worker that runs out of memory while it judges a piece of a long line:
// the calling thread judges that piece again itself, straight into the
// numbers file, and the run ends as on one thread. Here large allocations
// fail on every thread but the test's own: a piece whose output outgrows its
// slot then fails on a worker, and only there. And a piece's output, cleared
// for the next piece, writes it into the memory it has.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "../support/failing_allocation.h"
#include "errors.h"
#include "filter_run.h"
#include "fresh_directory.h"
#include "output_buffer.h"
#include "parallel_settings.h"
#include "token_filter.h"

namespace posfilter {
namespace {

using testing::FreshDirectory;
using testing::ReadBytes;

struct Outcome {
  std::string result;
  std::string failure;
  std::string numbersFile;

  bool operator==(const Outcome&) const = default;
};

Outcome RunWith(const std::string& input, const ParallelSettings& settings) {
  const ParallelSettings previous = UseParallelSettings(settings);
  Outcome outcome;
  try {
    RunFilter(input, [&](std::string_view result) { outcome.result = result; });
  } catch (const std::exception& failure) {
    outcome.failure = failure.what();
  }
  UseParallelSettings(previous);
  outcome.numbersFile = ReadBytes("t2.txt");
  return outcome;
}

TEST(ParallelMemory, PieceThatAWorkerCannotHoldIsJudgedOnTheCallingThread) {
  const FreshDirectory directory;
  // Long accepted tokens among short ones, and a bad token after them: each
  // long one outgrows the room of its piece's slot many times over.
  std::string input;
  for (int i = 0; i < 40; ++i) {
    input += std::to_string(i) + " -" + std::to_string(i) + " " + std::string(200000, '0') + "7 ";
  }
  input += "12 oops 5 ";
  ParallelSettings oneThread;
  oneThread.threshold = SIZE_MAX;
  const Outcome expected = RunWith(input, oneThread);
  ASSERT_EQ(expected.failure, "'oops' is not a valid integer value");
  for (const std::size_t workers : {1, 2, 8}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    ParallelSettings pieces;
    pieces.workers = workers;
    pieces.threshold = 0;
    pieces.tokenPieceSize = 1000;
    pieces.releaseFrom = 0;
    const test::OtherThreadsLimit limit(100000);
    EXPECT_EQ(RunWith(input, pieces), expected);
  }
}

// A slot's output is allocated on the calling thread and cleared for each
// piece: one that gave its memory up would allocate again on the worker,
// in that worker's heap.
TEST(ParallelMemory, ClearedPieceOutputWritesTheNextPieceWithoutAllocating) {
  std::string line;
  std::string written;
  for (int i = 1; i < 50000; ++i) {
    line += std::to_string(i) + " ";
    written += std::to_string(i) + "\r\n";
  }
  OutputBuffer output(1);
  ASSERT_FALSE(WriteAcceptedTokens(line, output));
  output.Clear();
  {
    const test::AllocationLimit none(0);
    EXPECT_FALSE(WriteAcceptedTokens(line, output));
  }
  EXPECT_TRUE(output.View() == written);
}

}  // namespace
}  // namespace posfilter
