// The undo history of a single-line edit, kept as QLineEdit keeps its own:
// a list of commands, the ones before undoState() done and the ones after
// it undone, grouped into undo steps by one rule (Command::startsStep) that
// undo, redo and the bound all follow. It holds no text: LineEditModel
// changes the text as the commands say and moves their units in and out.
//
// Bounded in bytes by the text it belongs to: at most two bytes a unit of
// the text plus a margin, counting the units its commands keep out of the
// text, two bytes each, and kCommandBytes a command. Past the bound the
// oldest undo steps go first, each whole, then the redo steps farthest
// from the text.
//
// Recording an edit and replaying a step each come in two halves, so that
// a std::bad_alloc changes nothing: the first makes every allocation
// (prepareEdit(), reserveUnits()), the second cannot fail.
#pragma once

#include <QStringView>
#include <QtGlobal>
#include <cstddef>
#include <deque>
#include <string>

namespace posfilter {

class UndoHistory {
 public:
  // One command, in QLineEdit's terms so that undo and redo group them as
  // it does; each holds a run of units rather than one.
  struct Command {
    enum Type { Separator, Insert, Remove, Delete, RemoveSelection, SetSelection };
    Type type = Separator;
    qsizetype position = 0;  // text commands: where; the others: the caret
    qsizetype anchor = 0;    // Separator and SetSelection: the anchor
    qsizetype length = 0;    // text commands: the units inserted or removed
    // The units while they are out of the text: a removal's while it is
    // done, an insertion's while it is undone. Not a QString: its memory
    // comes from operator new, as all the history's does.
    std::u16string units;

    // Whether a command of `type` after one of `before` starts an undo step
    // of its own, as QLineEdit groups them: a run of one kind of typing or
    // deleting is one step, and a selection's removal goes with what
    // replaced it. Never a Separator: it goes with the step before it.
    [[nodiscard]] static constexpr bool startsStep(Type type, Type before) noexcept {
      return type != Separator && before != type && before < RemoveSelection &&
             (type < RemoveSelection || before == Separator);
    }
    // Remove, Delete and RemoveSelection: the units they keep are the text's.
    [[nodiscard]] static constexpr bool isRemoval(Type type) noexcept {
      return type >= Remove && type <= RemoveSelection;
    }
  };

  // What a command counts besides its units: about what it takes in the
  // history's deque.
  static constexpr qsizetype kCommandBytes = 64;
  // Backspaces merge into one command only up to this many units: merging
  // prepends, which copies.
  static constexpr qsizetype kMergeLimit = 4096;

  explicit UndoHistory(qsizetype margin) noexcept : margin_(margin > 0 ? margin : 0) {}

  [[nodiscard]] bool isUndoAvailable() const noexcept { return undoState_ > 0; }
  [[nodiscard]] bool isRedoAvailable() const noexcept { return undoState_ < commands_.size(); }
  [[nodiscard]] qsizetype bytes() const noexcept { return bytes_; }
  [[nodiscard]] qsizetype margin() const noexcept { return margin_; }
  [[nodiscard]] std::size_t size() const noexcept { return commands_.size(); }
  [[nodiscard]] std::size_t undoState() const noexcept { return undoState_; }
  [[nodiscard]] const Command& at(std::size_t index) const noexcept { return commands_[index]; }

  void clear() noexcept;
  // Ends the current step: the next command starts a new one.
  void separate() noexcept { separated_ = true; }

  // --- recording an edit ----------------------------------------------------
  // An edit: `removal` (Remove, Delete or RemoveSelection, holding the
  // removed units; a Separator when nothing is removed) at its position,
  // then `insertedSize` units put there.
  struct Edit {
    Command removal;
    qsizetype insertedSize = 0;
    bool ownStep = false;  // a paste: an undo step of its own
    // RemoveSelection: the caret and anchor that undo selects again.
    qsizetype selectedCursor = 0;
    qsizetype selectedAnchor = 0;
  };
  // Makes every allocation that recording `edit` needs: its commands pushed
  // after the redo steps, the room that a merge needs. On failure the
  // history is as it was.
  void prepareEdit(Edit edit);
  // Records the prepared edit: the redo steps go, the commands join. Returns
  // the removed units as the history keeps them (in a merged command, the
  // part that this edit added), valid until finishEdit().
  QStringView commitEdit() noexcept;
  // Once the inserted units are in the text: a selection's insertion gets
  // its length only then, after its removal was reported.
  void commitInsertion() noexcept;
  // Ends the recording: a paste ends its step, and the history is trimmed
  // to the bound of a text of `textSize` units.
  void finishEdit(qsizetype textSize) noexcept;

  // --- undo and redo --------------------------------------------------------
  enum class Direction { kUndo, kRedo };
  // The commands one undo takes back or one redo does again, [first, last).
  struct Step {
    Direction direction = Direction::kUndo;
    std::size_t first = 0;
    std::size_t last = 0;
    // Whether `command` takes its units out of the text in this direction:
    // an undone insertion, a redone removal.
    [[nodiscard]] bool takesOut(const Command& command) const noexcept {
      return direction == Direction::kUndo ? command.type == Command::Insert : Command::isRemoval(command.type);
    }
  };
  // The next step in `direction`, which must be available.
  [[nodiscard]] Step step(Direction direction) const noexcept;
  // The most the text grows beyond its size at any point of `step`: an
  // undone insertion goes before the removal it replaced comes back.
  [[nodiscard]] qsizetype growthOf(const Step& step) const noexcept;
  // Room in every command of `step` whose units leave the text; on failure
  // the commands hold no more than before.
  void reserveUnits(const Step& step);
  // Moves undoState() by one command of `step` and returns that command, or
  // nullptr once the step is done.
  Command* advance(const Step& step) noexcept;
  // After `command`'s units went into it, out of the text.
  void unitsTaken(const Command& command) noexcept { bytes_ += 2 * command.length; }
  // After `command`'s units went back into the text: it keeps them no more.
  void unitsReturned(Command& command) noexcept;

  // Drops steps until the history fits the bound of a text of `textSize`.
  void trim(qsizetype textSize) noexcept;

 private:
  enum class Merge { kNone, kInsert, kDelete, kRemove };
  // What prepareEdit() left for commitEdit() and finishEdit().
  struct Pending {
    Merge merge = Merge::kNone;
    Command merged;  // a removal merged into the last command: its units until they join it
    std::size_t redoEnd = 0;
    qsizetype addedBytes = 0;
    qsizetype start = 0;
    qsizetype insertedSize = 0;
    bool removes = false;
    bool selection = false;
    bool ownStep = false;
  };

  // Whether the command at `index` starts a step (startsStep with the one
  // before it).
  [[nodiscard]] bool startsStepAt(std::size_t index) const noexcept;
  [[nodiscard]] bool dropOldestStep() noexcept;
  [[nodiscard]] bool dropFarthestRedoStep() noexcept;
  // Removes commands_[first, last) and what they count.
  void dropCommands(std::size_t first, std::size_t last) noexcept;
  [[nodiscard]] static qsizetype bytesOf(const Command& command) noexcept;

  // A deque, so that the oldest steps go from its front in constant time.
  std::deque<Command> commands_;
  std::size_t undoState_ = 0;  // commands before it are done, after it undone
  bool separated_ = true;      // the next command starts a new undo step
  qsizetype bytes_ = 0;
  qsizetype margin_ = 0;
  Pending pending_;
};

}  // namespace posfilter
