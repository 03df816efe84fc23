// A single-line edit, unlimited in length, that passes every typed
// character through its OnKeyPress handler before taking it. Keys that type
// no character (arrows, Home, End, Delete, Tab) and text that arrives in
// other ways (pasting, dropping, a screen reader's editing) do not pass the
// handler.
//
// It is our own widget rather than a QLineEdit because QLineEdit lays out
// and draws its whole line on every keystroke and repaint. Here the text
// lives in LineEditModel, and VisibleLine lays out only what can be seen,
// so a keystroke, a repaint and a caret blink cost the same at any length.
// Which command a key stands for is the key map's (line_edit_key_map.h),
// and what an input method's events do and are told is the input-method
// bridge's (line_edit_input_method.h); the widget filters, paints, follows
// the mouse and holds the menu.
#pragma once

#include <QBasicTimer>
#include <QClipboard>
#include <QKeySequence>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>

#include "events.h"
#include "line_edit_key_map.h"
#include "line_edit_model.h"
#include "visible_line.h"

class QMenu;
class QMimeData;
class QStyleOptionFrame;

namespace posfilter {

class TEdit : public QWidget {
  Q_OBJECT
  // What Designer and the stored layout may set and read: the edit has no
  // read-only mode, no length limit, echo mode or validator.
  Q_PROPERTY(QString text READ text WRITE setText USER true)
  Q_PROPERTY(qsizetype cursorPosition READ cursorPosition WRITE setCursorPosition)
  Q_PROPERTY(bool hasSelectedText READ hasSelectedText)
  Q_PROPERTY(QString selectedText READ selectedText)
  Q_PROPERTY(bool undoAvailable READ isUndoAvailable)
  Q_PROPERTY(bool redoAvailable READ isRedoAvailable)

 public:
  explicit TEdit(QWidget* parent = nullptr);
  ~TEdit() override;
  TEdit(const TEdit&) = delete;
  TEdit& operator=(const TEdit&) = delete;

  TKeyPressEvent OnKeyPress;

  // --- the text, as QLineEdit offers it ---------------------------------
  [[nodiscard]] QString text() const;
  // setText puts the caret at the end, selects nothing and clears the undo
  // history, as QLineEdit's does.
  void setText(const QString& text);
  // The text as UTF-8, converted straight from the edit's buffer.
  [[nodiscard]] std::string utf8Text() const;
  // setText from UTF-8 bytes, decoded straight into the edit's buffer.
  void setUtf8Text(std::string_view text);
  void clear();
  [[nodiscard]] qsizetype length() const { return model_.size(); }

  [[nodiscard]] qsizetype cursorPosition() const { return model_.cursor(); }
  void setCursorPosition(qsizetype position);
  [[nodiscard]] bool hasSelectedText() const { return model_.hasSelection(); }
  [[nodiscard]] QString selectedText() const { return model_.selectedText(); }
  // -1 when nothing is selected, as QLineEdit.
  [[nodiscard]] qsizetype selectionStart() const;
  [[nodiscard]] qsizetype selectionEnd() const;
  void setSelection(qsizetype start, qsizetype length);
  void selectAll();
  void deselect();
  void home(bool mark);
  void end(bool mark);
  void cursorForward(bool mark);
  void cursorBackward(bool mark);
  void cursorWordForward(bool mark);
  void cursorWordBackward(bool mark);
  void backspace();
  void del();
  void insert(const QString& text);
  [[nodiscard]] bool isUndoAvailable() const { return model_.isUndoAvailable(); }
  [[nodiscard]] bool isRedoAvailable() const { return model_.isRedoAvailable(); }
  void undo();
  void redo();
  void cut();
  void copy() const;
  void paste();

  // The standard menu of a line edit: Undo, Redo, Cut, Copy, Paste,
  // Delete, Select All. The caller owns it.
  QMenu* createStandardContextMenu();
  // The caret's rectangle, in the widget's coordinates.
  [[nodiscard]] QRect cursorRect();
  [[nodiscard]] qsizetype cursorPositionAt(const QPoint& position);

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;
  [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, const QVariant& argument) const;

  // For the accessibility interface: the model, read-only, and where the
  // characters are on screen.
  [[nodiscard]] const LineEditModel& model() const { return model_; }
  // The rectangle of the character at `position` in widget coordinates;
  // empty when it lies outside what is laid out around the visible part.
  [[nodiscard]] QRect characterRect(qsizetype position);
  // Replaces `length` units at `position`, as one undo step, bypassing
  // OnKeyPress: editing by a screen reader, like pasting.
  void replace(qsizetype position, qsizetype length, const QString& text);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void initStyleOption(QStyleOptionFrame* option) const;
  // The style's rectangle for the text, inside the frame.
  [[nodiscard]] QRect lineEditContentsRect() const;
  // Gives the line the field's width and the text's direction.
  void updateLine();
  // The rectangle of the one line of text, in widget coordinates.
  [[nodiscard]] QRect textLineRect();
  [[nodiscard]] qsizetype positionAtX(int x);
  // Whether x lies over the selected text: a press there may drag it out.
  [[nodiscard]] bool inSelection(int x);

  // The characters of `typed` that OnKeyPress keeps, as it leaves them.
  QString filter(const QString& typed);
  // Kept characters as typing applies them: character 8 is Backspace.
  void typeCharacters(const QString& kept);
  // The editing keys of a line edit, and typed text that needs no filter.
  void processKey(QKeyEvent* event);
  void applyCommand(EditCommand command);
  // The shortcut the menu shows for `command`, one of `key`'s bindings that
  // works in this field; none when none does.
  [[nodiscard]] QKeySequence workingShortcut(QKeySequence::StandardKey key, EditCommand command);
  void processShortcutOverride(QKeyEvent* event) const;
  void pasteFrom(QClipboard::Mode mode);
  // Offers the selection as the X11 primary selection, without copying it
  // until another program asks for it.
  void offerPrimarySelection();
  void startDrag();

  void onTextChanged(const TextChange& change);
  void onCursorChanged(qsizetype oldCursor, qsizetype oldAnchor);
  void setCursorVisible(bool visible);
  void restartBlinking();
  void stopBlinking();
  void clearPreedit();

  LineEditModel model_;
  VisibleLine line_{model_.text()};
  bool cursorVisible_ = false;
  QBasicTimer blinkTimer_;
  QBasicTimer dragTimer_;
  QBasicTimer tripleClickTimer_;
  QPoint mousePressPosition_;
  QPoint tripleClickPosition_;
  // The input method's uncommitted text, as VisibleLine shows it.
  QString preedit_;
  // The primary selection we offered last, while the clipboard holds it.
  QPointer<QMimeData> offeredSelection_;
};

}  // namespace posfilter
