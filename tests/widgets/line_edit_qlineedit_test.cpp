// The model against a real QLineEdit (offscreen, never shown) fed the same
// random keys, typing, undo and redo: text, caret, selection and what can be
// undone must agree after every step. This checks the undo grouping, the
// collapsing of a selection by Left and Right, and the word deletes against
// Qt itself rather than against a reading of its source.
//
// The strings hold no Indic letters and no mark after a space: there the model departs from QLineEdit on purpose (it
// never splits a pair or a cluster) and the layout test covers it.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <string>

#include "line_edit_model.h"

namespace posfilter {
namespace {

struct Key {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
};

const Key kKeys[] = {
    {"Left", Qt::Key_Left, Qt::NoModifier},
    {"Right", Qt::Key_Right, Qt::NoModifier},
    {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier},
    {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier},
    {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier},
    {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier},
    {"Ctrl+Shift+Left", Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier},
    {"Ctrl+Shift+Right", Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier},
    {"Home", Qt::Key_Home, Qt::NoModifier},
    {"End", Qt::Key_End, Qt::NoModifier},
    {"Shift+Home", Qt::Key_Home, Qt::ShiftModifier},
    {"Shift+End", Qt::Key_End, Qt::ShiftModifier},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
    {"Delete", Qt::Key_Delete, Qt::NoModifier},
    {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier},
    {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier},
};

const Key kPlainDelete = {"Delete", Qt::Key_Delete, Qt::NoModifier};

// The same key on the model, as the view is to map it: in right-to-left
// text Left and Right, with or without Ctrl, swap (QLineEdit's layout
// direction follows the text's), but a selection still collapses to its
// start on Left and its end on Right.
void Press(LineEditModel& model, const Key& key) {
  const bool shift = key.modifiers & Qt::ShiftModifier;
  const bool control = key.modifiers & Qt::ControlModifier;
  const bool swap = model.isRightToLeft();
  switch (key.key) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const bool left = key.key == Qt::Key_Left;
      if (!shift && !control && model.hasSelection()) {
        left ? model.cursorBackward(false) : model.cursorForward(false);
      } else if (left != swap) {
        control ? model.cursorWordBackward(shift) : model.cursorBackward(shift);
      } else {
        control ? model.cursorWordForward(shift) : model.cursorForward(shift);
      }
      break;
    }
    case Qt::Key_Home:
      model.home(shift);
      break;
    case Qt::Key_End:
      model.end(shift);
      break;
    case Qt::Key_Backspace:
      control ? model.deleteWordBackward() : model.backspace();
      break;
    case Qt::Key_Delete:
      control ? model.deleteWordForward() : model.del();
      break;
  }
}

void Press(QLineEdit& edit, const Key& key) {
  // The offscreen platform has the Windows keyboard scheme, where Left and
  // Right move from the caret even over a selection; on X11 desktops they
  // collapse it to its edge, as the model does, and so this does.
  if ((key.key == Qt::Key_Left || key.key == Qt::Key_Right) && key.modifiers == Qt::NoModifier &&
      edit.hasSelectedText()) {
    edit.setCursorPosition(key.key == Qt::Key_Left ? edit.selectionStart() : edit.selectionEnd());
    return;
  }
  QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers);
  QCoreApplication::sendEvent(&edit, &press);
}

// Typed pieces: digits, words, separators, spaces, CJK, a pair, a skin tone,
// a ZWJ family, a flag, letters with marks, Arabic and Hebrew.
const char16_t* const kTyped[] = {
    u"1",
    u"23",
    u" ",
    u"  ",
    u"-",
    u".",
    u"ab",
    u"x",
    u"\u4e2d",
    u"\U0001F600",
    u"\U0001F44D\U0001F3FD",
    u"\U0001F468\u200D\U0001F469",
    u"\U0001F1EB\U0001F1F7",
    u"e\u0301",
    u"\u00e9t\u00e9",
    u"\u0627\u0644\u0639",
    u"\u05e9\u05dc",
    u"\u0628\u064E",
};

qsizetype AnchorOf(const QLineEdit& edit) {
  if (!edit.hasSelectedText()) return edit.cursorPosition();
  return edit.cursorPosition() == edit.selectionStart() ? edit.selectionEnd() : edit.selectionStart();
}

TEST(QLineEditDifferenceTest, RandomSessionsAgreeStepByStep) {
  QRandomGenerator random(1984);
  for (int session = 0; session < 300; ++session) {
    QLineEdit edit;
    LineEditModel model;
    std::string log;
    const int steps = random.bounded(5, 40);
    for (int step = 0; step < steps; ++step) {
      const int choice = random.bounded(int(std::size(kKeys)) + 10);
      if (choice < int(std::size(kKeys))) {
        const Key* key = &kKeys[choice];
        // Qt 6.4 moves the caret a word before deleting even with a
        // selection, so that it may delete a character instead of the
        // selection (later Qt deletes the selection); the model does what
        // later Qt does, which plain Delete does in both.
        if (key->key != Qt::Key_Left && key->key != Qt::Key_Right && (key->modifiers & Qt::ControlModifier) &&
            model.hasSelection()) {
          key = &kPlainDelete;
        }
        Press(edit, *key);
        Press(model, *key);
        log += std::string(key->name) + ", ";
      } else if (choice < int(std::size(kKeys)) + 4) {
        const char16_t* typed = kTyped[random.bounded(int(std::size(kTyped)))];
        edit.insert(QString::fromUtf16(typed));
        model.insert(typed);
        log += "type " + QString::fromUtf16(typed).toStdString() + ", ";
      } else if (choice == int(std::size(kKeys)) + 4) {
        edit.undo();
        model.undo();
        log += "undo, ";
      } else if (choice == int(std::size(kKeys)) + 5) {
        edit.redo();
        model.redo();
        log += "redo, ";
      } else if (choice == int(std::size(kKeys)) + 6) {
        edit.selectAll();
        model.selectAll();
        log += "select all, ";
      } else if (choice == int(std::size(kKeys)) + 8) {
        const char16_t* pasted = kTyped[random.bounded(int(std::size(kTyped)))];
        QGuiApplication::clipboard()->setText(QString::fromUtf16(pasted));
        edit.paste();
        model.paste(pasted);
        log += "paste " + QString::fromUtf16(pasted).toStdString() + ", ";
      } else if (choice == int(std::size(kKeys)) + 9) {
        const char16_t* text = kTyped[random.bounded(int(std::size(kTyped)))];
        edit.setText(QString::fromUtf16(text));
        model.setText(text);
        log += "set text " + QString::fromUtf16(text).toStdString() + ", ";
      } else {
        // A click: only where QLineEdit would put the caret itself.
        const int at = random.bounded(int(model.size()) + 1);
        if (model.graphemeAt(at).start != at && at != model.size()) continue;
        edit.setCursorPosition(at);
        model.moveCursor(at, false);
        log += "click " + std::to_string(at) + ", ";
      }
      // Redoing a selection's removal whose caret was at its start leaves
      // Qt 6.4 with a selection from -1 (its command's "selection" of -1, 1):
      // a fault of Qt's that the model does not copy; the session ends.
      if (edit.hasSelectedText() && edit.selectionStart() < 0) break;
      // A redo that stops before typing that was at the end of the text
      // leaves Qt's caret one past the end, or inside the pair typed first;
      // the model keeps it on the text and off the pair.
      const int caret = edit.cursorPosition();
      if (caret > edit.text().size() ||
          (caret > 0 && caret < edit.text().size() && edit.text()[caret].isLowSurrogate())) {
        break;
      }
      SCOPED_TRACE(testing::Message() << "session " << session << ": " << log);
      ASSERT_EQ(model.text().toString().toStdString(), edit.text().toStdString());
      ASSERT_EQ(model.cursor(), edit.cursorPosition());
      ASSERT_EQ(model.anchor(), AnchorOf(edit));
      ASSERT_EQ(model.isUndoAvailable(), edit.isUndoAvailable());
      ASSERT_EQ(model.isRedoAvailable(), edit.isRedoAvailable());
    }
  }
}

}  // namespace
}  // namespace posfilter
