/*
 * Turns a key press into the edit command it stands for, and answers the questions a field asks
 * around that: whether the key goes before window shortcuts, whether it types, and what text it
 * would carry. A press is tried against an ordered table of platform bindings, and the first match
 * is adjusted to the selection and the text direction; Backspace and typed text are considered
 * after the table. Nothing here keeps state or touches an edit, so the same press, context and
 * platform bindings give the same answer, which lets the context menu probe made-up presses.
 */
#include "line_edit_key_map.h"

#include <QKeyEvent>

namespace posfilter {

namespace {

// One standard key stands for whatever sequences the platform binds to it, so a row may catch
// several key presses or none.
struct Binding {
  QKeySequence::StandardKey key;
  EditCommand command;  // as in left-to-right text with nothing selected
};

// In the order QLineEdit tries them, since one key may be bound twice (Ctrl+K
// deletes to the end on X11, Ctrl+Shift+Insert pastes there).
constexpr Binding kBindings[] = {
    {QKeySequence::Undo, EditCommand::Undo},
    {QKeySequence::Redo, EditCommand::Redo},
    {QKeySequence::SelectAll, EditCommand::SelectAll},
    {QKeySequence::Copy, EditCommand::Copy},
    {QKeySequence::Paste, EditCommand::Paste},
    {QKeySequence::Cut, EditCommand::Cut},
    {QKeySequence::DeleteEndOfLine, EditCommand::CutToEnd},
    {QKeySequence::MoveToStartOfLine, EditCommand::MoveToStart},
    {QKeySequence::MoveToStartOfBlock, EditCommand::MoveToStart},
    {QKeySequence::MoveToEndOfLine, EditCommand::MoveToEnd},
    {QKeySequence::MoveToEndOfBlock, EditCommand::MoveToEnd},
    {QKeySequence::SelectStartOfLine, EditCommand::SelectToStart},
    {QKeySequence::SelectStartOfBlock, EditCommand::SelectToStart},
    {QKeySequence::SelectEndOfLine, EditCommand::SelectToEnd},
    {QKeySequence::SelectEndOfBlock, EditCommand::SelectToEnd},
    {QKeySequence::MoveToNextChar, EditCommand::MoveForward},
    {QKeySequence::SelectNextChar, EditCommand::SelectForward},
    {QKeySequence::MoveToPreviousChar, EditCommand::MoveBackward},
    {QKeySequence::SelectPreviousChar, EditCommand::SelectBackward},
    {QKeySequence::MoveToNextWord, EditCommand::MoveWordForward},
    {QKeySequence::MoveToPreviousWord, EditCommand::MoveWordBackward},
    {QKeySequence::SelectNextWord, EditCommand::SelectWordForward},
    {QKeySequence::SelectPreviousWord, EditCommand::SelectWordBackward},
    {QKeySequence::Delete, EditCommand::Delete},
    {QKeySequence::DeleteEndOfWord, EditCommand::DeleteWordForward},
    {QKeySequence::DeleteStartOfWord, EditCommand::DeleteWordBackward},
    {QKeySequence::DeleteCompleteLine, EditCommand::CutLine},
};

// Keys that the edit takes before the window's shortcuts whatever their
// modifiers.
constexpr QKeySequence::StandardKey kTakenBeforeShortcuts[] = {
    QKeySequence::Copy,
    QKeySequence::Paste,
    QKeySequence::Cut,
    QKeySequence::Redo,
    QKeySequence::Undo,
    QKeySequence::DeleteCompleteLine,
    QKeySequence::MoveToNextWord,
    QKeySequence::MoveToPreviousWord,
    QKeySequence::MoveToStartOfLine,
    QKeySequence::MoveToEndOfLine,
    QKeySequence::SelectNextWord,
    QKeySequence::SelectPreviousWord,
    QKeySequence::SelectStartOfLine,
    QKeySequence::SelectEndOfLine,
    QKeySequence::SelectAll,
};

// Swaps the caret steps and word steps that arrows make. Moves to the start or end and deletions
// fall to the default, as they follow the text's order in either direction.
EditCommand mirrored(EditCommand command) {
  switch (command) {
    case EditCommand::MoveForward:
      return EditCommand::MoveBackward;
    case EditCommand::MoveBackward:
      return EditCommand::MoveForward;
    case EditCommand::SelectForward:
      return EditCommand::SelectBackward;
    case EditCommand::SelectBackward:
      return EditCommand::SelectForward;
    case EditCommand::MoveWordForward:
      return EditCommand::MoveWordBackward;
    case EditCommand::MoveWordBackward:
      return EditCommand::MoveWordForward;
    case EditCommand::SelectWordForward:
      return EditCommand::SelectWordBackward;
    case EditCommand::SelectWordBackward:
      return EditCommand::SelectWordForward;
    default:
      return command;
  }
}

// A bound command as it applies to this text and selection.
EditCommand resolved(EditCommand command, const QKeyEvent& event, const KeyContext& context) {
  if (command == EditCommand::Paste && event.key() == Qt::Key_Insert &&
      event.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
    return EditCommand::PasteSelection;
  }
  // Right and Left over a selection collapse it to its end and its start,
  // whichever way the text reads.
  if (context.hasSelection && arrowsCollapseSelection()) {
    // Tested before mirroring: in right-to-left text with a selection, Right arrives as
    // MoveForward and must collapse to the end; mirrored first, it would collapse to the start.
    // Shifted arrows and word moves are not caught here and go on to be mirrored.
    if (command == EditCommand::MoveForward) {
      return EditCommand::CollapseToSelectionEnd;
    }
    if (command == EditCommand::MoveBackward) {
      return EditCommand::CollapseToSelectionStart;
    }
  }
  return context.direction == Qt::RightToLeft ? mirrored(command) : command;
}

}  // namespace

bool arrowsCollapseSelection() {
  // Qt offers no public way to ask for the keyboard scheme; of its schemes
  // only Windows' binds no key to DeleteEndOfLine (Ctrl+K in the others).
  return !QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine).isEmpty();
}

EditCommand commandFor(const QKeyEvent& event, const KeyContext& context) {
  if (event.key() == Qt::Key_Enter || event.key() == Qt::Key_Return) {
    return EditCommand::None;  // the window's: a default button, say
  }
  // The first matching row wins, so moving a row can change what a doubly bound key does.
  for (const Binding& binding : kBindings) {
    if (event.matches(binding.key)) {
      return resolved(binding.command, event, context);
    }
  }
  // Comes after the table, so a platform binding that uses Backspace keeps its own meaning.
  // Modifiers other than Ctrl make no difference here: Shift+Backspace deletes as plain Backspace
  // does.
  if (event.key() == Qt::Key_Backspace) {
    return (event.modifiers() & Qt::ControlModifier) != 0 ? EditCommand::DeleteWordBackward : EditCommand::Backspace;
  }
  return isAcceptableInput(event) ? EditCommand::Type : EditCommand::None;
}

bool takesBeforeShortcuts(const QKeyEvent& event) {
  for (QKeySequence::StandardKey key : kTakenBeforeShortcuts) {
    if (event.matches(key)) {
      return true;
    }
  }
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  // Compares the whole modifier set, so one of these alone passes but a combination such as
  // Ctrl+Shift does not.
  if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier && modifiers != Qt::KeypadModifier) {
    return false;
  }
  switch (event.key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
      return true;
    default:
      // Qt numbers character keys by their Unicode value and puts Escape, the function keys and
      // the like from 0x01000000 up: Key_A (0x41) passes, Key_F1 does not.
      return event.key() < Qt::Key_Escape;  // the keys that type
  }
}

// Judges by the first character; the caller inserts the whole text.
bool isAcceptableInput(const QKeyEvent& event) {
  const QString text = event.text();
  if (text.isEmpty()) {
    return false;
  }
  const QChar first = text.at(0);
  // Must precede the modifier test: a format character such as the zero-width non-joiner is taken
  // even when typed with Ctrl+Shift.
  if (first.category() == QChar::Other_Format) {
    return true;
  }
  // Exact comparisons, so Ctrl+Alt still types; Windows may report AltGr that way.
  if (event.modifiers() == Qt::ControlModifier || event.modifiers() == (Qt::ShiftModifier | Qt::ControlModifier)) {
    return false;
  }
  // A character beyond U+FFFF comes as two units, and its first alone is not printable: U+1F600 is
  // D83D DE00 and passes as a pair, while a lone D83D is refused.
  return first.isPrint() || first.category() == QChar::Other_PrivateUse ||
         (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

bool typesCharacter(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return false;
    default:
      // Control characters count, so Backspace's 8 and Ctrl+A's 1 reach the key-press handler.
      return !event.text().isEmpty() && event.text() != QLatin1String("\x7f");
  }
}

QString textSentWith(QKeyCombination combination) {
  const Qt::Key key = combination.key();
  // Tests for Ctrl among the modifiers, so Ctrl+Shift+Z gives 26 as Ctrl+Z does.
  if ((combination.keyboardModifiers() & Qt::ControlModifier) != 0 && key >= Qt::Key_A && key <= Qt::Key_Z) {
    return QString(QChar(char16_t(key - Qt::Key_A + 1)));  // Ctrl+A is 1, Ctrl+Z 26
  }
  switch (key) {
    case Qt::Key_Backspace:
      return QStringLiteral("\b");
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return QStringLiteral("\r");
    case Qt::Key_Escape:
      return QStringLiteral("\x1b");
    case Qt::Key_Tab:
      return QStringLiteral("\t");
    case Qt::Key_Delete:
      return QStringLiteral("\x7f");
    // With no text, typesCharacter() is false for the probing press, so the handler is not asked
    // about Ctrl+Insert.
    default:
      return {};
  }
}

}  // namespace posfilter
