// The editing model out of memory and at its history's bound. Every editing
// operation is run with its first allocation failing, then its second, and
// so on until it goes through: after each failure the field must be exactly
// as before (text, caret, selection, what undo and redo can do and what they
// then give), with nothing reported. Then the history's bound: the oldest
// steps go first, each whole, and the redo steps farthest from the text.
#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "failing_allocation.h"
#include "line_edit_model.h"

namespace posfilter {
namespace {

// All that the user can see of a field, and what one undo or one redo would
// then give.
struct Snapshot {
  QString text;
  qsizetype cursor = 0;
  qsizetype anchor = 0;
  bool undoAvailable = false;
  bool redoAvailable = false;
  qsizetype historyBytes = 0;
  QString undone;
  qsizetype undoneCursor = 0;
  qsizetype undoneAnchor = 0;
  QString redone;
  qsizetype redoneCursor = 0;
  qsizetype redoneAnchor = 0;

  bool operator==(const Snapshot&) const = default;
};

void PrintTo(const Snapshot& snapshot, std::ostream* out) {
  auto shown = [](const QString& text) {
    return text.size() > 40 ? text.first(40).toStdString() + "... (" + std::to_string(text.size()) + " units)"
                            : text.toStdString();
  };
  *out << '"' << shown(snapshot.text) << "\" caret " << snapshot.cursor << " anchor " << snapshot.anchor << " undo "
       << snapshot.undoAvailable << " redo " << snapshot.redoAvailable << " history " << snapshot.historyBytes
       << " bytes; undo gives \"" << shown(snapshot.undone) << "\" " << snapshot.undoneCursor << '/'
       << snapshot.undoneAnchor << "; redo gives \"" << shown(snapshot.redone) << "\" " << snapshot.redoneCursor << '/'
       << snapshot.redoneAnchor;
}

Snapshot Take(const LineEditModel& model) {
  Snapshot snapshot;
  snapshot.text = model.text().toString();
  snapshot.cursor = model.cursor();
  snapshot.anchor = model.anchor();
  snapshot.undoAvailable = model.isUndoAvailable();
  snapshot.redoAvailable = model.isRedoAvailable();
  snapshot.historyBytes = model.historyBytes();
  if (model.isUndoAvailable()) {
    LineEditModel copy = model;
    copy.onTextChanged = nullptr;
    copy.onCursorChanged = nullptr;
    copy.undo();
    snapshot.undone = copy.text().toString();
    snapshot.undoneCursor = copy.cursor();
    snapshot.undoneAnchor = copy.anchor();
  }
  if (model.isRedoAvailable()) {
    LineEditModel copy = model;
    copy.onTextChanged = nullptr;
    copy.onCursorChanged = nullptr;
    copy.redo();
    snapshot.redone = copy.text().toString();
    snapshot.redoneCursor = copy.cursor();
    snapshot.redoneAnchor = copy.anchor();
  }
  return snapshot;
}

// --- fields to start from ---------------------------------------------------

// Commands put in the history before a field's own: the history's deque
// takes a new block of memory every few commands, and some number of them
// brings each operation's first command onto a block's start.
int padding = 0;

// Two undo steps (and the padding's), the caret after the last typed unit,
// still in its step.
void WithHistory(LineEditModel& model) {
  model.setText(u"alpha beta gamma");
  for (int i = 0; i < padding; ++i) {
    // A separator (the caret moved), an insertion and a removal: three
    // commands, the text as it was.
    model.moveCursor(1, false);
    model.moveCursor(0, false);
    model.insert(u"Z");
    model.backspace();
  }
  model.moveCursor(5, false);
  model.insert(u" one");
  model.moveCursor(0, false);
  model.insert(u"Z");
}

void WithRedo(LineEditModel& model) {
  WithHistory(model);
  model.undo();
}

void WithSelection(LineEditModel& model) {
  WithHistory(model);
  model.setSelection(7, 4);
}

// A long text replaced whole, so that undo and redo move thousands of units.
void WithLongPaste(LineEditModel& model) {
  WithHistory(model);
  model.selectAll();
  model.paste(QString(30000, u'p'));
}

// A history at its bound: the next paste drops the oldest step.
void AtTheBound(LineEditModel& model) {
  model = LineEditModel({.historyMargin = 3000});
  model.setText(u"start");
  for (const char16_t letter : {u'a', u'b', u'c'}) {
    model.selectAll();
    model.paste(QString(400, letter));
  }
  model.selectAll();
}

void Caret(LineEditModel& model, qsizetype position) {
  WithHistory(model);
  model.moveCursor(position, false);
}

// "gamma" and the space before it taken back one unit at a time: one command.
void BackspacedWord(LineEditModel& model) {
  Caret(model, 20);
  for (int i = 0; i < 9; ++i) model.backspace();
}

struct OperationRow {
  const char* name;
  std::function<void(LineEditModel&)> setUp;
  std::function<void(LineEditModel&)> operation;
  bool allocates = true;  // must fail at least once
};

void PrintTo(const OperationRow& row, std::ostream* out) { *out << row.name; }

const OperationRow kOperations[] = {
    {"SetText", WithHistory, [](LineEditModel& m) { m.setText(u"a new text"); }},
    {"SetTextThatGrowsTheBuffer", WithHistory, [](LineEditModel& m) { m.setText(QString(20000, u'x')); }},
    {"SetUtf8Text", WithHistory, [](LineEditModel& m) { m.setUtf8Text(std::string(20000, '8')); }},
    {"TypeANewStep", [](LineEditModel& m) { Caret(m, 3); }, [](LineEditModel& m) { m.insert(u"Y"); }},
    {"TypeIntoTheStep", WithHistory, [](LineEditModel& m) { m.insert(u"Y"); }, false},
    {"TypeOverASelection", WithSelection, [](LineEditModel& m) { m.insert(u"Q"); }},
    {"TypeThatGrowsTheBuffer", WithHistory, [](LineEditModel& m) { m.insert(QString(30000, u'g')); }},
    {"TypeWithRedoSteps", WithRedo, [](LineEditModel& m) { m.insert(u"r"); }},
    {"Paste", WithHistory, [](LineEditModel& m) { m.paste(u"pasted"); }},
    {"PasteOverEverything",
     [](LineEditModel& m) {
       WithHistory(m);
       m.selectAll();
     },
     [](LineEditModel& m) { m.paste(QString(3000, u'q')); }},
    {"PasteItsOwnText",
     [](LineEditModel& m) {
       WithHistory(m);
       m.insert(u"\u0436");  // past Latin-1: the text is UTF-16, which a QStringView can view
     },
     [](LineEditModel& m) {
       const UnitsView own = m.text().beforeGap();
       m.paste(QStringView(own.utf16(), own.size()));
     }},
    {"PasteThatDropsTheOldestStep", AtTheBound, [](LineEditModel& m) { m.paste(QString(400, u'd')); }},
    {"Backspace", [](LineEditModel& m) { Caret(m, 10); }, [](LineEditModel& m) { m.backspace(); }},
    {"BackspaceIntoTheStep",
     [](LineEditModel& m) {
       Caret(m, 20);
       for (int i = 0; i < 7; ++i) m.backspace();  // as many units as a command holds without memory of its own
     },
     [](LineEditModel& m) { m.backspace(); }},
    {"BackspaceASelection", WithSelection, [](LineEditModel& m) { m.backspace(); }},
    {"Delete", [](LineEditModel& m) { Caret(m, 2); }, [](LineEditModel& m) { m.del(); }},
    {"DeleteIntoTheStep",
     [](LineEditModel& m) {
       Caret(m, 2);
       for (int i = 0; i < 7; ++i) m.del();  // as many units as a command holds without memory of its own
     },
     [](LineEditModel& m) { m.del(); }},
    {"DeleteASelection", WithSelection, [](LineEditModel& m) { m.del(); }},
    {"DeleteAWordBackward", [](LineEditModel& m) { Caret(m, 15); }, [](LineEditModel& m) { m.deleteWordBackward(); }},
    {"DeleteAWordForward", [](LineEditModel& m) { Caret(m, 6); }, [](LineEditModel& m) { m.deleteWordForward(); }},
    {"Replace", WithSelection, [](LineEditModel& m) { m.replace(2, 5, u"RR"); }},
    {"ReplaceNothingWithText", WithHistory, [](LineEditModel& m) { m.replace(3, 0, u"ins"); }},
    {"UndoTyping",
     [](LineEditModel& m) {
       WithHistory(m);
       m.insert(u"typed on");
     },
     [](LineEditModel& m) { m.undo(); }},
    {"UndoBackspaces", BackspacedWord, [](LineEditModel& m) { m.undo(); }, false},
    {"UndoAPasteOverEverything", WithLongPaste, [](LineEditModel& m) { m.undo(); }},
    {"UndoDeletingEverything",  // the text's buffer shrank: undo must grow it again
     [](LineEditModel& m) {
       WithHistory(m);
       m.insert(QString(30000, u'g'));
       m.selectAll();
       m.del();
     },
     [](LineEditModel& m) { m.undo(); }},
    {"RedoTyping", WithRedo, [](LineEditModel& m) { m.redo(); }, false},
    {"RedoALongInsertion",
     [](LineEditModel& m) {
       WithHistory(m);
       m.moveCursor(3, false);
       m.insert(QString(30000, u'g'));
       m.undo();
     },
     [](LineEditModel& m) { m.redo(); }},
    {"RedoBackspaces",
     [](LineEditModel& m) {
       BackspacedWord(m);
       m.undo();
     },
     [](LineEditModel& m) { m.redo(); }},
    {"RedoAPasteOverEverything",
     [](LineEditModel& m) {
       WithLongPaste(m);
       m.undo();
     },
     [](LineEditModel& m) { m.redo(); }},
};

class OutOfMemoryTest : public testing::TestWithParam<OperationRow> {};

TEST_P(OutOfMemoryTest, AFailedAllocationChangesNothing) {
  const OperationRow& row = GetParam();
  long failures = 0;
  for (padding = 0; padding < 8; ++padding) {
    // What the operation gives with all the memory it wants.
    LineEditModel reference;
    row.setUp(reference);
    row.operation(reference);
    const Snapshot expected = Take(reference);

    for (const bool listening : {true, false}) {
      for (long allowed = 0;; ++allowed) {
        ASSERT_LT(allowed, 500) << "never went through";
        LineEditModel model;
        row.setUp(model);
        const Snapshot before = Take(model);
        bool reported = false;
        if (listening) {
          model.onTextChanged = [&reported](const TextChange&) { reported = true; };
          model.onCursorChanged = [&reported](qsizetype, qsizetype) { reported = true; };
        }
        bool failed = false;
        {
          const test::AllocationLimit limit(allowed);
          try {
            row.operation(model);
          } catch (const std::bad_alloc&) {
            failed = true;
          }
        }
        const std::string where =
            "padding " + std::to_string(padding) + ", " + std::to_string(allowed) + " allocations allowed";
        if (!failed) {
          EXPECT_EQ(Take(model), expected) << where;
          break;
        }
        ++failures;
        ASSERT_EQ(Take(model), before) << where;
        ASSERT_FALSE(reported) << where;
        // And it still works: the same operation, now with memory, as ever.
        row.operation(model);
        ASSERT_EQ(Take(model), expected) << "after a failure, " << where;
      }
    }
  }
  padding = 0;
  if (row.allocates) {
    EXPECT_GT(failures, 0) << "the operation never allocated";
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, OutOfMemoryTest, testing::ValuesIn(kOperations),
                         [](const testing::TestParamInfo<OperationRow>& info) { return std::string(info.param.name); });

// --- the history's bound ------------------------------------------------------

qsizetype Bound(const LineEditModel& model, qsizetype margin) { return 2 * model.size() + margin; }

// Ten pastes over everything, each a step that keeps the 500 units it
// replaced: those that fit stay, the newest, each undone to the text that it
// replaced; none of the oldest comes back in part.
TEST(HistoryBoundTest, TheOldestStepsGoFirstEachWhole) {
  constexpr qsizetype kMargin = 5000;
  LineEditModel model({.historyMargin = kMargin});
  model.setText(QString(500, u'0'));
  std::vector<QString> texts{model.text().toString()};
  for (char16_t letter = u'a'; letter < u'a' + 10; ++letter) {
    model.selectAll();
    model.paste(QString(500, letter));
    texts.push_back(model.text().toString());
    ASSERT_LE(model.historyBytes(), Bound(model, kMargin));
  }
  const qsizetype held = model.historyBytes();
  qsizetype undos = 0;
  while (model.isUndoAvailable()) {
    model.undo();
    ++undos;
    ASSERT_TRUE(model.text().equals(texts[texts.size() - 1 - static_cast<std::size_t>(undos)])) << undos;
    EXPECT_EQ(model.selectionStart(), 0);  // the replaced text, selected again
    EXPECT_EQ(model.selectionEnd(), 500);
  }
  EXPECT_GT(undos, 1);
  EXPECT_LT(undos, 10);
  // No more than fit: one more step of the same size would not.
  EXPECT_GT(held + held / undos, Bound(model, kMargin));
  // The redo steps all came through the undos.
  for (qsizetype i = undos; i > 0; --i) {
    model.redo();
    ASSERT_TRUE(model.text().equals(texts[texts.size() - static_cast<std::size_t>(i)])) << i;
  }
  EXPECT_FALSE(model.isRedoAvailable());
}

TEST(HistoryBoundTest, AStepLargerThanTheBoundCannotBeUndone) {
  LineEditModel model({.historyMargin = 1000});
  model.setText(QString(10000, u'x'));
  model.insert(u"y");
  model.selectAll();
  model.del();
  EXPECT_TRUE(model.text().equals(u""));
  EXPECT_FALSE(model.isUndoAvailable());
  EXPECT_FALSE(model.isRedoAvailable());
  EXPECT_EQ(model.historyBytes(), 0);
  // The history takes new steps as ever.
  model.insert(u"new");
  model.undo();
  EXPECT_TRUE(model.text().equals(u""));
}

// An undo moves the units it takes out of the text into the history: when
// they no longer fit, the redo step farthest from the text goes.
TEST(HistoryBoundTest, TheFarthestRedoStepsGoWhenUndoOutgrowsTheBound) {
  constexpr qsizetype kMargin = 3000;
  LineEditModel model({.historyMargin = kMargin});
  model.setText(u"s");
  model.selectAll();
  model.paste(QString(1000, u'a'));
  model.selectAll();
  model.paste(QString(1000, u'b'));
  model.undo();
  ASSERT_TRUE(model.text().equals(QString(1000, u'a')));
  model.undo();
  ASSERT_TRUE(model.text().equals(u"s"));
  EXPECT_LE(model.historyBytes(), Bound(model, kMargin));
  ASSERT_TRUE(model.isRedoAvailable());
  model.redo();
  EXPECT_TRUE(model.text().equals(QString(1000, u'a')));
  EXPECT_FALSE(model.isRedoAvailable());  // the paste of the b's is gone
  model.undo();
  EXPECT_TRUE(model.text().equals(u"s"));
}

// The same edits with the production margin and with none: only the first
// keeps them.
TEST(HistoryBoundTest, NoMarginKeepsNoStep) {
  auto edit = [](LineEditModel& model) {
    model.insert(u"abc");
    model.moveCursor(0, false);
    model.insert(u"d");
  };
  LineEditModel usual;
  edit(usual);
  ASSERT_TRUE(usual.isUndoAvailable());
  LineEditModel model({.historyMargin = 0});
  edit(model);
  EXPECT_FALSE(model.isUndoAvailable());
  EXPECT_EQ(model.historyBytes(), 0);
  EXPECT_TRUE(model.text().equals(u"dabc"));
}

// Typing and deleting in turn with the caret left where they leave it:
// undo takes each back on its own, and the bound drops them one at a time.
TEST(HistoryBoundTest, StepsWithNoCaretMoveBetweenGoOneAtATime) {
  auto edit = [](LineEditModel& model) {
    model.insert(u"aaaa");
    model.backspace();
    model.insert(u"b");
    model.backspace();
    model.insert(u"c");
    model.backspace();
  };
  LineEditModel usual;
  edit(usual);
  ASSERT_TRUE(usual.text().equals(u"aaa"));
  // Six commands of 64 bytes and the three units removed.
  ASSERT_EQ(usual.historyBytes(), 6 * 64 + 3 * 2);
  // A bound of 270 bytes: room for the four newest steps (260 bytes), not
  // for five (326).
  LineEditModel model({.historyMargin = 270 - 2 * 3});
  edit(model);
  ASSERT_TRUE(model.text().equals(u"aaa"));
  const QString undone[] = {u"aaac"_qs, u"aaa"_qs, u"aaab"_qs, u"aaa"_qs};
  for (const QString& text : undone) {
    ASSERT_TRUE(model.isUndoAvailable()) << text.toStdString();
    model.undo();
    EXPECT_TRUE(model.text().equals(text)) << text.toStdString();
  }
  EXPECT_FALSE(model.isUndoAvailable());
}

// Typing, deleting, moving and selecting in turn, then undoing and redoing
// it all: the bound holds after every one.
TEST(HistoryBoundTest, EveryEditKeepsTheHistoryWithinTheBound) {
  constexpr qsizetype kMargin = 2000;
  LineEditModel model({.historyMargin = kMargin});
  for (int round = 0; round < 60; ++round) {
    model.insert(QString(round % 7 + 1, char16_t(u'a' + round % 26)));
    if (round % 3 == 0) model.backspace();
    if (round % 5 == 0) model.moveCursor(round % 11, false);
    if (round % 4 == 0) {
      model.setSelection(0, std::min<qsizetype>(3, model.size()));
      model.del();
    }
    ASSERT_LE(model.historyBytes(), Bound(model, kMargin)) << round;
  }
  while (model.isUndoAvailable()) {
    model.undo();
    ASSERT_LE(model.historyBytes(), Bound(model, kMargin));
  }
  while (model.isRedoAvailable()) {
    model.redo();
    ASSERT_LE(model.historyBytes(), Bound(model, kMargin));
  }
}

}  // namespace
}  // namespace posfilter
