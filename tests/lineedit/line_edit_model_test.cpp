// The editing model as a user drives it: rows of keys, clicks and typing
// with the text, caret and selection they must leave, QLineEdit's undo
// grouping, the change notifications, wide and mixed text that must never
// be split, and edits at the start, middle and end of a long text.
#include "line_edit_model.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace posfilter {
namespace {

// One thing a user does, named as the key or mouse action that does it.
struct Step {
  // Each kind has its own case in Apply, and that switch has no default. A kind added here without
  // a case there would leave the model untouched, and its row would then compare the starting
  // state with the expected one.
  enum Kind {
    kType,
    kPaste,
    kReplace,
    kClick,
    kShiftClick,
    kDoubleClick,
    kSelect,
    kLeft,
    kRight,
    kShiftLeft,
    kShiftRight,
    kWordLeft,
    kWordRight,
    kShiftWordLeft,
    kShiftWordRight,
    kHome,
    kEnd,
    kShiftHome,
    kShiftEnd,
    kBackspace,
    kDelete,
    kWordBackspace,
    kWordDelete,
    kSelectAll,
    kDeselect,
    kUndo,
    kRedo,
    kSetText,
  };
  Kind kind;
  // Used by typing, pasting, replacing and setting the text. Empty is a real input here: typing or
  // pasting nothing over a selection still removes the selection.
  QString text = {};
  // The position for clicks, and the start of the range for kSelect and kReplace, counted in
  // UTF-16 units. It goes to the model as given, so a row can pass -4 or 99 to see it clamped.
  qsizetype first = 0;
  // A length for kSelect and kReplace. For kSelect the sign matters: a negative length puts the
  // caret before the anchor.
  qsizetype second = 0;
};

// For the kinds that need no operand. The text stays empty and both numbers stay zero, and Apply
// reads none of them for these kinds.
Step Key(Step::Kind kind) { return {kind}; }
// fromUtf16 without a length reads up to the terminating zero, so a row's text cannot hold a zero
// unit. The same goes for the other helpers that take a literal.
Step Type(const char16_t* text) { return {Step::kType, QString::fromUtf16(text)}; }
Step Paste(const char16_t* text) { return {Step::kPaste, QString::fromUtf16(text)}; }
Step SetText(const char16_t* text) { return {Step::kSetText, QString::fromUtf16(text)}; }
// Neither number is checked here. Rows count on that to reach the model with a start of -2 or with
// INT64_MAX as both position and length.
Step Replace(qsizetype position, qsizetype length, const char16_t* text) {
  return {Step::kReplace, QString::fromUtf16(text), position, length};
}
Step Click(qsizetype position) { return {Step::kClick, {}, position}; }
Step ShiftClick(qsizetype position) { return {Step::kShiftClick, {}, position}; }
Step DoubleClick(qsizetype position) { return {Step::kDoubleClick, {}, position}; }
// The start becomes the anchor and the caret lands at start plus length: Select(4, -3) leaves the
// caret at 1 and the anchor at 4.
Step Select(qsizetype start, qsizetype length) { return {Step::kSelect, {}, start, length}; }

// Turns one step of a row into one call on the model. The boolean passed to the movement calls is
// true for the Shift variants: the anchor then stays where it is and the caret alone moves, so the
// selection grows, shrinks or crosses over.
void Apply(LineEditModel& model, const Step& step) {
  switch (step.kind) {
    case Step::kType:
      model.insert(step.text);
      break;
    case Step::kPaste:
      // Kept apart from typing because the history treats them differently: a paste is a step of
      // its own, while typed runs join into one.
      model.paste(step.text);
      break;
    case Step::kReplace:
      model.replace(step.first, step.second, step.text);
      break;
    case Step::kClick:
      model.moveCursor(step.first, false);
      break;
    case Step::kShiftClick:
      // The same call as a plain click, but with the anchor kept: with the anchor at 1, a
      // Shift-click at 5 selects 1 to 5 wherever the caret was before.
      model.moveCursor(step.first, true);
      break;
    case Step::kDoubleClick:
      model.selectWordAt(step.first);
      break;
    case Step::kSelect:
      model.setSelection(step.first, step.second);
      break;
    case Step::kLeft:
      model.cursorBackward(false);
      break;
    case Step::kRight:
      model.cursorForward(false);
      break;
    case Step::kShiftLeft:
      model.cursorBackward(true);
      break;
    case Step::kShiftRight:
      model.cursorForward(true);
      break;
    case Step::kWordLeft:
      model.cursorWordBackward(false);
      break;
    case Step::kWordRight:
      model.cursorWordForward(false);
      break;
    case Step::kShiftWordLeft:
      model.cursorWordBackward(true);
      break;
    case Step::kShiftWordRight:
      model.cursorWordForward(true);
      break;
    case Step::kHome:
      model.home(false);
      break;
    case Step::kEnd:
      model.end(false);
      break;
    case Step::kShiftHome:
      model.home(true);
      break;
    case Step::kShiftEnd:
      model.end(true);
      break;
    case Step::kBackspace:
      // Takes back one code point, not a whole cluster: after an e with two marks it removes the
      // last mark and leaves the e with the first.
      model.backspace();
      break;
    case Step::kDelete:
      // Unlike backspace, this removes the whole cluster after the caret: both units of a pair,
      // all four of a flag, or all eight of the family.
      model.del();
      break;
    case Step::kWordBackspace:
      model.deleteWordBackward();
      break;
    case Step::kWordDelete:
      model.deleteWordForward();
      break;
    case Step::kSelectAll:
      model.selectAll();
      break;
    case Step::kDeselect:
      model.deselect();
      break;
    case Step::kUndo:
      model.undo();
      break;
    case Step::kRedo:
      model.redo();
      break;
    case Step::kSetText:
      // Also empties the history, so an undo placed after this step in a row has nothing to take
      // back.
      model.setText(step.text);
      break;
  }
}

// The state before and after: text, caret, and the selection's other end.
struct State {
  // A zero-terminated UTF-16 literal. The caret and anchor below index its units, so a character
  // outside the basic plane counts as two.
  const char16_t* text;
  qsizetype cursor;
  // Equal to the caret when nothing is selected, and greater than it for a backward selection.
  qsizetype anchor;
};

// One scenario, read as: from `before`, apply the steps in order, expect `after`. The name becomes
// part of the test's name, so it may hold only letters, digits and underscores, and must be unique
// within its table.
struct Row {
  const char* name;
  State before;
  std::vector<Step> steps;
  State after;
};

// GoogleTest finds this by argument-dependent lookup, so it has to live in Row's namespace.
// Without it, a failure would print the row as raw bytes instead of its name.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Starts from `state` with an empty undo history.
void Load(LineEditModel& model, const State& state) {
  // The text goes first, because setting it moves the caret to the end and would undo a selection
  // made earlier.
  model.setText(QString::fromUtf16(state.text));
  // The selection starts at the anchor and its length is signed. For caret 1 and anchor 4 this is
  // setSelection(4, -3), which leaves a backward selection; for equal values the length is 0 and
  // there is just a caret.
  model.setSelection(state.anchor, state.cursor - state.anchor);
  // The model moves positions that fall outside the text or inside a surrogate pair. These two
  // checks report a row whose starting caret or anchor was moved, so that it is not mistaken for a
  // fault in the steps.
  ASSERT_EQ(model.cursor(), state.cursor);
  ASSERT_EQ(model.anchor(), state.anchor);
}

// The checks are independent and not fatal, so one failing row shows its text, caret and anchor
// together. A wrong caret often explains a wrong text.
void ExpectState(const LineEditModel& model, const State& state) {
  EXPECT_EQ(model.text().toString(), QString::fromUtf16(state.text));
  EXPECT_EQ(model.cursor(), state.cursor);
  EXPECT_EQ(model.anchor(), state.anchor);
}

// Holds no state of its own. The tables of moves, edits and history are each instantiated with it
// under their own prefix and share the one test body below.
class EditingTest : public testing::TestWithParam<Row> {};

// Every row gets a new model, so no history, selection or cached boundary passes from one row to
// the next.
TEST_P(EditingTest, LeavesTheTextCaretAndSelection) {
  const Row& row = GetParam();
  LineEditModel model;
  Load(model, row.before);
  for (const Step& step : row.steps) Apply(model, step);
  ExpectState(model, row.after);
}

// u"\U0001F600" is two units; the family is 8 (three pairs, two ZWJs), a
// flag 4 (two regional indicators).
#define FAMILY u"\U0001F468\u200D\U0001F469\u200D\U0001F467"
// Macros rather than constants, because adjacent string literals join only at compile time: FRANCE
// GERMANY becomes one literal of eight units, whose boundary between flags lies at 4. A step to 2
// or 6 would cut a flag.
#define FRANCE u"\U0001F1EB\U0001F1F7"
#define GERMANY u"\U0001F1E9\U0001F1EA"

// The numbers in a state are the caret and then the anchor. In "-5 -7", WordLeft from 5 skips back
// over the 7 and stops at 4, just after the minus. With the caret at 2 and the anchor at 1, two
// Shift-Lefts go through 1, where nothing is selected, to 0, where the selection runs backwards.
const Row kMoves[] = {
    {"LeftAtStartStays", {u"ab", 0, 0}, {Key(Step::kLeft)}, {u"ab", 0, 0}},
    {"RightAtEndStays", {u"ab", 2, 2}, {Key(Step::kRight)}, {u"ab", 2, 2}},
    {"LeftCollapsesASelectionToItsStart", {u"abcd", 3, 1}, {Key(Step::kLeft)}, {u"abcd", 1, 1}},
    {"LeftCollapsesABackwardSelectionToItsStart", {u"abcd", 1, 3}, {Key(Step::kLeft)}, {u"abcd", 1, 1}},
    {"RightCollapsesASelectionToItsEnd", {u"abcd", 1, 3}, {Key(Step::kRight)}, {u"abcd", 3, 3}},
    {"ShiftRightExtends", {u"abcd", 1, 1}, {Key(Step::kShiftRight), Key(Step::kShiftRight)}, {u"abcd", 3, 1}},
    {"ShiftLeftShrinksThenCrossesTheAnchor",
     {u"abcd", 2, 1},
     {Key(Step::kShiftLeft), Key(Step::kShiftLeft)},
     {u"abcd", 0, 1}},
    {"RightStepsOverASurrogatePair", {u"a\U0001F600b", 1, 1}, {Key(Step::kRight)}, {u"a\U0001F600b", 3, 3}},
    {"LeftStepsOverASurrogatePair", {u"a\U0001F600b", 3, 3}, {Key(Step::kLeft)}, {u"a\U0001F600b", 1, 1}},
    {"RightStepsOverACombiningSequence", {u"e\u0301\u0302x", 0, 0}, {Key(Step::kRight)}, {u"e\u0301\u0302x", 3, 3}},
    {"RightStepsOverAZwjSequence", {FAMILY u"x", 0, 0}, {Key(Step::kRight)}, {FAMILY u"x", 8, 8}},
    {"LeftStepsOverAZwjSequence", {u"x" FAMILY, 9, 9}, {Key(Step::kLeft)}, {u"x" FAMILY, 1, 1}},
    {"RightStepsOverOneFlag", {FRANCE GERMANY, 0, 0}, {Key(Step::kRight)}, {FRANCE GERMANY, 4, 4}},
    {"LeftStepsOverOneFlag", {FRANCE GERMANY, 8, 8}, {Key(Step::kLeft)}, {FRANCE GERMANY, 4, 4}},
    {"RightStepsOverAHangulSyllableOfJamo",
     {u"\u1100\u1161\u11A8a", 0, 0},
     {Key(Step::kRight)},
     {u"\u1100\u1161\u11A8a", 3, 3}},
    {"RightStepsOverASkinTone",
     {u"\U0001F44D\U0001F3FDa", 0, 0},
     {Key(Step::kRight)},
     {u"\U0001F44D\U0001F3FDa", 4, 4}},
    {"RightStepsOneCjkCharacter", {u"\u4e2d\u6587", 0, 0}, {Key(Step::kRight)}, {u"\u4e2d\u6587", 1, 1}},
    {"RightStepsOneArabicLetterWithItsMark",
     {u"\u0628\u064E\u0644", 0, 0},
     {Key(Step::kRight)},
     {u"\u0628\u064E\u0644", 2, 2}},
    {"WordRightToTheNextWord", {u"12 34 56", 0, 0}, {Key(Step::kWordRight)}, {u"12 34 56", 3, 3}},
    {"WordRightFromInsideAWord", {u"12 34 56", 4, 4}, {Key(Step::kWordRight)}, {u"12 34 56", 6, 6}},
    {"WordRightFromTheLastWordToTheEnd", {u"12 34 56", 6, 6}, {Key(Step::kWordRight)}, {u"12 34 56", 8, 8}},
    {"WordRightSkipsAllTheSpaces", {u"12   34", 0, 0}, {Key(Step::kWordRight)}, {u"12   34", 5, 5}},
    {"WordLeftToTheWordStart", {u"12 34 56", 8, 8}, {Key(Step::kWordLeft)}, {u"12 34 56", 6, 6}},
    {"WordLeftOverSpacesToThePreviousWord", {u"12   34", 5, 5}, {Key(Step::kWordLeft)}, {u"12   34", 0, 0}},
    {"WordRightStopsAtASeparator", {u"ab.cd", 0, 0}, {Key(Step::kWordRight)}, {u"ab.cd", 2, 2}},
    {"WordRightStepsOverARunOfSeparators", {u"ab-+-cd", 2, 2}, {Key(Step::kWordRight)}, {u"ab-+-cd", 5, 5}},
    {"WordLeftStopsAfterASeparator", {u"-5 -7", 5, 5}, {Key(Step::kWordLeft)}, {u"-5 -7", 4, 4}},
    {"WordRightStartsAtTheCaretNotTheSelection", {u"ab cd ef", 1, 4}, {Key(Step::kWordRight)}, {u"ab cd ef", 3, 3}},
    {"ShiftWordRightExtends",
     {u"ab cd ef", 0, 0},
     {Key(Step::kShiftWordRight), Key(Step::kShiftWordRight)},
     {u"ab cd ef", 6, 0}},
    {"ShiftWordLeftExtendsBackwards", {u"ab cd", 5, 5}, {Key(Step::kShiftWordLeft)}, {u"ab cd", 3, 5}},
    {"WordRightTreatsCjkRunAsOneWord", {u"\u4e2d\u6587 x", 0, 0}, {Key(Step::kWordRight)}, {u"\u4e2d\u6587 x", 3, 3}},
    {"WordRightStopsOffAMarkAfterASpace", {u"ab \u0301c", 0, 0}, {Key(Step::kWordRight)}, {u"ab \u0301c", 4, 4}},
    {"Home", {u"abc", 2, 2}, {Key(Step::kHome)}, {u"abc", 0, 0}},
    {"End", {u"abc", 1, 1}, {Key(Step::kEnd)}, {u"abc", 3, 3}},
    {"ShiftHomeSelectsToTheStart", {u"abc", 2, 2}, {Key(Step::kShiftHome)}, {u"abc", 0, 2}},
    {"ShiftEndAfterShiftHomeKeepsTheAnchor",
     {u"abc", 2, 2},
     {Key(Step::kShiftHome), Key(Step::kShiftEnd)},
     {u"abc", 3, 2}},
    {"HomeDropsTheSelection", {u"abc", 3, 1}, {Key(Step::kHome)}, {u"abc", 0, 0}},
    {"ClickPlacesTheCaret", {u"abcd", 0, 0}, {Click(2)}, {u"abcd", 2, 2}},
    {"ClickInsideAPairGoesToItsStart", {u"a\U0001F600", 0, 0}, {Click(2)}, {u"a\U0001F600", 1, 1}},
    {"ClickPastTheEndGoesToTheEnd", {u"abcd", 0, 0}, {Click(99)}, {u"abcd", 4, 4}},
    {"ClickBeforeTheStartGoesToTheStart", {u"abcd", 2, 2}, {Click(-4)}, {u"abcd", 0, 0}},
    {"ShiftClickExtendsFromTheAnchor", {u"abcdef", 3, 1}, {ShiftClick(5)}, {u"abcdef", 5, 1}},
    {"DoubleClickSelectsTheWord", {u"foo bar  baz", 0, 0}, {DoubleClick(5)}, {u"foo bar  baz", 7, 4}},
    {"DoubleClickOnSpacesSelectsTheWordBefore", {u"foo bar  baz", 0, 0}, {DoubleClick(7)}, {u"foo bar  baz", 7, 4}},
    {"DoubleClickOnSeparatorsSelectsThem", {u"a--b", 0, 0}, {DoubleClick(1)}, {u"a--b", 3, 1}},
    {"DoubleClickAtTheEndSelectsTheLastWord", {u"ab cd", 0, 0}, {DoubleClick(5)}, {u"ab cd", 5, 3}},
    {"DoubleClickInAnEmptyText", {u"", 0, 0}, {DoubleClick(0)}, {u"", 0, 0}},
    {"SelectAll", {u"abc", 1, 1}, {Key(Step::kSelectAll)}, {u"abc", 3, 0}},
    {"Deselect", {u"abc", 3, 0}, {Key(Step::kDeselect)}, {u"abc", 3, 3}},
    {"SelectForwards", {u"abcdef", 0, 0}, {Select(1, 3)}, {u"abcdef", 4, 1}},
    {"SelectBackwards", {u"abcdef", 0, 0}, {Select(4, -3)}, {u"abcdef", 1, 4}},
    {"SelectIsClamped", {u"abcdef", 0, 0}, {Select(4, 30)}, {u"abcdef", 6, 4}},
    {"SelectWithTheLargestLengths", {u"abcdef", 0, 0}, {Select(2, INT64_MAX), Select(3, INT64_MIN)}, {u"abcdef", 0, 3}},
    {"SelectInsideAPairGoesToItsStart", {u"a\U0001F600b", 0, 0}, {Select(2, 2)}, {u"a\U0001F600b", 3, 1}},
};
// The name of each row becomes the suffix of its test, so one row can be run by itself with a
// filter. Two rows of the same name in one table would stop the test program at registration.
INSTANTIATE_TEST_SUITE_P(Moves, EditingTest, testing::ValuesIn(kMoves),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Ranges are clamped by their ends, not by cutting the length: Replace(-2, 3) covers -2 to 1,
// which leaves 0 to 1, so just the "a" of "abcd" goes. Replace(2, 1) in "a", an emoji and "b"
// starts inside the pair, so the range widens to 1 to 3 and the result is "axb" with the caret at
// 2. The INT64_MAX rows cover sums of position and length that would overflow.
const Row kEdits[] = {
    {"TypeAtTheStart", {u"bc", 0, 0}, {Type(u"a")}, {u"abc", 1, 1}},
    {"TypeInTheMiddle", {u"ac", 1, 1}, {Type(u"b")}, {u"abc", 2, 2}},
    {"TypeAtTheEnd", {u"ab", 2, 2}, {Type(u"c")}, {u"abc", 3, 3}},
    {"TypeReplacesTheSelection", {u"hello", 4, 1}, {Type(u"X")}, {u"hXo", 2, 2}},
    {"TypeReplacesABackwardSelection", {u"hello", 1, 4}, {Type(u"X")}, {u"hXo", 2, 2}},
    {"TypeNothingRemovesTheSelection", {u"hello", 4, 1}, {Type(u"")}, {u"ho", 1, 1}},
    {"BackspaceRemovesOneUnit", {u"abc", 2, 2}, {Key(Step::kBackspace)}, {u"ac", 1, 1}},
    {"BackspaceRemovesAWholePair", {u"a\U0001F600b", 3, 3}, {Key(Step::kBackspace)}, {u"ab", 1, 1}},
    {"BackspaceRemovesOneMarkOfASequence", {u"e\u0301\u0302", 3, 3}, {Key(Step::kBackspace)}, {u"e\u0301", 2, 2}},
    {"BackspaceRemovesOneCodePointOfAZwjSequence",
     {FAMILY, 8, 8},
     {Key(Step::kBackspace)},
     {u"\U0001F468\u200D\U0001F469\u200D", 6, 6}},
    {"BackspaceAtTheStartDoesNothing", {u"ab", 0, 0}, {Key(Step::kBackspace)}, {u"ab", 0, 0}},
    {"BackspaceRemovesTheSelection", {u"abcd", 1, 3}, {Key(Step::kBackspace)}, {u"ad", 1, 1}},
    {"DeleteRemovesOneUnit", {u"abc", 1, 1}, {Key(Step::kDelete)}, {u"ac", 1, 1}},
    {"DeleteRemovesAWholeCluster", {u"e\u0301\u0302x", 0, 0}, {Key(Step::kDelete)}, {u"x", 0, 0}},
    {"DeleteRemovesAWholeFlag", {FRANCE GERMANY, 0, 0}, {Key(Step::kDelete)}, {GERMANY, 0, 0}},
    {"DeleteRemovesAWholeZwjSequence", {u"a" FAMILY u"b", 1, 1}, {Key(Step::kDelete)}, {u"ab", 1, 1}},
    {"DeleteAtTheEndDoesNothing", {u"ab", 2, 2}, {Key(Step::kDelete)}, {u"ab", 2, 2}},
    {"DeleteRemovesTheSelection", {u"abcd", 3, 1}, {Key(Step::kDelete)}, {u"ad", 1, 1}},
    {"WordBackspaceRemovesTheLastWord", {u"12 34 56", 8, 8}, {Key(Step::kWordBackspace)}, {u"12 34 ", 6, 6}},
    {"WordBackspaceRemovesWordAndSpaces", {u"12 34 ", 6, 6}, {Key(Step::kWordBackspace)}, {u"12 ", 3, 3}},
    {"WordBackspaceInsideAWord", {u"12 345", 4, 4}, {Key(Step::kWordBackspace)}, {u"12 45", 3, 3}},
    {"WordBackspaceRemovesOnlyTheSelection", {u"12 34 56", 7, 4}, {Key(Step::kWordBackspace)}, {u"12 36", 4, 4}},
    {"WordBackspaceAtTheStartDoesNothing", {u"12", 0, 0}, {Key(Step::kWordBackspace)}, {u"12", 0, 0}},
    {"WordDeleteRemovesTheWordAndItsSpaces", {u"12 34 56", 0, 0}, {Key(Step::kWordDelete)}, {u"34 56", 0, 0}},
    {"WordDeleteStopsAtASeparator", {u"12-34", 0, 0}, {Key(Step::kWordDelete)}, {u"-34", 0, 0}},
    {"WordDeleteAtTheEndDoesNothing", {u"12", 2, 2}, {Key(Step::kWordDelete)}, {u"12", 2, 2}},
    {"WordDeleteRemovesOnlyTheSelection", {u"12 34", 1, 0}, {Key(Step::kWordDelete)}, {u"2 34", 0, 0}},
    {"PasteReplacesTheSelection", {u"hello", 1, 4}, {Paste(u"12 34")}, {u"h12 34o", 6, 6}},
    {"PasteOfNothingRemovesTheSelection", {u"hello", 1, 4}, {Paste(u"")}, {u"ho", 1, 1}},
    {"ReplaceARange", {u"abcd", 0, 0}, {Replace(1, 2, u"XY")}, {u"aXYd", 3, 3}},
    {"ReplaceIsClampedToTheText", {u"abcd", 0, 0}, {Replace(3, 10, u"Z")}, {u"abcZ", 4, 4}},
    {"ReplaceNeverSplitsAPair", {u"a\U0001F600b", 0, 0}, {Replace(2, 1, u"x")}, {u"axb", 2, 2}},
    {"ReplaceInsertsAtAPosition", {u"abcd", 4, 4}, {Replace(1, 0, u"-")}, {u"a-bcd", 2, 2}},
    {"ReplaceWithTheLargestLength", {u"abcd", 0, 0}, {Replace(2, INT64_MAX, u"")}, {u"ab", 2, 2}},
    {"ReplaceFarPastTheEndAppends", {u"abcd", 0, 0}, {Replace(INT64_MAX, INT64_MAX, u"!")}, {u"abcd!", 5, 5}},
    {"ReplaceBeforeTheStart", {u"abcd", 0, 0}, {Replace(-2, 3, u"Z")}, {u"Zbcd", 1, 1}},
    {"SetTextPutsTheCaretAtTheEnd", {u"abcd", 1, 3}, {SetText(u"xyz")}, {u"xyz", 3, 3}},
};
// Row names need to be unique within this table but not across tables, since the Edits prefix is
// part of the full test name.
INSTANTIATE_TEST_SUITE_P(Edits, EditingTest, testing::ValuesIn(kEdits),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Undo and redo as QLineEdit groups them.
const Row kHistory[] = {
    {"UndoTakesBackARunOfTyping", {u"", 0, 0}, {Type(u"a"), Type(u"b"), Type(u"c"), Key(Step::kUndo)}, {u"", 0, 0}},
    {"UndoStopsWhereTheCaretMoved",
     {u"", 0, 0},
     {Type(u"a"), Type(u"b"), Key(Step::kLeft), Type(u"x"), Key(Step::kUndo)},
     {u"ab", 1, 1}},
    {"UndoTwiceAfterACaretMove",
     {u"", 0, 0},
     {Type(u"a"), Type(u"b"), Key(Step::kLeft), Type(u"x"), Key(Step::kUndo), Key(Step::kUndo)},
     {u"", 0, 0}},
    {"UndoTakesBackBackspacesApartFromTyping",
     {u"", 0, 0},
     {Type(u"a"), Type(u"b"), Type(u"c"), Key(Step::kBackspace), Key(Step::kBackspace), Key(Step::kUndo)},
     {u"abc", 3, 3}},
    {"UndoTakesBackTypingAfterBackspaces",
     {u"", 0, 0},
     {Type(u"a"), Type(u"b"), Key(Step::kBackspace), Type(u"x"), Key(Step::kUndo)},
     {u"a", 1, 1}},
    {"UndoOfBackspacesPutsTheCaretBack",
     {u"abcd", 4, 4},
     {Key(Step::kBackspace), Key(Step::kBackspace), Key(Step::kUndo)},
     {u"abcd", 4, 4}},
    {"UndoOfDeletesPutsTheCaretBack",
     {u"abcd", 1, 1},
     {Key(Step::kDelete), Key(Step::kDelete), Key(Step::kUndo)},
     {u"abcd", 1, 1}},
    {"UndoOfABackspacedPairRestoresIt",
     {u"a\U0001F600", 3, 3},
     {Key(Step::kBackspace), Key(Step::kUndo)},
     {u"a\U0001F600", 3, 3}},
    {"UndoRestoresTheSelectionThatTypingReplaced",
     {u"hello", 4, 1},
     {Type(u"X"), Type(u"Y"), Key(Step::kUndo)},
     {u"hello", 4, 1}},
    {"UndoRestoresABackwardSelection", {u"hello", 1, 4}, {Key(Step::kBackspace), Key(Step::kUndo)}, {u"hello", 1, 4}},
    {"UndoOfWordBackspaceSelectsTheWord",
     {u"12 34", 5, 5},
     {Key(Step::kWordBackspace), Key(Step::kUndo)},
     {u"12 34", 3, 5}},
    {"UndoOfWordDeleteSelectsTheWord", {u"12 34", 0, 0}, {Key(Step::kWordDelete), Key(Step::kUndo)}, {u"12 34", 3, 0}},
    {"UndoTakesBackAPasteAlone",
     {u"", 0, 0},
     {Type(u"a"), Type(u"b"), Paste(u"XY"), Type(u"c"), Key(Step::kUndo), Key(Step::kUndo)},
     {u"ab", 2, 2}},
    {"UndoTakesBackTypingAfterAPasteAlone",
     {u"", 0, 0},
     {Type(u"a"), Paste(u"XY"), Type(u"c"), Key(Step::kUndo)},
     {u"aXY", 3, 3}},
    {"UndoOfSelectAllAndTypeRestoresTheSelection",
     {u"", 0, 0},
     {Type(u"ab"), Key(Step::kSelectAll), Type(u"x"), Key(Step::kUndo)},
     {u"ab", 2, 0}},
    {"UndoOfAReplace", {u"abcd", 2, 2}, {Replace(1, 2, u"XY"), Key(Step::kUndo)}, {u"abcd", 2, 2}},
    {"UndoWithNothingToUndo", {u"abc", 1, 1}, {Key(Step::kUndo)}, {u"abc", 1, 1}},
    {"SetTextClearsTheHistory", {u"", 0, 0}, {Type(u"ab"), SetText(u"xyz"), Key(Step::kUndo)}, {u"xyz", 3, 3}},
    // QLineEdit stops a redo with the caret one past the first unit of the
    // step that follows: here past the x that is not typed again yet.
    {"RedoRetypesAndStopsBeforeTheNextStep",
     {u"", 0, 0},
     {Type(u"ab"), Key(Step::kLeft), Type(u"x"), Key(Step::kUndo), Key(Step::kUndo), Key(Step::kRedo)},
     {u"ab", 2, 2}},
    {"RedoStopsOnTheTextWhenTheNextStepWasAtTheEnd",
     {u"", 0, 0},
     {Type(u"ab"), Key(Step::kHome), Key(Step::kEnd), Type(u"c"), Key(Step::kUndo), Key(Step::kUndo), Key(Step::kRedo)},
     {u"ab", 2, 2}},
    {"TypingRightAfterARedoJoinsItsStep",
     {u"", 0, 0},
     {Type(u"ab"), Key(Step::kUndo), Key(Step::kRedo), Type(u"c"), Key(Step::kUndo)},
     {u"", 0, 0}},
    {"SelectAllEndsTheStep",
     {u"", 0, 0},
     {Type(u"ab"), Key(Step::kSelectAll), Key(Step::kEnd), Type(u"c"), Key(Step::kUndo)},
     {u"ab", 2, 2}},
    {"RedoTwice",
     {u"", 0, 0},
     {Type(u"ab"), Key(Step::kLeft), Type(u"x"), Key(Step::kUndo), Key(Step::kUndo), Key(Step::kRedo),
      Key(Step::kRedo)},
     {u"axb", 2, 2}},
    {"RedoOfAReplacedSelection", {u"hello", 4, 1}, {Type(u"X"), Key(Step::kUndo), Key(Step::kRedo)}, {u"hXo", 2, 2}},
    {"RedoOfBackspaces",
     {u"abcd", 4, 4},
     {Key(Step::kBackspace), Key(Step::kBackspace), Key(Step::kUndo), Key(Step::kRedo)},
     {u"ab", 2, 2}},
    {"RedoAfterNewTypingDoesNothing",
     {u"", 0, 0},
     {Type(u"ab"), Key(Step::kUndo), Type(u"c"), Key(Step::kRedo)},
     {u"c", 1, 1}},
    {"UndoAfterRedoAfterUndo",
     {u"", 0, 0},
     {Type(u"ab"), Key(Step::kUndo), Key(Step::kRedo), Key(Step::kUndo)},
     {u"", 0, 0}},
};
// How steps are told apart, in UndoStopsWhereTheCaretMoved: "ab" is typed, Left puts the caret at
// 1 and "x" makes "axb". The caret move closed the step of "ab", so one undo removes the "x" alone
// and leaves the caret at 1; the next one would empty the text.
INSTANTIATE_TEST_SUITE_P(History, EditingTest, testing::ValuesIn(kHistory),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// One typed step is followed as it passes from the undo side to the redo side and back.
TEST(LineEditModelHistoryTest, ReportsWhatCanBeUndoneAndRedone) {
  LineEditModel model;
  EXPECT_FALSE(model.isUndoAvailable());
  EXPECT_FALSE(model.isRedoAvailable());
  model.insert(u"ab");
  EXPECT_TRUE(model.isUndoAvailable());
  model.undo();
  EXPECT_FALSE(model.isUndoAvailable());
  EXPECT_TRUE(model.isRedoAvailable());
  model.redo();
  EXPECT_FALSE(model.isRedoAvailable());
  // The redo above left a step that can be undone, so the false that follows shows that setting
  // the text dropped it.
  model.setText(u"x");
  EXPECT_FALSE(model.isUndoAvailable());
  EXPECT_FALSE(model.isRedoAvailable());
}

// Typing N characters one keystroke at a time costs the history one
// command, whatever N: its bytes stay those of the first keystroke, and one
// undo takes all of it back.
TEST(LineEditModelHistoryTest, TypingCostsOneCommandWhateverItsLength) {
  // Each case repeats a single-unit insertion. The caret stays where typing left it, which is what
  // lets each keystroke join the step before it.
  struct Case {
    const char* name;
    const char16_t* typed;  // one unit per keystroke
    qsizetype keystrokes;
  };
  // The case past kMergeLimit shows that typing keeps joining beyond the limit that holds for
  // backspaces.
  const Case cases[] = {
      {"two digits", u"7", 2},
      {"a hundred digits", u"7", 100},
      {"past the backspaces' merge limit", u"7", UndoHistory::kMergeLimit + 10},
      {"letters", u"a", 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineEditModel model;
    model.insert(c.typed);
    // Taken after the first keystroke as the yardstick for the rest. The later comparison is for
    // equality, so it fails if a keystroke adds a command, and equally if the typed units are
    // copied into the history.
    const qsizetype oneKeystroke = model.historyBytes();
    EXPECT_GT(oneKeystroke, 0);
    // Starts at 1 because the first keystroke is already in the model.
    for (qsizetype i = 1; i < c.keystrokes; ++i) model.insert(c.typed);
    EXPECT_EQ(model.size(), c.keystrokes);
    EXPECT_EQ(model.historyBytes(), oneKeystroke);
    model.undo();
    EXPECT_EQ(model.size(), 0);
    EXPECT_FALSE(model.isUndoAvailable());
  }
}

// No caret move comes between the two insertions, so without separate() they would be one step and
// the undo would leave the text empty instead of "ab".
TEST(LineEditModelHistoryTest, SeparateStartsANewStep) {
  LineEditModel model;
  model.insert(u"ab");
  model.separate();
  model.insert(u"cd");
  model.undo();
  EXPECT_EQ(model.text().toString(), u"ab"_qs);
}

// --- notifications -----------------------------------------------------------

// What the listeners saw, with the model's state at each call.
struct Recorder {
  // One text notification. Both slices are kept as strings of their own, so the tests can compare
  // them after later edits.
  struct Change {
    qsizetype position;
    QString removed;
    QString inserted;
    bool consistent;  // the model held `inserted` at `position`, caret in range
  };
  // The old caret and anchor come from the notification itself, the new ones from the model at the
  // moment of the call. A listener called before the move was complete would record the old values
  // twice.
  struct Move {
    qsizetype oldCursor;
    qsizetype oldAnchor;
    qsizetype cursor;
    qsizetype anchor;
  };
  std::vector<Change> changes;
  std::vector<Move> moves;

  // The listeners capture this recorder's address and a reference to the model, so the recorder
  // must not be copied or moved and must live as long as edits are made. The tests create it after
  // their setup, which keeps the setup's own notifications out of the lists.
  explicit Recorder(LineEditModel& model) {
    model.onTextChanged = [this, &model](const TextChange& change) {
      // Checks that the model has already taken the change when the listener runs. For a pure
      // removal the first comparison is of two empty slices, and the caret and anchor do the work:
      // once "world" is gone from "hello world" the size is 6, and a caret still at 11 would fail.
      const bool consistent = model.text().mid(change.position, change.inserted.size()) == change.inserted.toString() &&
                              model.cursor() <= model.size() && model.anchor() <= model.size();
      changes.push_back({change.position, change.removed.toString(), change.inserted.toString(), consistent});
    };
    model.onCursorChanged = [this, &model](qsizetype oldCursor, qsizetype oldAnchor) {
      moves.push_back({oldCursor, oldAnchor, model.cursor(), model.anchor()});
    };
  }
  // Both lists are emptied together, so the counts asserted afterwards belong to the next call
  // alone.
  void Clear() {
    changes.clear();
    moves.clear();
  }
};

// The text is large so that a report of everything, instead of the one typed unit, would stand
// out. The caret is placed before the recorder is attached, so the single move recorded is the one
// from 50000 to 50001.
TEST(LineEditModelNotificationTest, TypingReportsTheTypedSliceAndTheCaret) {
  LineEditModel model;
  model.setText(QString(100000, u'1'));
  model.moveCursor(50000, false);
  Recorder recorder(model);
  model.insert(u"7");
  ASSERT_EQ(recorder.changes.size(), 1u);
  EXPECT_EQ(recorder.changes[0].position, 50000);
  EXPECT_EQ(recorder.changes[0].removed, QString());
  EXPECT_EQ(recorder.changes[0].inserted, u"7"_qs);
  EXPECT_TRUE(recorder.changes[0].consistent);
  ASSERT_EQ(recorder.moves.size(), 1u);
  EXPECT_EQ(recorder.moves[0].oldCursor, 50000);
  EXPECT_EQ(recorder.moves[0].cursor, 50001);
}

// One insertion over a selection gives two text reports, removal first, but one caret report. The
// caret begins at 6 + 5 = 11 and ends at 6 + 5 = 11 after "there" goes in; the report is still due
// because the anchor went from 6 to 11.
TEST(LineEditModelNotificationTest, ReplacingASelectionReportsTheRemovalThenTheInsertion) {
  LineEditModel model;
  model.setText(u"hello world");
  model.setSelection(6, 5);
  Recorder recorder(model);
  model.insert(u"there");
  ASSERT_EQ(recorder.changes.size(), 2u);
  EXPECT_EQ(recorder.changes[0].position, 6);
  EXPECT_EQ(recorder.changes[0].removed, u"world"_qs);
  EXPECT_EQ(recorder.changes[0].inserted, QString());
  EXPECT_EQ(recorder.changes[1].position, 6);
  EXPECT_EQ(recorder.changes[1].inserted, u"there"_qs);
  EXPECT_TRUE(recorder.changes[0].consistent && recorder.changes[1].consistent);
  ASSERT_EQ(recorder.moves.size(), 1u);
  EXPECT_EQ(recorder.moves[0].oldCursor, 11);
  EXPECT_EQ(recorder.moves[0].oldAnchor, 6);
  EXPECT_EQ(recorder.moves[0].cursor, 11);
  EXPECT_EQ(recorder.moves[0].anchor, 11);
}

// Undo and redo report just the slice they touch, here "de" at 3, with removed and inserted
// changing places. "abc" came from setText and is in no step, so it appears in neither report.
TEST(LineEditModelNotificationTest, UndoAndRedoReportTheSlicesTheyChange) {
  LineEditModel model;
  model.setText(u"abc");
  model.insert(u"de");
  Recorder recorder(model);
  model.undo();
  ASSERT_EQ(recorder.changes.size(), 1u);
  EXPECT_EQ(recorder.changes[0].position, 3);
  EXPECT_EQ(recorder.changes[0].removed, u"de"_qs);
  EXPECT_TRUE(recorder.changes[0].consistent);
  recorder.Clear();
  model.redo();
  ASSERT_EQ(recorder.changes.size(), 1u);
  EXPECT_EQ(recorder.changes[0].position, 3);
  EXPECT_EQ(recorder.changes[0].inserted, u"de"_qs);
  EXPECT_TRUE(recorder.changes[0].consistent);
}

// The cluster is an e and its mark, two units from 1 to 3. What follows moves up to the caret,
// which stays at 1, so there is a text report and no caret report.
TEST(LineEditModelNotificationTest, DeleteReportsTheClusterAndNoCaretMove) {
  LineEditModel model;
  model.setText(u"ae\u0301b");
  model.moveCursor(1, false);
  Recorder recorder(model);
  model.del();
  ASSERT_EQ(recorder.changes.size(), 1u);
  EXPECT_EQ(recorder.changes[0].position, 1);
  EXPECT_EQ(recorder.changes[0].removed, u"e\u0301"_qs);
  EXPECT_TRUE(recorder.moves.empty());
}

TEST(LineEditModelNotificationTest, SetTextReportsTheWholeTextOnlyWhenItChanges) {
  LineEditModel model;
  model.setText(u"old");
  Recorder recorder(model);
  model.setText(u"new!");
  ASSERT_EQ(recorder.changes.size(), 1u);
  EXPECT_EQ(recorder.changes[0].position, 0);
  EXPECT_EQ(recorder.changes[0].removed, u"old"_qs);
  EXPECT_EQ(recorder.changes[0].inserted, u"new!"_qs);
  EXPECT_TRUE(recorder.changes[0].consistent);
  recorder.Clear();
  model.moveCursor(0, false);
  // Drops the record of the move to 0 just made. The one move expected below is then the one that
  // setText makes, from 0 to 4, although the text is the same.
  recorder.Clear();
  model.setText(u"new!");
  EXPECT_TRUE(recorder.changes.empty());
  ASSERT_EQ(recorder.moves.size(), 1u);  // the caret still goes to the end
  EXPECT_EQ(recorder.moves[0].cursor, 4);
}

// The input is four bytes but three units, since the last two bytes encode one character, so the
// caret must end at 3. The typed "x" belongs to the text replaced and gives the history a step,
// which has to be gone afterwards.
TEST(LineEditModelNotificationTest, SetUtf8TextReportsAsSetTextDoes) {
  LineEditModel model;
  model.setText(u"old");
  model.insert(u"x");
  Recorder recorder(model);
  model.setUtf8Text("3,\xC3\xA9");
  EXPECT_EQ(model.text().toString(), u"3,\u00e9"_qs);
  EXPECT_EQ(model.cursor(), 3);
  EXPECT_FALSE(model.isUndoAvailable());
  ASSERT_EQ(recorder.changes.size(), 1u);
  EXPECT_EQ(recorder.changes[0].removed, u"oldx"_qs);
  EXPECT_EQ(recorder.changes[0].inserted, u"3,\u00e9"_qs);
  EXPECT_TRUE(recorder.changes[0].consistent);
  recorder.Clear();
  model.moveCursor(0, false);
  recorder.Clear();
  model.setUtf8Text("3,\xC3\xA9");
  EXPECT_TRUE(recorder.changes.empty());
  ASSERT_EQ(recorder.moves.size(), 1u);
  EXPECT_EQ(recorder.moves[0].cursor, 3);
}

// After the first Clear the text is "a" with the caret at 1. The move to 0 is one real change;
// Shift-Left and a word deletion at 0 then find nothing on their left and must stay silent.
TEST(LineEditModelNotificationTest, MovesThatChangeNothingReportNothing) {
  LineEditModel model;
  model.setText(u"ab");
  Recorder recorder(model);
  model.end(false);
  model.cursorForward(false);
  model.backspace();
  recorder.Clear();
  model.moveCursor(0, false);
  model.cursorBackward(true);
  model.deleteWordBackward();
  EXPECT_TRUE(recorder.changes.empty());
  EXPECT_EQ(recorder.moves.size(), 1u);  // the move to 0 only
}

// --- wide and mixed text --------------------------------------------------------

bool InsidePair(const LineEditModel& model, qsizetype at) {
  // The two ends of the text are never inside a pair, and ruling them out first also keeps both
  // index reads in range.
  return at > 0 && at < model.size() && QChar::isHighSurrogate(model.text().at(at - 1)) &&
         QChar::isLowSurrogate(model.text().at(at));
}

// Looks at each surrogate from its own side: a high one needs a low one after it and a low one
// needs a high one before it. The end checks come first in each condition, so no neighbour is read
// outside the text.
bool HasLoneSurrogate(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && (i + 1 == text.size() || !text[i + 1].isLowSurrogate())) return true;
    if (text[i].isLowSurrogate() && (i == 0 || !text[i - 1].isHighSurrogate())) return true;
  }
  return false;
}

// Random keys, clicks and typing over pasted mixed text: no caret or
// selection edge ever lands inside a pair, no pair is ever cut in two, and
// undoing everything and redoing it again walks the whole history.
TEST(LineEditModelMixedTextTest, NothingEverSplitsAPair) {
  const QString pasted = QString::fromUtf16(
      u"12 中文字 العربية "
      u"😀👍🏽 é̂ " FAMILY u" " FRANCE GERMANY u" 𝄞-שלום, 각!");
  // All of these work without an operand, so Key is enough to build them. Undo and redo are among
  // them, which mixes walks through the history with new edits that discard the redo steps.
  const Step::Kind keys[] = {Step::kLeft,     Step::kRight,         Step::kShiftLeft,     Step::kShiftRight,
                             Step::kWordLeft, Step::kWordRight,     Step::kShiftWordLeft, Step::kShiftWordRight,
                             Step::kHome,     Step::kEnd,           Step::kShiftHome,     Step::kBackspace,
                             Step::kDelete,   Step::kWordBackspace, Step::kWordDelete,    Step::kUndo,
                             Step::kRedo,     Step::kSelectAll};
  // A fixed seed gives the same sequence on every run, so the round and step named in a failure
  // can be reached again.
  QRandomGenerator random(4242);
  for (int round = 0; round < 60; ++round) {
    // Even rounds use a boundary window of 128 units and odd ones a window of 2, smaller than many
    // of the pasted clusters, so that finding a boundary must look beyond its first window.
    LineEditModel model({.boundaryWindow = round % 2 == 0 ? 128 : 2});
    // Pasted rather than set, because setting the text would leave no step behind. As a step, it
    // lets the undo loop at the end get back to an empty text.
    model.paste(pasted);
    for (int step = 0; step < 80; ++step) {
      // With 18 keys this draws 0 to 21: below 18 a key, 18 a click, 19 a double-click, and 20 and
      // 21 both typing, which so comes up twice as often as any one key.
      const int choice = random.bounded(int(std::size(keys)) + 4);
      std::string did;
      if (choice < int(std::size(keys))) {
        Apply(model, Key(keys[choice]));
        did = "key " + std::to_string(keys[choice]);
      } else if (choice == int(std::size(keys))) {
        // The bound is one more than the size so that the end of the text can be drawn too, and so
        // that an empty text gives bounded(1), which is 0. The position may well fall inside a
        // pair; the model must move it off.
        const qsizetype at = random.bounded(model.size() + 1);
        model.moveCursor(at, random.bounded(2) == 1);
        did = "click " + std::to_string(at);
      } else if (choice == int(std::size(keys)) + 1) {
        const qsizetype at = random.bounded(model.size() + 1);
        model.selectWordAt(at);
        did = "double-click " + std::to_string(at);
      } else {
        // Either a whole surrogate pair or a lone combining mark, which attaches to whatever
        // stands before the caret and so changes the clusters around it.
        model.insert(random.bounded(2) == 1 ? u"😀" : u"́");
        did = "type";
      }
      SCOPED_TRACE(testing::Message() << "round " << round << " step " << step << " " << did);
      // Checked after every step and not once per round, so that the trace names the step that
      // broke the rule and not a later one that ran into it.
      ASSERT_FALSE(InsidePair(model, model.cursor()));
      ASSERT_FALSE(InsidePair(model, model.anchor()));
      ASSERT_FALSE(HasLoneSurrogate(model.text().toString()));
      ASSERT_EQ(model.isRightToLeft(), model.text().toString().isRightToLeft());
    }
    while (model.isRedoAvailable()) model.redo();
    // The random steps may end with some edits undone. The redo loop just before this brings them
    // back, so this is the newest text in the history and the one the last redo loop must reach
    // again.
    const QString last = model.text().toString();
    while (model.isUndoAvailable()) model.undo();
    EXPECT_EQ(model.text().toString(), QString());
    while (model.isRedoAvailable()) model.redo();
    EXPECT_TRUE(model.text().toString() == last) << "round " << round;
  }
}

// Left and Right swap in right-to-left text: the direction follows every
// edit before, at and after the first strong character.
TEST(LineEditModelDirectionTest, FollowsTheFirstStrongCharacter) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool rightToLeft;
  };
  // Neutral characters such as digits and spaces decide nothing; the first strong one does. In
  // FirstStrongDeleted, "1 a" followed by an Arabic letter loses its "a" at 2, which makes the
  // Arabic letter first and the text right-to-left. The two astral rows need both halves of a pair
  // read as one character.
  const Case cases[] = {
      {"Empty", {}, false},
      {"DigitsAndSpacesOnly", {SetText(u"1 -2 3")}, false},
      {"ArabicAfterDigits", {SetText(u"1 \u0627\u0644")}, true},
      {"LatinBeforeArabic", {SetText(u"1 a \u0627")}, false},
      {"HebrewTypedAtTheStart", {SetText(u"1 a"), Key(Step::kHome), Type(u"\u05e9")}, true},
      {"LatinTypedBeforeArabic", {SetText(u"1 \u0627"), Key(Step::kHome), Type(u"b")}, false},
      {"ArabicTypedAfterDigits", {SetText(u"12"), Type(u"\u0628")}, true},
      {"FirstStrongDeleted", {SetText(u"1 a \u0627"), Click(2), Key(Step::kDelete)}, true},
      {"FirstStrongDeletedNoneLeft", {SetText(u"1 a 2"), Click(2), Key(Step::kDelete)}, false},
      {"DeletedThenUndone", {SetText(u"a\u0627"), Key(Step::kHome), Key(Step::kDelete), Key(Step::kUndo)}, false},
      {"TypedThenUndoneAndRedone", {SetText(u"1"), Type(u"\u0627"), Key(Step::kUndo), Key(Step::kRedo)}, true},
      {"AstralRightToLeft", {SetText(u"7 \U00010900")}, true},
      {"AstralLeftToRight", {SetText(u"7 \U0001D400\u0627")}, false},
  };
  for (const Case& c : cases) {
    LineEditModel model;
    (void)model.isRightToLeft();  // asked before the edits, so that they must keep it
    for (const Step& step : c.steps) Apply(model, step);
    // The expected value written by hand comes first, then QString's own answer for the same text,
    // so a mistake in the table and one in the model can be told apart.
    EXPECT_EQ(model.isRightToLeft(), c.rightToLeft) << c.name;
    EXPECT_EQ(model.isRightToLeft(), model.text().toString().isRightToLeft()) << c.name;
  }
}

// The first strong character found at every offset from the start of the
// runs that are skipped a block at a time, with the gap before, inside and
// after the run.
TEST(LineEditModelDirectionTest, FindsTheFirstStrongCharacterAnywhere) {
  for (const QString& strong : {u"\u0627"_qs, u"x"_qs, u"\U00010900"_qs}) {
    // Run lengths 0, 7, 14 and so on up to 98. Since 7 and 8 share no factor, the strong character
    // falls on every remainder modulo 8, not just at the start of a block.
    for (qsizetype digits = 0; digits < 100; digits += 7) {
      // At the start, halfway through the digits, just before the strong character and just after
      // it. When that character is a pair, the last position is inside it and the caret goes back
      // to `digits`.
      for (qsizetype gap : {qsizetype{0}, digits / 2, digits, digits + 1}) {
        const QString text = QString(digits, u'4') + strong + u"5 6"_qs;
        LineEditModel model;
        model.setText(text);
        model.moveCursor(gap, false);
        model.insert(u"1");  // puts the gap there
        // Takes out the "1" again, so the text is as it was and `text` can still give the expected
        // direction below.
        model.backspace();
        SCOPED_TRACE(testing::Message() << "digits " << digits << " gap " << gap);
        EXPECT_EQ(model.isRightToLeft(), text.isRightToLeft());
      }
    }
  }
}

// --- a long text ------------------------------------------------------------------

constexpr qsizetype kLong = 1 << 20;

// «1 2 3 …» to a million units, the kind of text the field is pasted.
QString LongText() {
  QString text;
  text.reserve(kLong);
  // Each turn adds a digit and a space, so digits stand at even positions and spaces at odd ones.
  // The tests below rely on that layout for their limits on how far a word step or a word
  // selection may reach.
  for (qsizetype i = 0; text.size() < kLong; ++i) text += QString::number(i % 10) + u' ';
  // The length is even and each turn adds two units, so this cuts nothing now. It keeps the length
  // exact if the pieces added ever have another size.
  text.truncate(kLong);
  return text;
}

class LongTextTest : public testing::TestWithParam<qsizetype> {};

TEST_P(LongTextTest, EditsAtThePositionChangeOnlyThere) {
  const QString text = LongText();
  const qsizetype at = GetParam();
  LineEditModel model;
  model.setText(text);
  Recorder recorder(model);
  model.moveCursor(at, false);
  model.insert(u"7");
  QString expected = text;
  expected.insert(at, u'7');
  EXPECT_EQ(model.cursor(), at + 1);
  // Asserted before the backspaces, which would add reports of their own.
  ASSERT_EQ(recorder.changes.size(), 1u);
  EXPECT_EQ(recorder.changes[0].position, at);
  EXPECT_EQ(recorder.changes[0].inserted, u"7"_qs);

  model.backspace();
  // The first backspace takes the typed "7" and the second the unit before it. At position 0 there
  // is no such unit, so the second one does nothing; that is why the expected text is worked out
  // in two ways.
  model.backspace();
  if (at > 0)
    expected.remove(at - 1, 2);
  else
    expected.remove(0, 1);
  EXPECT_TRUE(model.text().equals(expected));
  model.undo();
  // The backspaces form one step, so a single undo brings back all they removed, and the text is
  // again one unit longer than at the start. The next undo takes out the "7".
  EXPECT_EQ(model.size(), kLong + 1);
  model.undo();
  EXPECT_TRUE(model.text().equals(text));
}

TEST_P(LongTextTest, MovesAndSelectionsAtThePosition) {
  const QString text = LongText();
  const qsizetype at = GetParam();
  LineEditModel model;
  model.setText(text);
  model.moveCursor(at, false);
  model.cursorForward(true);
  // At the very end there is nothing to step over, and both sides are empty.
  EXPECT_EQ(model.selectedText(), text.mid(at, 1));
  model.cursorWordBackward(false);
  const qsizetype wordStart = model.cursor();
  EXPECT_LE(wordStart, at);
  // The farthest step is from the end: the last unit is a space and the digit before it starts at
  // kLong - 2. From the middle position the caret has first gone one unit forward, so the word
  // start found is at - 1.
  EXPECT_GE(wordStart, at - 2);
  model.home(true);
  EXPECT_EQ(model.selectionStart(), 0);
  // The word step before this dropped the selection and left caret and anchor together at
  // wordStart, so extending to the start selects exactly what precedes it.
  EXPECT_EQ(model.selectionEnd(), wordStart);
  model.end(true);
  EXPECT_EQ(model.cursor(), kLong);
  // The caret crosses from one side of the anchor to the other, from 0 to the end, and the anchor
  // must not follow it.
  EXPECT_EQ(model.anchor(), wordStart);
  model.selectWordAt(at);
  EXPECT_EQ(model.selectedText(), text.mid(model.selectionStart(), model.selectionEnd() - model.selectionStart()));
  // A word here is one digit, so a longer selection would mean that the search ran on past a
  // neighbouring space.
  EXPECT_LE(model.selectionEnd() - model.selectionStart(), 2);
}

// The middle position is odd, so it lies on a space, just after a digit, while the start lies on a
// digit and the end is past the last space.
INSTANTIATE_TEST_SUITE_P(Positions, LongTextTest, testing::Values(qsizetype{0}, kLong / 2 + 1, kLong),
                         [](const testing::TestParamInfo<qsizetype>& info) {
                           return info.param == 0       ? std::string("Start")
                                  : info.param == kLong ? std::string("End")
                                                        : std::string("Middle");
                         });

// A word of a million digits with no space: word moves and a double-click
// cross it whole (the one case that looks at as much as it steps over).
TEST(LineEditModelLongTextTest, AWordWithoutSpacesIsOneWord) {
  LineEditModel model;
  model.setText(QString(kLong, u'5'));
  // Setting the text leaves the caret at the end, so the forward word step needs it brought back
  // to the start first.
  model.home(false);
  model.cursorWordForward(false);
  EXPECT_EQ(model.cursor(), kLong);
  model.cursorWordBackward(false);
  EXPECT_EQ(model.cursor(), 0);
  model.selectWordAt(kLong / 2);
  EXPECT_EQ(model.selectionStart(), 0);
  EXPECT_EQ(model.selectionEnd(), kLong);
  const LineEditModel::Range word = model.wordAt(kLong / 2);
  EXPECT_EQ(word.start, 0);
  EXPECT_EQ(word.end, kLong);
}

TEST(LineEditModelLongTextTest, UndoOfAPasteOverEverythingGivesTheTextBack) {
  const QString text = LongText();
  LineEditModel model;
  model.setText(text);
  model.selectAll();
  model.paste(u"9");
  EXPECT_EQ(model.text().toString(), u"9"_qs);
  // With so small a buffer, the million units replaced can no longer be in it. The undo that
  // follows must get them from the history and grow the buffer again.
  EXPECT_LE(model.text().capacity(), 4096);  // the buffer shrank with its text
  model.undo();
  EXPECT_TRUE(model.text().equals(text));
  // Undo restores the selection as well as the text, so the user finds everything selected as it
  // was before the paste.
  EXPECT_EQ(model.selectionStart(), 0);
  EXPECT_EQ(model.selectionEnd(), kLong);
}

}  // namespace
}  // namespace posfilter
