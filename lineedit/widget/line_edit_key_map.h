// The keys of a single-line edit as data: a table from a key press (its
// key, its modifiers and the direction the text is laid out in) to the
// edit command it stands for, in the order QLineEdit tries its bindings.
// The platform's standard bindings (QKeySequence::StandardKey) come first,
// so that the keys follow the desktop's keyboard scheme as QLineEdit's do;
// then the keys that no standard binding names, then typing.
//
// The edit acts on the command; the table never touches an edit, so a test
// can read it row by row.
#pragma once

#include <QKeySequence>
#include <QString>
#include <Qt>

class QKeyEvent;

namespace posfilter {

enum class EditCommand {
  None,  // not the edit's: the key goes on to the window
  Type,  // inserts the key's text
  Undo,
  Redo,
  SelectAll,
  Copy,
  Paste,
  PasteSelection,  // the X11 primary selection
  Cut,
  CutToEnd,
  CutLine,
  MoveToStart,
  MoveToEnd,
  SelectToStart,
  SelectToEnd,
  // Forward and backward are in the text's order, whichever way it reads.
  MoveForward,
  MoveBackward,
  SelectForward,
  SelectBackward,
  CollapseToSelectionEnd,
  CollapseToSelectionStart,
  MoveWordForward,
  MoveWordBackward,
  SelectWordForward,
  SelectWordBackward,
  Delete,
  Backspace,
  DeleteWordForward,
  DeleteWordBackward,
};

// What the command of a key depends on besides the key itself.
struct KeyContext {
  // The direction the text is laid out in: Left and Right swap in text
  // that reads right to left.
  Qt::LayoutDirection direction = Qt::LeftToRight;
  bool hasSelection = false;
};

[[nodiscard]] EditCommand commandFor(const QKeyEvent& event, const KeyContext& context);

// Whether Left and Right collapse a selection to its edge rather than move
// on from the caret: they do in every keyboard scheme but Windows', as in
// QLineEdit.
[[nodiscard]] bool arrowsCollapseSelection();

// Whether the edit takes `event` before the window's shortcuts may: every
// key it acts on, and keys without Ctrl or Alt that type.
[[nodiscard]] bool takesBeforeShortcuts(const QKeyEvent& event);

// Text that a key types into a line edit, as QLineEdit takes it: printable
// characters and format characters, but nothing typed with Ctrl held.
[[nodiscard]] bool isAcceptableInput(const QKeyEvent& event);

// Whether the key types a character that a field's key-press handler sees:
// on X11 Delete and Tab carry text too (0x7F, 0x09), yet Delete is an
// editing key and Tab moves the focus, so neither types.
[[nodiscard]] bool typesCharacter(const QKeyEvent& event);

// The text that an X11 keyboard sends with a key combination that the edit
// binds: a control character for Ctrl and a letter, 8 for Backspace, none
// for keys such as Insert or the arrows.
[[nodiscard]] QString textSentWith(QKeyCombination combination);

}  // namespace posfilter
