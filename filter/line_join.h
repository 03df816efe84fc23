// The read-back's fast path: joins the lines of a whole text file read into
// memory, in place, into each line's text followed by a comma. Blocks of 64
// bytes with no 0x1A have their CR LF pairs and LFs turned into commas with a
// byte shuffle, whatever their lines; the others are cut line by line. Built
// for every vector target Highway knows and chosen at run time.
#pragma once

#include <cstddef>

namespace posfilter {

// Bytes past the file's text that JoinLinesInPlace may read and write.
inline constexpr std::size_t kJoinPadding = 64;

// The rules are those of reading line by line: LF or CR LF ends a line, and
// a lone CR is text; 0x1A inside a line ends its text and the rest of the
// line is skipped; 0x1A at a line's start ends the file; a last line without
// a line end is still a line. Replaces text[0, size) with the text of each
// line and a comma and returns its length, which exceeds `size` by at most
// one. `text` must have kJoinPadding bytes past `size` (their values do not
// matter). When a 0x1A ends the file, `consumed` is its offset, and the bytes
// from there to `size` are left as they were; otherwise it is `size`.
std::size_t JoinLinesInPlace(char* text, std::size_t size, std::size_t& consumed);

// The same for a piece of a file's text that starts at a line's start and
// ends with an LF, so that it gives no comma past its end: it reads and
// writes no byte outside text[0, size) and needs no padding, and pieces next
// to each other can be joined at the same time.
std::size_t JoinLinePieceInPlace(char* text, std::size_t size, std::size_t& consumed);

}  // namespace posfilter
