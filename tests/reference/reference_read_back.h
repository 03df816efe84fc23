// Test support: the read-back of the numbers file written the slow, obvious
// way, to hold the bulk read-back against.
#pragma once

#include <string>

#include "text_file.h"

namespace posfilter::testing {

// Reads `file`, open for reading, to its end with the three line
// operations, ReadText, SkipLineEnd and AtEndOfFile, one line at a time,
// and gives each line's text followed by a comma.
std::string ReferenceReadBack(TextFile& file);

}  // namespace posfilter::testing
