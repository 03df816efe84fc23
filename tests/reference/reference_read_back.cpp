/*
 * Tests for the end before each read, so a file already at its end gives an empty string.
 */
#include "reference_read_back.h"

namespace posfilter::testing {

std::string ReferenceReadBack(TextFile& file) {
  std::string joined;
  std::string text;
  while (!file.AtEndOfFile()) {
    file.ReadText(text);
    file.SkipLineEnd();
    joined += text + ",";
  }
  return joined;
}

}  // namespace posfilter::testing
