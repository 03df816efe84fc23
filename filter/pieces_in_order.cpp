/*
 * Cuts a text into pieces and hands out their numbers under one mutex. next_ rises as pieces go
 * out and taken_ as the calling thread consumes them in order; their distance never exceeds the
 * slot count. Each slot goes from Free to Worked or Failed, then back to Free.
 */
#include "pieces_in_order.h"

namespace posfilter {

std::vector<std::size_t> CutAfter(std::string_view text, char separator, std::size_t pieceSize) {
  const std::size_t least = pieceSize > 0 ? pieceSize : 1;
  std::vector<std::size_t> ends;
  std::size_t begin = 0;
  while (text.size() - begin > least) {
    // Starts at the first byte that can end a long enough piece: with least 4, "ab cd ef" is
    // searched from offset 3 and cut at 6, after the space at 5.
    const std::size_t found = text.find(separator, begin + least - 1);
    if (found == std::string_view::npos) {
      break;
    }
    begin = found + 1;
    ends.push_back(begin);
  }
  if (begin < text.size() || ends.empty()) {
    ends.push_back(text.size());
  }
  return ends;
}

PieceQueue::PieceQueue(std::size_t count, std::size_t slots)
    : count_(count), slots_(slots), states_(slots, State::Free) {}

std::optional<std::size_t> PieceQueue::Next() {
  std::unique_lock lock(mutex_);
  slotFreed_.wait(lock, [this] { return stopping_ || next_ == count_ || next_ < taken_ + slots_; });
  if (stopping_ || next_ == count_) {
    return std::nullopt;
  }
  return next_++;
}

void PieceQueue::Finished(std::size_t piece, bool worked) {
  {
    const std::lock_guard lock(mutex_);
    states_[piece % slots_] = worked ? State::Worked : State::Failed;
  }
  pieceEnded_.notify_one();
}

std::optional<std::size_t> PieceQueue::TryNext() {
  const std::lock_guard lock(mutex_);
  if (stopping_ || next_ == count_ || next_ >= taken_ + slots_) {
    return std::nullopt;
  }
  return next_++;
}

std::optional<bool> PieceQueue::Ended(std::size_t piece) {
  const std::lock_guard lock(mutex_);
  const State state = states_[piece % slots_];
  if (state == State::Free) {
    return std::nullopt;
  }
  return state == State::Worked;
}

bool PieceQueue::WaitFor(std::size_t piece) {
  std::unique_lock lock(mutex_);
  State& state = states_[piece % slots_];
  pieceEnded_.wait(lock, [&state] { return state != State::Free; });
  return state == State::Worked;
}

void PieceQueue::Taken(std::size_t piece) {
  {
    const std::lock_guard lock(mutex_);
    // Left as it was, the state would make the slot's next piece look ended before its work began.
    states_[piece % slots_] = State::Free;
    taken_ = piece + 1;
  }
  slotFreed_.notify_one();
}

void PieceQueue::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Wakes all waiting workers, since one left asleep would never end and joining it would hang.
  slotFreed_.notify_all();
}

}  // namespace posfilter
