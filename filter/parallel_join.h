// The read-back's join on a long numbers file: the text cut after line ends
// into pieces, each joined in place on a worker thread, and the joined
// pieces moved together in order by the calling thread.
#pragma once

#include <cstddef>

namespace posfilter {

// As JoinLinesInPlace, with `workers` threads. When a 0x1A ends the file,
// `consumed` is its offset and at least `keep` bytes from there (or up to
// `size`) are as they were; the bytes past those may have been joined.
std::size_t JoinLinesInPieces(char* text, std::size_t size, std::size_t& consumed, std::size_t keep,
                              std::size_t workers);

}  // namespace posfilter
