// The filter itself: cuts a line into space-separated tokens and writes each
// token whose value is greater than zero as a line of the numbers file.
#pragma once

#include <string_view>

#include "text_file.h"

namespace posfilter {

// Examines, left to right, every token that a space (0x20) ends; empty
// tokens are skipped, and text after the last space is never a token. Each
// accepted token is written to NumbersFile as it stood ("007", "+8"), which
// must be open for writing. Raises EConvertError at the first token that is
// not an integer, after the lines of the tokens before it; EInOutError when
// a write fails. The line is only read: the caller's text is never changed.
void WritePositiveNumbers(std::string_view line);

// The same for a line read back from a file, which it takes: a long one
// (ParallelSettings::releaseFrom) gives its memory back to the host as it is
// worked through.
void WritePositiveNumbers(FileBytes line);

// The same for `line` followed by one space, without copying `line` (only
// its last token, which the space ends): the input text, where the run
// found that "t1.txt" holds it.
void WritePositiveNumbersThenSpace(std::string_view line);

}  // namespace posfilter
