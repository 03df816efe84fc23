#include "positive_number_writer.h"

#include <optional>
#include <string_view>

#include "errors.h"
#include "token_filter.h"
#include "working_files.h"

namespace posfilter {

// One pass from left to right: each space found ends one token. This gives
// the same tokens, in the same order, as cutting the first token off the
// front of the line again and again, without copying the rest each time.
// The line is only viewed, never copied: the run hands in the bytes it read
// back, however large.
void WritePositiveNumbers(std::string_view line) {
  if (const std::optional<std::string_view> bad = WriteAcceptedTokens(line, NumbersFile)) {
    throw EConvertError(*bad);
  }
}

}  // namespace posfilter
