#include "positive_number_writer.h"

#include <optional>
#include <string>
#include <string_view>

#include "errors.h"
#include "parallel_settings.h"
#include "parallel_writer.h"
#include "token_filter.h"
#include "working_files.h"

namespace posfilter {

// One pass from left to right: each space found ends one token. This gives
// the same tokens, in the same order, as cutting the first token off the
// front of the line again and again, without copying the rest each time.
// The line is only viewed, never copied: the run hands in the bytes it read
// back, however large. A long line is judged in pieces on worker threads,
// and written in order all the same.
namespace {

void Write(std::string_view line, const PieceDone& judgedClean) {
  const std::size_t workers = WorkersFor(line.size());
  const std::optional<std::string_view> bad = workers > 0
                                                  ? WriteAcceptedTokensInPieces(line, NumbersFile, workers, judgedClean)
                                                  : WriteAcceptedTokens(line, NumbersFile);
  if (bad) {
    throw EConvertError(*bad);
  }
}

}  // namespace

void WritePositiveNumbers(std::string_view line) { Write(line, {}); }

void WritePositiveNumbers(FileBytes line) {
  if (line.View().size() < CurrentParallelSettings().releaseFrom) {
    Write(line.View(), {});
    return;
  }
  Write(line.View(), [&line](std::size_t begin, std::size_t end) { line.Release(begin, end); });
}

void WritePositiveNumbersThenSpace(std::string_view line) {
  // The tokens up to the last space, then the last one with its space: the
  // same tokens in the same order, and a bad one stops both.
  const std::size_t lastSpace = line.rfind(' ');
  const std::size_t head = lastSpace == std::string_view::npos ? 0 : lastSpace + 1;
  Write(line.substr(0, head), {});
  std::string last(line.substr(head));
  last += ' ';
  Write(last, {});
}

}  // namespace posfilter
