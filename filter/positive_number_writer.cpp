#include "positive_number_writer.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "errors.h"
#include "integer_conversion.h"
#include "working_files.h"

namespace posfilter {

// One pass from left to right: each space found ends one token. This gives
// the same tokens, in the same order, as cutting the first token off the
// front of the line again and again, without copying the rest each time.
void WritePositiveNumbers(std::string line) {
  const char* position = line.data();
  const char* const end = line.data() + line.size();
  while (position != end) {
    const char* space = std::find(position, end, ' ');
    if (space == end) {
      return;
    }
    const std::string_view token(position, static_cast<std::size_t>(space - position));
    position = space + 1;
    if (token.empty()) {
      continue;
    }
    const std::optional<std::int32_t> value = ParseInteger(token);
    if (!value) {
      throw EConvertError(token);
    }
    if (*value > 0) {
      NumbersFile.WriteLine(token);
    }
  }
}

}  // namespace posfilter
