#include "parallel_read.h"

#include <algorithm>
#include <vector>

#include "host_file.h"
#include "parallel_settings.h"
#include "pieces_in_order.h"

namespace posfilter {

namespace {

// Reads up to `size` bytes from `offset`, completing short reads; fewer only
// when the file ends first.
std::size_t ReadRange(int fd, std::uint64_t offset, char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const std::size_t count = host::ReadAt(fd, data + done, size - done, offset + done);
    if (count == 0) {
      break;
    }
    done += count;
  }
  return done;
}

}  // namespace

std::size_t ReadInPieces(int fd, std::uint64_t offset, char* data, std::size_t size, std::size_t workers) {
  const std::size_t pieceSize = std::max<std::size_t>(CurrentParallelSettings().readPieceSize, 1);
  const std::size_t count = size / pieceSize + (size % pieceSize != 0 ? 1 : 0);
  if (count < 2 || workers == 0) {
    return ReadRange(fd, offset, data, size);
  }
  const auto lengthOf = [&](std::size_t piece) { return std::min(pieceSize, size - piece * pieceSize); };
  const auto readPiece = [&](std::size_t piece) {
    const std::size_t begin = piece * pieceSize;
    return ReadRange(fd, offset + begin, data + begin, lengthOf(piece));
  };
  workers = std::min(workers, count);
  std::vector<std::size_t> got(std::min(count, SlotsFor(workers)));
  const auto work = [&](std::size_t piece, std::size_t slot) { got[slot] = readPiece(piece); };
  std::size_t total = 0;
  // A piece that failed on a worker is read again here, where its failure
  // is raised if it still stands; a short piece is the file's end.
  const auto take = [&](std::size_t piece, std::size_t slot, bool worked) {
    const std::size_t read = worked ? got[slot] : readPiece(piece);
    total += read;
    return read == lengthOf(piece);
  };
  if (!TakePiecesInOrder(count, workers, got.size(), work, take)) {
    return ReadRange(fd, offset, data, size);
  }
  return total;
}

}  // namespace posfilter
