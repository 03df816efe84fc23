#include "undo_history.h"

#include <algorithm>
#include <utility>

namespace posfilter {

void UndoHistory::clear() noexcept {
  commands_.clear();
  undoState_ = 0;
  separated_ = true;
  bytes_ = 0;
}

bool UndoHistory::startsStepAt(std::size_t index) const noexcept {
  return index > 0 && index < commands_.size() && Command::startsStep(commands_[index].type, commands_[index - 1].type);
}

// --- recording an edit --------------------------------------------------------

// The commands as QLineEdit records them: a separator that ends the step
// before, then the edit's own, or a merge into the last one done. They are
// pushed after the redo steps, which go only in commitEdit(), once nothing
// can fail.
void UndoHistory::prepareEdit(Edit edit) {
  Command removal = std::move(edit.removal);
  const qsizetype start = removal.position;
  const bool removes = removal.length > 0;
  const bool selection = removal.type == Command::RemoveSelection;
  const qsizetype insertedSize = edit.insertedSize;

  Command* last = undoState_ > 0 ? &commands_[undoState_ - 1] : nullptr;
  const bool separated = separated_ || edit.ownStep || selection;
  const bool separator = separated && last != nullptr && last->type != Command::Separator;
  Command added[4];
  int count = 0;
  Merge merge = Merge::kNone;
  Command merged;
  if (selection) {
    if (separator) added[count++] = {Command::Separator, edit.selectedCursor, edit.selectedAnchor, 0, {}};
    added[count++] = {Command::SetSelection, edit.selectedCursor, edit.selectedAnchor, 0, {}};
    added[count++] = std::move(removal);
    // Its length comes with the insertion, after the removal is reported.
    if (insertedSize > 0) added[count++] = {Command::Insert, start, 0, 0, {}};
  } else {
    Command command = removes ? std::move(removal) : Command{Command::Insert, start, 0, insertedSize, {}};
    if (separator) {
      // The caret that a redo stops at, as QLineEdit records it: where its
      // caret stands while it records the first unit of the edit (past that
      // unit when typing, before it when deleting backwards).
      qsizetype caret = start;
      if (command.type == Command::Insert) caret = start + 1;
      if (command.type == Command::Remove) caret = start + command.length - 1;
      added[count++] = {Command::Separator, caret, caret, 0, {}};
    } else if (!separated && last != nullptr && last->type == command.type) {
      // Runs of typing and deleting at one place share one command, so the
      // history grows with the edits, not with the units they touch.
      if (command.type == Command::Insert && start == last->position + last->length) {
        merge = Merge::kInsert;
      } else if (command.type == Command::Delete && start == last->position) {
        merge = Merge::kDelete;
      } else if (command.type == Command::Remove && start + command.length == last->position &&
                 last->length < kMergeLimit) {
        merge = Merge::kRemove;
      }
      if (merge == Merge::kDelete || merge == Merge::kRemove) {
        last->units.reserve(last->units.size() + command.units.size());
      }
    }
    if (merge == Merge::kNone) {
      added[count++] = std::move(command);
    } else {
      merged = std::move(command);
    }
  }
  qsizetype addedBytes = 0;
  const std::size_t redoEnd = commands_.size();
  try {
    for (int i = 0; i < count; ++i) {
      addedBytes += bytesOf(added[i]);
      commands_.push_back(std::move(added[i]));
    }
  } catch (...) {
    commands_.erase(commands_.begin() + static_cast<std::ptrdiff_t>(redoEnd), commands_.end());
    throw;
  }
  pending_.merge = merge;
  pending_.merged = std::move(merged);
  pending_.redoEnd = redoEnd;
  pending_.addedBytes = addedBytes;
  pending_.start = start;
  pending_.insertedSize = insertedSize;
  pending_.removes = removes;
  pending_.selection = selection;
  pending_.ownStep = edit.ownStep;
}

QStringView UndoHistory::commitEdit() noexcept {
  dropCommands(undoState_, pending_.redoEnd);
  bytes_ += pending_.addedBytes;
  const Merge merge = pending_.merge;
  const Command& merged = pending_.merged;
  if (merge != Merge::kNone) {
    Command& last = commands_[undoState_ - 1];
    if (merge == Merge::kInsert) {
      last.length += pending_.insertedSize;
    } else if (merge == Merge::kDelete) {
      last.units.append(merged.units);
      last.length += merged.length;
      bytes_ += 2 * merged.length;
    } else {
      last.units.insert(0, merged.units);
      last.length += merged.length;
      last.position = pending_.start;
      bytes_ += 2 * merged.length;
    }
  }
  undoState_ = commands_.size();
  separated_ = false;
  if (!pending_.removes) return {};
  if (merge == Merge::kDelete || merge == Merge::kRemove) return merged.units;
  return commands_[commands_.size() - (pending_.selection && pending_.insertedSize > 0 ? 2 : 1)].units;
}

void UndoHistory::commitInsertion() noexcept {
  if (pending_.selection) commands_.back().length = pending_.insertedSize;
}

void UndoHistory::finishEdit(qsizetype textSize) noexcept {
  std::u16string().swap(pending_.merged.units);
  if (pending_.ownStep) separated_ = true;
  trim(textSize);
}

// --- undo and redo ------------------------------------------------------------

// Undo goes back over the commands to one that starts a step, redo forward
// to the one before the next that does: the same rule both ways.
UndoHistory::Step UndoHistory::step(Direction direction) const noexcept {
  if (direction == Direction::kUndo) {
    std::size_t from = undoState_;
    do {
      --from;
    } while (from > 0 && !startsStepAt(from));
    return {direction, from, undoState_};
  }
  std::size_t to = undoState_;
  do {
    ++to;
  } while (to < commands_.size() && !startsStepAt(to));
  return {direction, undoState_, to};
}

qsizetype UndoHistory::growthOf(const Step& step) const noexcept {
  qsizetype growth = 0;
  qsizetype most = 0;
  const bool undo = step.direction == Direction::kUndo;
  for (std::size_t i = 0; i < step.last - step.first; ++i) {
    const Command& command = commands_[undo ? step.last - 1 - i : step.first + i];
    if (command.type == Command::Insert || Command::isRemoval(command.type)) {
      growth += step.takesOut(command) ? -command.length : command.length;
    }
    most = std::max(most, growth);
  }
  return most;
}

void UndoHistory::reserveUnits(const Step& step) {
  std::size_t reserved = step.first;
  try {
    for (; reserved < step.last; ++reserved) {
      Command& command = commands_[reserved];
      if (step.takesOut(command)) command.units.reserve(static_cast<std::size_t>(command.length));
    }
  } catch (...) {
    // A command whose units are in the text keeps none: it goes back to
    // holding none.
    for (std::size_t i = step.first; i < reserved; ++i) {
      if (step.takesOut(commands_[i])) std::u16string().swap(commands_[i].units);
    }
    throw;
  }
}

UndoHistory::Command* UndoHistory::advance(const Step& step) noexcept {
  if (step.direction == Direction::kUndo) return undoState_ > step.first ? &commands_[--undoState_] : nullptr;
  return undoState_ < step.last ? &commands_[undoState_++] : nullptr;
}

void UndoHistory::unitsReturned(Command& command) noexcept {
  std::u16string().swap(command.units);
  bytes_ -= 2 * command.length;
}

// --- the bound ----------------------------------------------------------------

qsizetype UndoHistory::bytesOf(const Command& command) noexcept {
  static_assert(sizeof(Command) <= kCommandBytes, "a command counts for at least what it takes");
  return kCommandBytes + 2 * static_cast<qsizetype>(command.units.size());
}

void UndoHistory::dropCommands(std::size_t first, std::size_t last) noexcept {
  if (first >= last) return;
  for (std::size_t i = first; i < last; ++i) bytes_ -= bytesOf(commands_[i]);
  commands_.erase(commands_.begin() + static_cast<std::ptrdiff_t>(first),
                  commands_.begin() + static_cast<std::ptrdiff_t>(last));
  if (undoState_ >= last) {
    undoState_ -= last - first;
  } else if (undoState_ > first) {
    undoState_ = first;
  }
}

void UndoHistory::trim(qsizetype textSize) noexcept {
  const qsizetype bound = 2 * textSize + margin_;
  while (bytes_ > bound && (dropOldestStep() || dropFarthestRedoStep())) {
  }
}

// The oldest step, whole, as undo groups it: its commands and the
// separators after it, as far as they are done. Undo stops at the state
// they led to, which the text then holds; it never brings back half a step.
bool UndoHistory::dropOldestStep() noexcept {
  if (undoState_ == 0) return false;
  std::size_t end = 1;
  while (end < undoState_ && !startsStepAt(end)) ++end;
  dropCommands(0, end);
  return true;
}

// The redo step farthest from the text: the last commands back to a
// separator, which stays, to stop the redo before them as QLineEdit would.
bool UndoHistory::dropFarthestRedoStep() noexcept {
  if (undoState_ == commands_.size()) return false;
  std::size_t start = commands_.size();
  while (start > undoState_ && commands_[start - 1].type == Command::Separator) --start;
  while (start > undoState_ && commands_[start - 1].type != Command::Separator) --start;
  dropCommands(start, commands_.size());
  return true;
}

}  // namespace posfilter
