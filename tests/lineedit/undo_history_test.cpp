// UndoHistory alone, with no text: how it records edits into commands,
// groups them into steps for undo and redo, and keeps within its bound.
#include "undo_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace posfilter {
namespace {

using Command = UndoHistory::Command;
using Direction = UndoHistory::Direction;

// Records an edit through the history's halves as LineEditModel does:
// `removed` units of type `removal` at `position`, then `inserted` units.
void Record(UndoHistory& history, qsizetype position, Command::Type removal, const std::u16string& removed,
            qsizetype inserted, qsizetype textSize, bool ownStep = false) {
  Command command{removal, position, 0, static_cast<qsizetype>(removed.size()), removed};
  history.prepareEdit({.removal = std::move(command), .insertedSize = inserted, .ownStep = ownStep});
  (void)history.commitEdit();
  if (inserted > 0) history.commitInsertion();
  history.finishEdit(textSize);
}

void Type(UndoHistory& history, qsizetype position, qsizetype units) {
  Record(history, position, Command::Separator, {}, units, 0);
}

std::vector<Command::Type> Types(const UndoHistory& history) {
  std::vector<Command::Type> types;
  for (std::size_t i = 0; i < history.size(); ++i) types.push_back(history.at(i).type);
  return types;
}

// Walks one step in `direction` as the model does, moving no units.
UndoHistory::Step Walk(UndoHistory& history, Direction direction) {
  const UndoHistory::Step step = history.step(direction);
  while (history.advance(step) != nullptr) {
  }
  return step;
}

struct MergeRow {
  const char* name;
  void (*edits)(UndoHistory&);
  std::vector<Command::Type> commands;
  qsizetype lastLength;  // the last command's units
};

const MergeRow kMergeRows[] = {
    {"TypingOnMerges", [](UndoHistory& h) { Type(h, 0, 3), Type(h, 3, 2); }, {Command::Insert}, 5},
    {"TypingOneUnitAtATimeIsOneCommand",
     [](UndoHistory& h) {
       for (qsizetype at = 0; at < 100; ++at) Type(h, at, 1);
     },
     {Command::Insert},
     100},
    {"TypingAfterAPasteIsOneCommandMore",
     [](UndoHistory& h) {
       Record(h, 0, Command::Separator, {}, 4, 1000, true);
       for (qsizetype at = 4; at < 54; ++at) Type(h, at, 1);
     },
     {Command::Insert, Command::Separator, Command::Insert},
     50},
    {"TypingElsewhereDoesNot",
     [](UndoHistory& h) { Type(h, 0, 3), Type(h, 1, 2); },
     {Command::Insert, Command::Insert},
     2},
    {"ASeparationEndsTheRun",
     [](UndoHistory& h) {
       Type(h, 0, 3);
       h.separate();
       Type(h, 3, 2);
     },
     {Command::Insert, Command::Separator, Command::Insert},
     2},
    {"BackspacesBackwardsMerge",
     [](UndoHistory& h) {
       Record(h, 5, Command::Remove, u"f", 0, 1000);
       Record(h, 4, Command::Remove, u"e", 0, 1000);
     },
     {Command::Remove},
     2},
    {"DeletesInPlaceMerge",
     [](UndoHistory& h) {
       Record(h, 2, Command::Delete, u"c", 0, 1000);
       Record(h, 2, Command::Delete, u"d", 0, 1000);
     },
     {Command::Delete},
     2},
    {"APasteIsAStepOfItsOwn",
     [](UndoHistory& h) {
       Type(h, 0, 1);
       Record(h, 1, Command::Separator, {}, 4, 1000, true);
       Type(h, 5, 1);
     },
     {Command::Insert, Command::Separator, Command::Insert, Command::Separator, Command::Insert},
     1},
    {"ASelectionsRemovalGoesWithItsInsertion",
     [](UndoHistory& h) {
       Type(h, 0, 4);
       Record(h, 0, Command::RemoveSelection, u"abcd", 2, 1000);
     },
     {Command::Insert, Command::Separator, Command::SetSelection, Command::RemoveSelection, Command::Insert},
     2},
};

class UndoHistoryMergeTest : public testing::TestWithParam<MergeRow> {};

TEST_P(UndoHistoryMergeTest, RecordsTheCommandsQLineEditWould) {
  UndoHistory history(UndoHistory::kCommandBytes * 100);
  GetParam().edits(history);
  EXPECT_EQ(Types(history), GetParam().commands);
  EXPECT_EQ(history.at(history.size() - 1).length, GetParam().lastLength);
  EXPECT_EQ(history.undoState(), history.size());
  EXPECT_FALSE(history.isRedoAvailable());
}

INSTANTIATE_TEST_SUITE_P(Rows, UndoHistoryMergeTest, testing::ValuesIn(kMergeRows),
                         [](const testing::TestParamInfo<MergeRow>& info) { return std::string(info.param.name); });

// Three steps: typing, a paste, typing. Each undo takes one back, each redo
// does the same commands again, and the two agree on where a step ends.
TEST(UndoHistoryStepTest, UndoAndRedoWalkTheSameSteps) {
  UndoHistory history(UndoHistory::kCommandBytes * 100);
  Type(history, 0, 2);
  Record(history, 2, Command::Separator, {}, 3, 1000, true);
  Type(history, 5, 1);
  Type(history, 6, 1);
  // Insert | Separator Insert | Separator Insert (the last typing merged)
  ASSERT_EQ(Types(history),
            (std::vector{Command::Insert, Command::Separator, Command::Insert, Command::Separator, Command::Insert}));
  std::vector<std::pair<std::size_t, std::size_t>> undone;
  while (history.isUndoAvailable()) {
    const UndoHistory::Step step = Walk(history, Direction::kUndo);
    undone.emplace_back(step.first, step.last);
  }
  const std::vector<std::pair<std::size_t, std::size_t>> expected{{4, 5}, {2, 4}, {0, 2}};
  EXPECT_EQ(undone, expected);
  std::vector<std::pair<std::size_t, std::size_t>> redone;
  while (history.isRedoAvailable()) {
    const UndoHistory::Step step = Walk(history, Direction::kRedo);
    redone.emplace_back(step.first, step.last);
  }
  const std::vector<std::pair<std::size_t, std::size_t>> expectedRedo{{0, 2}, {2, 4}, {4, 5}};
  EXPECT_EQ(redone, expectedRedo);
}

// A selection replaced: its selection, removal and insertion are one step
// both ways; the separator before them stays with the typing before.
TEST(UndoHistoryStepTest, AReplacedSelectionIsOneStepBothWays) {
  UndoHistory history(UndoHistory::kCommandBytes * 100);
  Type(history, 0, 4);
  Record(history, 0, Command::RemoveSelection, u"abcd", 2, 1000);
  EXPECT_EQ(Walk(history, Direction::kUndo).first, 2U);
  EXPECT_EQ(history.undoState(), 2U);
  const UndoHistory::Step redo = Walk(history, Direction::kRedo);
  EXPECT_EQ(redo.first, 2U);
  EXPECT_EQ(redo.last, 5U);
}

// Three typed steps, five commands (320 bytes), and a bound of three
// commands: the oldest step goes with the separator after it, and the two
// newest stay, exactly at the bound.
TEST(UndoHistoryBoundTest, TheOldestStepGoesFirst) {
  UndoHistory history(3 * UndoHistory::kCommandBytes);
  for (qsizetype at = 0; at < 3; ++at) {
    Type(history, 10 * at, 1);
    history.separate();
  }
  history.trim(0);
  EXPECT_EQ(history.bytes(), 3 * UndoHistory::kCommandBytes);
  ASSERT_EQ(Types(history), (std::vector{Command::Insert, Command::Separator, Command::Insert}));
  EXPECT_EQ(history.at(0).position, 10);
  EXPECT_EQ(history.at(2).position, 20);
}

// The bound holds exactly at its edge: typing and then a backspace, two
// steps of 64 and 66 bytes, stay whole in a bound of 130 bytes; in one of
// 129 the typing goes.
TEST(UndoHistoryBoundTest, AHistoryThatFitsExactlyStays) {
  const qsizetype both = 2 * UndoHistory::kCommandBytes + 2;
  for (const qsizetype margin : {both, both - 1}) {
    UndoHistory history(margin);
    Type(history, 0, 1);
    Record(history, 0, Command::Remove, u"a", 0, 0);
    const std::vector<Command::Type> kept =
        margin == both ? std::vector{Command::Insert, Command::Remove} : std::vector{Command::Remove};
    EXPECT_EQ(Types(history), kept) << margin;
    EXPECT_LE(history.bytes(), margin) << margin;
  }
}

}  // namespace
}  // namespace posfilter
