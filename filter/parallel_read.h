// A long regular file read back on worker threads: copying from the page
// cache and faulting in the fresh memory it goes to are what reading costs,
// and both go as fast on each core as on one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace posfilter {

// Reads `size` bytes of the regular file `fd` from `offset` into `data`,
// in pieces on `workers` threads and the calling one; returns how many
// bytes came before the first piece that the file ended in, all of them
// when none did. A failed read raises as one thread reading the file from
// the start would: the failure of the first piece in file order that fails.
std::size_t ReadInPieces(int fd, std::uint64_t offset, char* data, std::size_t size, std::size_t workers);

}  // namespace posfilter
