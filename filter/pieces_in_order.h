// Work on the pieces of a text on worker threads, taken in input order on
// the calling thread: the pieces are judged in any order, but only the
// calling thread writes their results, one after the other, so what reaches
// a file and which failure comes first are as with one thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "worker_pool.h"

namespace posfilter {

// Cuts `text` into pieces that end right after a `separator` found
// `pieceSize` bytes or more from their start, and a last piece with the rest;
// returns the end offset of each. Nothing is cut inside a token or a line.
std::vector<std::size_t> CutAfter(std::string_view text, char separator, std::size_t pieceSize);

// The hand-over between the workers and the calling thread. Piece i uses
// slot i % slots, which is free again once piece i - slots is taken, so at
// most `slots` pieces are under way or waiting at any time.
class PieceQueue {
 public:
  PieceQueue(std::size_t count, std::size_t slots);

  // For a worker: the next piece to work on, once its slot is free; nothing
  // when every piece is handed out or the calling thread has stopped.
  std::optional<std::size_t> Next();
  // For a worker: the work on `piece` has ended, `worked` false when it
  // raised.
  void Finished(std::size_t piece, bool worked);

  // For the calling thread, without waiting: the next piece that no worker
  // has yet, if its slot is free, to work on now.
  std::optional<std::size_t> TryNext();
  // For the calling thread: whether the work on `piece` has ended, and if
  // so whether it worked.
  std::optional<bool> Ended(std::size_t piece);
  // For the calling thread: waits until the work on `piece` has ended and
  // returns whether it worked; then frees its slot with Taken.
  bool WaitFor(std::size_t piece);
  void Taken(std::size_t piece);
  // No piece is handed out from here on.
  void Stop();

  [[nodiscard]] std::size_t Slots() const noexcept { return slots_; }

 private:
  enum class State : unsigned char { Free, Worked, Failed };

  std::mutex mutex_;
  std::condition_variable pieceEnded_;
  std::condition_variable slotFreed_;
  std::size_t count_;
  std::size_t slots_;
  std::size_t next_ = 0;
  std::size_t taken_ = 0;
  bool stopping_ = false;
  std::vector<State> states_;
};

// Calls work(piece, slot) for every piece in [0, count) on `workers`
// threads and the calling thread, and take(piece, slot, worked) for each
// piece in order on the calling thread once its work has ended; `worked` is false when work
// raised, and take then does that piece itself. take returns false to stop
// the run, or raises; either way no later piece is taken, and the workers
// have ended when this returns. The workers are the shared pool's threads.
// Returns false, having done nothing, when not one worker thread could be
// started.
template <class Work, class Take>
bool TakePiecesInOrder(std::size_t count, std::size_t workers, std::size_t slots, const Work& work, const Take& take) {
  PieceQueue queue(count, slots);
  auto worker = [&queue, &work] {
    while (const std::optional<std::size_t> piece = queue.Next()) {
      bool worked = true;
      try {
        work(*piece, *piece % queue.Slots());
      } catch (...) {
        // Out of memory, most likely: the calling thread does the piece
        // again and meets the failure there, if it still stands.
        worked = false;
      }
      queue.Finished(*piece, worked);
    }
  };
  using Worker = decltype(worker);
  const WorkerPool::Crew crew = WorkerPool::Shared().Hire(
      workers, [](void* context) { (*static_cast<Worker*>(context))(); }, &worker);
  if (crew.Size() == 0) {
    return false;
  }
  // Destroyed before the crew, which waits for the workers that took the
  // task: once the queue stops they take no more pieces, on a failure as
  // on success.
  class StopWhenLeaving {
   public:
    explicit StopWhenLeaving(PieceQueue& queue) : queue_(queue) {}
    StopWhenLeaving(const StopWhenLeaving&) = delete;
    StopWhenLeaving& operator=(const StopWhenLeaving&) = delete;
    ~StopWhenLeaving() { queue_.Stop(); }

   private:
    PieceQueue& queue_;
  } const stopWhenLeaving(queue);
  // The calling thread works too rather than wait, on any piece that no
  // worker has yet, until the one it needs next has ended: on a busy or
  // small machine a worker may not run for a while, and waking a thread
  // that sleeps costs more than a small piece's work.
  const auto workHere = [&queue, &work](std::size_t piece) {
    bool worked = true;
    try {
      work(piece, piece % queue.Slots());
    } catch (...) {
      worked = false;
    }
    queue.Finished(piece, worked);
  };
  for (std::size_t piece = 0; piece < count; ++piece) {
    std::optional<bool> ended = queue.Ended(piece);
    while (!ended) {
      if (const std::optional<std::size_t> other = queue.TryNext()) {
        workHere(*other);
        ended = queue.Ended(piece);
      } else {
        ended = queue.WaitFor(piece);
      }
    }
    const bool worked = *ended;
    if (!take(piece, piece % slots, worked)) {
      break;
    }
    queue.Taken(piece);
  }
  return true;
}

}  // namespace posfilter
