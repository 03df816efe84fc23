// Output that gathers in memory alone, with no file and no host call: a
// worker thread judges a piece of a long line into one before the numbers
// file's turn comes, and the calling thread then writes it out.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "uninitialised_allocator.h"

namespace posfilter {

// The writer writes here as into a TextFile open for writing, through the
// same three calls; where the file would write its buffer out, this one
// grows instead, to twice its size or to what the output needs if that is
// more.
class OutputBuffer {
 public:
  // Room for `capacity` bytes before it first grows. Made on the thread that
  // frees it, so that its memory comes back to that thread's heap: a worker
  // that allocated it would leave it in a heap of its own, which outlasts
  // the run. Output that outgrows the room grows it on the thread that
  // writes it.
  explicit OutputBuffer(std::size_t capacity);

  // Appends `text` and CR LF.
  void WriteLine(std::string_view text);

  // For writers that copy in bulk: the free end of the buffer, at least
  // `size` bytes, growing the buffer first when it has less. CommitOutput
  // then appends the first `size` bytes written there.
  std::span<char> OutputRoom(std::size_t size);
  void CommitOutput(std::size_t size) noexcept;

  // What was written since it was made or last cleared.
  [[nodiscard]] std::string_view View() const noexcept { return {buffer_.data(), end_}; }
  // Empties it; the memory stays, for the next piece.
  void Clear() noexcept { end_ = 0; }

 private:
  void Append(std::string_view text);
  void MakeRoom(std::size_t size);

  // buffer_[0, end_) is the output; the rest was never written.
  std::vector<char, UninitialisedAllocator<char>> buffer_;
  std::size_t end_ = 0;
};

}  // namespace posfilter
