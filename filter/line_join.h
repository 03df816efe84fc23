// The read-back's fast path: cuts a chunk of a text file into lines with a
// vector scan for LF and 0x1A, and copies each line's text and a comma into
// the result in bulk. A chunk may end anywhere, inside a line or between a
// CR and its LF; the state carries what the next chunk must know. Built for
// every vector target Highway knows and chosen at run time.
#pragma once

#include <cstddef>

namespace posfilter {

// What the next chunk must know of the one before.
struct LineJoinState {
  bool inText = false;    // the current line has text already
  bool skipping = false;  // a 0x1A ended the current line's text; skip to its LF
  bool ended = false;     // a 0x1A at a line's start ended the file
};

// The rules are those of reading line by line: LF or CR LF ends a line, and
// a lone CR is text; 0x1A inside a line ends its text and the rest of the
// line is skipped; 0x1A at a line's start ends the file. For each line that
// ends in data[0, size), appends its text and a comma at `out` and returns
// how many bytes it wrote. A line that the chunk leaves open has its text
// so far written; the caller adds its comma at the end of the file.
//
// `data` must have 64 readable bytes past `size` (their values do not
// matter), and `out` room for `size` + 16 bytes; out[-1] is read when the
// state has text. When a 0x1A ends the file, `consumed` is its offset;
// otherwise `size`.
std::size_t JoinLines(const char* data, std::size_t size, char* out, LineJoinState& state, std::size_t& consumed);

}  // namespace posfilter
