// The line edit's key map read row by row: which command each key stands
// for in left-to-right and right-to-left text, with and without a
// selection, under the platform's keyboard scheme (rows whose answer the
// scheme decides say so). The widget's handling of the same keys is held
// against QLineEdit in line_edit_qlineedit_test.cpp.
#include "line_edit_key_map.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QKeySequence>
#include <optional>
#include <vector>

namespace posfilter {
namespace {

// Each of these is a single enumerator. Joining two, as in kCtrl | kShift, gives the flags type
// Qt::KeyboardModifiers, which both the rows' modifiers and QKeyCombination take.
constexpr auto kNone = Qt::NoModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kLtr = Qt::LeftToRight;
constexpr auto kRtl = Qt::RightToLeft;

// One key press, the state of the field it meets and the command it must give. Key and text are
// both needed: Key_Backspace and Ctrl+Key_H carry the same "\b", yet the first expects Backspace
// and the second None. Rows are filled in by position, so the order of the fields matters, and a
// new field belongs at the end with a default.
struct Row {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  // Read as UTF-16 up to its terminating zero, so a row cannot hold U+0000 in its text. A
  // character outside the BMP takes two units here, as in "a pair types".
  const char16_t* text;
  // Mirrors the arrow keys and nothing else in the table: Home, End and Ctrl+Delete keep their
  // logical meaning in the right-to-left rows.
  Qt::LayoutDirection direction;
  // Changes the expected command just for Left and Right without modifiers, and then only outside
  // Windows' scheme.
  bool hasSelection;
  EditCommand expected;  // in Windows' keyboard scheme, which Qt's offscreen platform has
  // In the schemes of X11, KDE and GNOME, where it differs.
  std::optional<EditCommand> elsewhere = std::nullopt;
};

// Alt+Backspace undoes in Windows' keyboard scheme alone.
bool WindowsScheme() {
  // Asks Qt for the bindings in force instead of testing the operating system at compile time, so
  // the same binary expects the right column under whichever platform plugin it runs with.
  return QKeySequence::keyBindings(QKeySequence::Undo)
      .contains(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key_Backspace)));
}

// A function and not a constant at namespace scope, because one row depends on key bindings that
// Qt takes from the running platform, and such a constant would be initialized before main.
std::vector<Row> Rows() {
  // Looked up apart from WindowsScheme(), since this one row has neither of the usual two answers.
  // Where Qt lists Ctrl+Shift+Insert among its Paste keys, the map must still answer
  // PasteSelection, not Paste; elsewhere the key means None.
  const bool x11Paste = QKeySequence::keyBindings(QKeySequence::Paste)
                            .contains(QKeySequence(QKeyCombination(kCtrl | kShift, Qt::Key_Insert)));
  // A row that leaves out the last field expects the same command in every scheme. One that needs
  // two answers gives the Windows one first.
  return {
      {"Left", Qt::Key_Left, kNone, u"", kLtr, false, EditCommand::MoveBackward},
      {"Right", Qt::Key_Right, kNone, u"", kLtr, false, EditCommand::MoveForward},
      {"Left, right to left", Qt::Key_Left, kNone, u"", kRtl, false, EditCommand::MoveForward},
      {"Right, right to left", Qt::Key_Right, kNone, u"", kRtl, false, EditCommand::MoveBackward},
      {"Shift+Left", Qt::Key_Left, kShift, u"", kLtr, false, EditCommand::SelectBackward},
      {"Shift+Left, right to left", Qt::Key_Left, kShift, u"", kRtl, false, EditCommand::SelectForward},
      {"Shift+Right, right to left", Qt::Key_Right, kShift, u"", kRtl, true, EditCommand::SelectBackward},
      {"Ctrl+Left", Qt::Key_Left, kCtrl, u"", kLtr, false, EditCommand::MoveWordBackward},
      {"Ctrl+Right", Qt::Key_Right, kCtrl, u"", kLtr, false, EditCommand::MoveWordForward},
      {"Ctrl+Left, right to left", Qt::Key_Left, kCtrl, u"", kRtl, false, EditCommand::MoveWordForward},
      {"Ctrl+Right, right to left", Qt::Key_Right, kCtrl, u"", kRtl, false, EditCommand::MoveWordBackward},
      {"Ctrl+Shift+Right, right to left", Qt::Key_Right, kCtrl | kShift, u"", kRtl, false,
       EditCommand::SelectWordBackward},
      {"Ctrl+Shift+Left", Qt::Key_Left, kCtrl | kShift, u"", kLtr, true, EditCommand::SelectWordBackward},
      // Over a selection Left and Right move on from the caret in Windows'
      // scheme, and collapse the selection to its edge in the others, to
      // the logical start on Left however the text reads, as QLineEdit.
      {"Left over a selection", Qt::Key_Left, kNone, u"", kLtr, true, EditCommand::MoveBackward,
       EditCommand::CollapseToSelectionStart},
      {"Right over a selection", Qt::Key_Right, kNone, u"", kLtr, true, EditCommand::MoveForward,
       EditCommand::CollapseToSelectionEnd},
      {"Left over a selection, right to left", Qt::Key_Left, kNone, u"", kRtl, true, EditCommand::MoveForward,
       EditCommand::CollapseToSelectionStart},
      {"Right over a selection, right to left", Qt::Key_Right, kNone, u"", kRtl, true, EditCommand::MoveBackward,
       EditCommand::CollapseToSelectionEnd},
      {"Shift+Left over a selection", Qt::Key_Left, kShift, u"", kLtr, true, EditCommand::SelectBackward},
      {"Home, right to left", Qt::Key_Home, kNone, u"", kRtl, false, EditCommand::MoveToStart},
      {"End", Qt::Key_End, kNone, u"", kLtr, true, EditCommand::MoveToEnd},
      {"Shift+Home", Qt::Key_Home, kShift, u"", kLtr, false, EditCommand::SelectToStart},
      {"Shift+End, right to left", Qt::Key_End, kShift, u"", kRtl, false, EditCommand::SelectToEnd},
      {"Backspace", Qt::Key_Backspace, kNone, u"\b", kLtr, false, EditCommand::Backspace},
      {"Shift+Backspace", Qt::Key_Backspace, kShift, u"\b", kLtr, false, EditCommand::Backspace},
      {"Ctrl+Backspace", Qt::Key_Backspace, kCtrl, u"\b", kLtr, true, EditCommand::DeleteWordBackward},
      // No standard binding names it: QLineEdit deletes back a word for
      // Backspace with Ctrl among its modifiers.
      {"Ctrl+Shift+Backspace", Qt::Key_Backspace, kCtrl | kShift, u"\b", kLtr, false, EditCommand::DeleteWordBackward},
      {"Ctrl+Shift+Backspace over a selection", Qt::Key_Backspace, kCtrl | kShift, u"\b", kLtr, true,
       EditCommand::DeleteWordBackward},
      {"Alt+Backspace", Qt::Key_Backspace, Qt::AltModifier, u"\b", kLtr, false, EditCommand::Undo,
       EditCommand::Backspace},
      {"Delete", Qt::Key_Delete, kNone, u"\x7f", kLtr, false, EditCommand::Delete},
      {"Ctrl+Delete", Qt::Key_Delete, kCtrl, u"\x7f", kRtl, false, EditCommand::DeleteWordForward},
      {"Shift+Delete", Qt::Key_Delete, kShift, u"\x7f", kLtr, true, EditCommand::Cut},
      {"Shift+Insert", Qt::Key_Insert, kShift, u"", kLtr, false, EditCommand::Paste},
      {"Ctrl+Insert", Qt::Key_Insert, kCtrl, u"", kLtr, true, EditCommand::Copy},
      {"Ctrl+Shift+Insert: the primary selection on X11", Qt::Key_Insert, kCtrl | kShift, u"", kLtr, false,
       x11Paste ? EditCommand::PasteSelection : EditCommand::None},
      {"Ctrl+Z", Qt::Key_Z, kCtrl, u"\x1a", kLtr, false, EditCommand::Undo},
      {"Ctrl+Shift+Z", Qt::Key_Z, kCtrl | kShift, u"\x1a", kLtr, false, EditCommand::Redo},
      {"Ctrl+A", Qt::Key_A, kCtrl, u"\x01", kLtr, false, EditCommand::SelectAll},
      {"Ctrl+C", Qt::Key_C, kCtrl, u"\x03", kLtr, true, EditCommand::Copy},
      {"Ctrl+X", Qt::Key_X, kCtrl, u"\x18", kLtr, true, EditCommand::Cut},
      {"Ctrl+V", Qt::Key_V, kCtrl, u"\x16", kLtr, false, EditCommand::Paste},
      {"Return goes to the window", Qt::Key_Return, kNone, u"\r", kLtr, false, EditCommand::None},
      {"Enter goes to the window", Qt::Key_Enter, Qt::KeypadModifier, u"\r", kLtr, false, EditCommand::None},
      {"Escape", Qt::Key_Escape, kNone, u"\x1b", kLtr, false, EditCommand::None},
      {"Tab", Qt::Key_Tab, kNone, u"\t", kLtr, false, EditCommand::None},
      {"a digit types", Qt::Key_5, kNone, u"5", kLtr, false, EditCommand::Type},
      {"a Hebrew letter types", Qt::Key_unknown, kNone, u"\u05d0", kRtl, false, EditCommand::Type},
      {"a pair types", Qt::Key_unknown, kNone, u"\U0001F600", kLtr, false, EditCommand::Type},
      {"Ctrl with a letter types nothing", Qt::Key_H, kCtrl, u"\b", kLtr, false, EditCommand::None},
      // Ctrl+1 carries "1" on X11, a printable character, and types nothing
      // all the same.
      {"Ctrl with a digit types nothing", Qt::Key_1, kCtrl, u"1", kLtr, false, EditCommand::None},
      {"Ctrl+Shift with a digit types nothing", Qt::Key_1, kCtrl | kShift, u"1", kLtr, false, EditCommand::None},
      {"a format character types even with Ctrl", Qt::Key_unknown, kCtrl | kShift, u"\u200f", kLtr, false,
       EditCommand::Type},
  };
}

// The events are built by hand and passed straight to commandFor, with no widget or focus
// involved. A mismatch does not end the loop, so one run names every row that fails.
TEST(LineEditKeyMapTest, EachKeyStandsForItsCommand) {
  for (const Row& row : Rows()) {
    const QKeyEvent event(QEvent::KeyPress, row.key, row.modifiers, QString::fromUtf16(row.text));
    // Outside Windows' scheme "Left over a selection" expects CollapseToSelectionStart from its
    // last field, while plain "Left" has none there and falls back to MoveBackward.
    const EditCommand expected = WindowsScheme() ? row.expected : row.elsewhere.value_or(row.expected);
    // Compared as int, so a mismatch shows the commands' numbers; the row's name tells which key
    // it was.
    EXPECT_EQ(int(commandFor(event, {row.direction, row.hasSelection})), int(expected)) << row.name;
  }
}

// Every keyboard scheme but Windows' collapses a selection on Left and
// Right.
TEST(LineEditKeyMapTest, ArrowsCollapseASelectionOutsideWindowsScheme) {
  // Ties the map's own answer to a separate sign of the scheme, the Undo binding. The rows over a
  // selection choose their column by that same sign, so the two have to agree.
  EXPECT_EQ(arrowsCollapseSelection(), !WindowsScheme());
}

TEST(LineEditKeyMapTest, TheSchemesRedoIsRedo) {
  // Ctrl+Y on Windows and KDE, Ctrl+Shift+Z elsewhere: whichever the
  // platform binds first.
  const QKeyCombination redo = QKeySequence(QKeySequence::Redo)[0];
  // The text comes from textSentWith because the combination is known only at run time. For
  // Ctrl+Shift+Z it is "\x1a", the same as in the table's row for that key.
  const QKeyEvent event(QEvent::KeyPress, redo.key(), redo.keyboardModifiers(), textSentWith(redo));
  EXPECT_EQ(int(commandFor(event, {})), int(EditCommand::Redo));
}

// Qt sends the focus widget a ShortcutOverride before it looks for a matching shortcut; accepting
// it makes the key arrive as an ordinary press. This test holds the choice of keys to claim.
TEST(LineEditKeyMapTest, EditingKeysComeBeforeTheWindowsShortcuts) {
  // Has no direction or selection, unlike Row: takesBeforeShortcuts is given the event alone.
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char16_t* text;
    // False leaves the key to the window's shortcuts.
    bool taken;
  };
  // Ctrl+C and Ctrl+S both carry a control character, so the text cannot tell a claimed key from
  // one left alone. Modifiers count too: Left is claimed and Alt+Left is not.
  const Case cases[] = {
      {"Ctrl+C", Qt::Key_C, kCtrl, u"\x03", true},
      {"Ctrl+Z", Qt::Key_Z, kCtrl, u"\x1a", true},
      {"Ctrl+Right", Qt::Key_Right, kCtrl, u"", true},
      {"Left", Qt::Key_Left, kNone, u"", true},
      {"Shift+Home", Qt::Key_Home, kShift, u"", true},
      {"a letter", Qt::Key_A, kNone, u"a", true},
      {"Backspace", Qt::Key_Backspace, kNone, u"\b", true},
      {"Ctrl+S", Qt::Key_S, kCtrl, u"\x13", false},
      {"Alt+Left", Qt::Key_Left, Qt::AltModifier, u"", false},
      {"F5", Qt::Key_F5, kNone, u"", false},
      {"Escape", Qt::Key_Escape, kNone, u"\x1b", false},
  };
  for (const Case& c : cases) {
    const QKeyEvent event(QEvent::ShortcutOverride, c.key, c.modifiers, QString::fromUtf16(c.text));
    EXPECT_EQ(takesBeforeShortcuts(event), c.taken) << c.name;
  }
}

// Checks the helper that the redo test relies on for its event's text.
TEST(LineEditKeyMapTest, TextSentWithAKeyIsAsX11SendsIt) {
  struct Case {
    QKeyCombination combination;
    const char16_t* text;
  };
  // With Ctrl a letter gives its code's low five bits: A is 0x41 and gives 0x01, Z is 0x5A and
  // gives 0x1A. Shift makes no difference to that, so undo and redo on Z can be told apart only by
  // their modifiers.
  const Case cases[] = {
      {QKeyCombination(kCtrl, Qt::Key_A), u"\x01"},
      {QKeyCombination(kCtrl, Qt::Key_Z), u"\x1a"},
      {QKeyCombination(kCtrl | kShift, Qt::Key_Z), u"\x1a"},
      {QKeyCombination(Qt::AltModifier, Qt::Key_Backspace), u"\b"},
      {QKeyCombination(kShift, Qt::Key_Insert), u""},
      {QKeyCombination(kShift, Qt::Key_Delete), u"\x7f"},
      {QKeyCombination(kNone, Qt::Key_F14), u""},
  };
  for (const Case& c : cases) {
    // These cases have no name of their own, so a failure prints the key sequence instead.
    EXPECT_EQ(textSentWith(c.combination), QString::fromUtf16(c.text))
        << QKeySequence(c.combination).toString().toStdString();
  }
}

}  // namespace
}  // namespace posfilter
