// A long regular file read back on worker threads: copying from the page
// cache and faulting in the fresh memory it goes to are what reading costs,
// and both go as fast on each core as on one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace posfilter {

// Reads `size` bytes of the regular file `fd` from `offset` into `data`,
// which has room for them. The range is cut into pieces of
// ParallelSettings::readPieceSize bytes, the last one shorter; each is read
// at its own offset on one of `workers` threads or the calling one, its
// short reads completed. Every read names its offset (pread): the
// descriptor's position is neither used nor moved. A range of one piece,
// no workers, or no thread that can be started, is read on the calling
// thread alone, in the same way.
//
// Returns how many bytes came before the end of the file: the whole of
// every piece up to the first short one (the file ended inside it), and
// what that one got; `size` when none is short. The bytes of `data` past
// the count may hold anything: a worker may have read a later piece into
// them.
//
// A read that fails on any thread is made again on the calling thread when
// its piece's turn comes, in file order; the EInOutError of the first piece
// that fails there is raised, as one thread reading the range from its
// start would raise it. A failure behind a short piece, past the file's
// end, is never raised.
std::size_t ReadInPieces(int fd, std::uint64_t offset, char* data, std::size_t size, std::size_t workers);

}  // namespace posfilter
