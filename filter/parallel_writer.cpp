#include "parallel_writer.h"

#include <algorithm>
#include <vector>

#include "output_buffer.h"
#include "parallel_settings.h"
#include "pieces_in_order.h"
#include "text_file.h"
#include "token_filter.h"

namespace posfilter {

namespace {

// One piece's verdict, until the calling thread writes it: its accepted
// lines, and the first token that is not an integer.
struct JudgedPiece {
  explicit JudgedPiece(std::size_t room) : output(room) {}

  OutputBuffer output;
  std::optional<std::string_view> bad;
};

}  // namespace

std::optional<std::string_view> WriteAcceptedTokensInPieces(std::string_view line, TextFile& numbers,
                                                            std::size_t workers, const PieceDone& judgedClean) {
  const std::vector<std::size_t> ends = CutAfter(line, ' ', CurrentParallelSettings().tokenPieceSize);
  if (ends.size() < 2 || workers == 0) {
    return WriteAcceptedTokens(line, numbers);
  }
  const auto beginOf = [&ends](std::size_t piece) { return piece > 0 ? ends[piece - 1] : 0; };
  const auto textOf = [&](std::size_t piece) { return line.substr(beginOf(piece), ends[piece] - beginOf(piece)); };
  workers = std::min(workers, ends.size());
  // Each slot's output gets room for three quarters of its piece, on this
  // thread: more than a piece gives unless most of its tokens are accepted,
  // and a worker that had to allocate it would leave the memory in a heap
  // of its own, which outlasts the run. The slots' room is all the memory
  // that the workers add to a run, and only what output is written into it
  // becomes the process's.
  const std::size_t slots = std::min(ends.size(), SlotsFor(workers));
  const std::size_t room = std::min(line.size(), CurrentParallelSettings().tokenPieceSize) / 4 * 3 + (16 << 10);
  std::vector<JudgedPiece> judged;
  judged.reserve(slots);
  while (judged.size() < slots) {
    judged.emplace_back(room);
  }
  const auto judge = [&](std::size_t piece, std::size_t slot) {
    OutputBuffer& output = judged[slot].output;
    output.Clear();
    judged[slot].bad = WriteAcceptedTokens(textOf(piece), output);
    // From here only its output is read, unless a bad token in it is to be
    // quoted.
    if (!judged[slot].bad && judgedClean) {
      judgedClean(beginOf(piece), ends[piece]);
    }
  };
  std::optional<std::string_view> bad;
  const auto write = [&](std::size_t piece, std::size_t slot, bool worked) {
    // A piece whose judging raised, out of memory most likely, is judged
    // again here, straight into the numbers file, which needs no room for
    // the whole piece's output.
    bad = worked ? (numbers.WriteText(judged[slot].output.View()), judged[slot].bad)
                 : WriteAcceptedTokens(textOf(piece), numbers);
    return !bad;
  };
  if (!TakePiecesInOrder(ends.size(), workers, judged.size(), judge, write)) {
    return WriteAcceptedTokens(line, numbers);
  }
  return bad;
}

}  // namespace posfilter
