// How a run spreads a long file or line over worker threads: how many,
// from what size on, and how large the pieces are. The run reads these on
// its own thread; tests change them to force one, two or many workers and
// tiny pieces, and the window never touches them.
#pragma once

#include <cstddef>

namespace posfilter {

struct ParallelSettings {
  // Worker threads; 0 lets the run count the cores that this process may
  // run on (its CPU affinity, so `taskset` is honoured), at most
  // kMostWorkers. With fewer than two cores a run stays on its own thread.
  std::size_t workers = 0;
  // A text shorter than this is read, filtered or joined on the calling
  // thread: below it, waking the pool's threads and handing the pieces
  // over cost as much as the threads save (measured with
  // `posfilter_core_bench --threads`, on two cores and on many: 1 MB gains
  // a tenth or more, 512 KB next to nothing).
  std::size_t threshold = std::size_t{1} << 19;
  // A piece of the line ends at the first space this many bytes or more
  // from its start; a piece of the numbers file at the first LF.
  std::size_t tokenPieceSize = std::size_t{1} << 18;
  std::size_t linePieceSize = std::size_t{1} << 20;
  // A regular file read back is read in pieces of this many bytes, the
  // last one shorter.
  std::size_t readPieceSize = std::size_t{1} << 21;
  // A line read back of this many bytes or more gives the memory of each
  // piece judged back to the host at once. A shorter one's memory stays
  // with the allocator when it is freed (glibc serves blocks below 32 MiB
  // from its heap once one as large has been freed), ready for the next
  // run: giving it back would only make that run fault it in again.
  std::size_t releaseFrom = std::size_t{32} << 20;
  // A working file compared with a text of two windows or more that the
  // run holds already is read this many bytes at a time, into the same
  // memory each time: its pages are faulted in once, and a window's pieces
  // keep every worker busy.
  std::size_t compareWindow = std::size_t{16} << 20;
};

// Past this, more threads only wait on memory and on the one thread that
// writes the file.
inline constexpr std::size_t kMostWorkers = 8;

// The settings in force, and a way to replace them; returns the ones
// before.
const ParallelSettings& CurrentParallelSettings() noexcept;
ParallelSettings UseParallelSettings(const ParallelSettings& settings) noexcept;

// The workers a run of `size` bytes uses under the current settings: 0 when
// it stays on the calling thread.
std::size_t WorkersFor(std::size_t size) noexcept;

// Pieces under way or waiting to be written at a time, for `workers`
// threads and the calling one: one each and two more, so that a thread
// whose piece waits for its turn can go on. Each slot holds a piece's
// output, so this bounds the memory that a run adds.
std::size_t SlotsFor(std::size_t workers) noexcept;

}  // namespace posfilter
