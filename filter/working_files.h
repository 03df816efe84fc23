// The two working files of a filter run and the handles bound to them. The
// names are relative: both files lie in the current directory of the run.
#pragma once

#include "text_file.h"

namespace posfilter {

inline constexpr const char* kInputFileName = "t1.txt";
inline constexpr const char* kNumbersFileName = "t2.txt";

// A copy of the input line, written and read back.
extern TextFile InputFile;  // NOLINT(readability-identifier-naming)
// The accepted tokens, one per CR LF line, written and read back.
extern TextFile NumbersFile;  // NOLINT(readability-identifier-naming)

}  // namespace posfilter
