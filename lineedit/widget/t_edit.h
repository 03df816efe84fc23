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
//
// Its signals are QLineEdit's, with QLineEdit's names, arguments and
// emission rules: see "signals" below.
#pragma once

#include <QBasicTimer>
#include <QClipboard>
#include <QKeySequence>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

#include "events.h"
#include "line_edit_key_map.h"
#include "line_edit_model.h"
#include "visible_line.h"

class QMenu;
class QPainter;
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
  Q_PROPERTY(bool modified READ isModified WRITE setModified DESIGNABLE false)
  Q_PROPERTY(QString displayText READ displayText)
  Q_PROPERTY(bool dragEnabled READ dragEnabled WRITE setDragEnabled)
  Q_PROPERTY(QString placeholderText READ placeholderText WRITE setPlaceholderText)
  Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)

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
  // setUtf8Text that keeps the bytes' own memory as the edit's text when
  // they are ASCII, so that a long text is not copied.
  void takeUtf8Text(OwnedUtf8 text);
  // setText with the text that the edit holds, for a caller that knows it
  // is the same: all that setText does, the text left where it lies.
  void setSameText();
  // An ASCII text's bytes where the edit holds them, which are its UTF-8;
  // none for other text. Valid until the text changes.
  [[nodiscard]] std::optional<std::string_view> asciiText() { return model_.asciiText(); }
  // Removes the whole text as one undo step, as QLineEdit's clear does: an
  // undo brings it back. textChanged fires, textEdited does not.
  void clear();
  [[nodiscard]] qsizetype length() const { return model_.size(); }
  // There is no echo mode: what is shown is the text.
  [[nodiscard]] QString displayText() const { return text(); }
  // As QLineEdit's: whether the text has changed since setText, that is
  // whether there is anything to undo, so that undoing back to it clears
  // the flag. After setModified, any change sets it: unlike QLineEdit, an
  // undo back to where setModified(false) was called leaves it set, since
  // the model does not tell places in its history apart.
  [[nodiscard]] bool isModified() const {
    return modifiedSince_ == ModifiedSince::HistoryStart ? model_.isUndoAvailable() : modified_;
  }
  void setModified(bool modified) {
    modifiedSince_ = ModifiedSince::SetModified;
    modified_ = modified;
  }
  // Off by default, as in QLineEdit: a press in the selection then selects
  // anew instead of starting to drag it out.
  [[nodiscard]] bool dragEnabled() const { return dragEnabled_; }
  void setDragEnabled(bool enabled) { dragEnabled_ = enabled; }
  // Shown in the placeholder colour while the text is empty, as QLineEdit
  // shows it: elided on the right, aligned by its own direction.
  [[nodiscard]] QString placeholderText() const { return placeholderText_; }
  void setPlaceholderText(const QString& text);
  // The text's alignment: left (leading), right (trailing) or centred, and
  // always centred vertically. Vertical flags are kept but not acted on.
  [[nodiscard]] Qt::Alignment alignment() const { return alignment_; }
  void setAlignment(Qt::Alignment alignment);
  // Room left around the text inside the frame, as QLineEdit's.
  [[nodiscard]] QMargins textMargins() const { return textMargins_; }
  void setTextMargins(const QMargins& margins);
  void setTextMargins(int left, int top, int right, int bottom) { setTextMargins(QMargins(left, top, right, bottom)); }

  [[nodiscard]] qsizetype cursorPosition() const { return model_.cursor(); }
  void setCursorPosition(qsizetype position);
  [[nodiscard]] bool hasSelectedText() const { return model_.hasSelection(); }
  [[nodiscard]] QString selectedText() const { return model_.selectedText(); }
  // -1 when nothing is selected, as QLineEdit.
  [[nodiscard]] qsizetype selectionStart() const;
  [[nodiscard]] qsizetype selectionEnd() const;
  // 0 when nothing is selected, as QLineEdit.
  [[nodiscard]] qsizetype selectionLength() const { return model_.selectionEnd() - model_.selectionStart(); }
  void setSelection(qsizetype start, qsizetype length);
  void selectAll();
  void deselect();
  void home(bool mark);
  void end(bool mark);
  // `steps` grapheme clusters from the caret (backward for a negative
  // count), as QLineEdit's: a selection does not collapse first, unlike
  // the arrow keys.
  void cursorForward(bool mark, int steps = 1);
  void cursorBackward(bool mark, int steps = 1);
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

 signals:
  // QLineEdit's signals, fired as QLineEdit fires them: once per operation
  // (a typed key, a paste, an undo, setText), after the field is
  // consistent again, in QLineEdit's order. Positions are ints, as
  // QLineEdit's: in a text longer than INT_MAX units a position past
  // INT_MAX is reported as INT_MAX (interfaceOffset, text_units.h).
  //
  // textChanged and textEdited carry the whole text. It is built only when
  // something is connected to the signal (isSignalConnected), so that a
  // field that nobody listens to makes no copy of a long text per key.
  // Every change of the text, setText's and clear's included.
  void textChanged(const QString& text);
  // Changes but setText's and clear's: typing, pasting, cutting, deleting,
  // undo and redo, input methods, drops, insert(), a screen reader's edits.
  void textEdited(const QString& text);
  // The caret moved; the first report of a new field has oldPos -1, as
  // QLineEdit's has.
  void cursorPositionChanged(int oldPos, int newPos);
  // The selection changed, or a move that extends it was made (QLineEdit
  // fires it on every such move, even one that changes nothing).
  void selectionChanged();
  // Return or Enter reached the field (OnKeyPress did not take it).
  void returnPressed();
  // After returnPressed; and when the field loses focus after a change that
  // fired textEdited since the last editingFinished.
  void editingFinished();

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
  void drawPlaceholder(QPainter* painter, const QPalette& palette);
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
  void pressKey(QKeyEvent* event);
  void applyInputMethodEvent(QInputMethodEvent* event);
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

  // What an operation does to the flags and signals, besides its changes.
  enum class Origin {
    Edit,     // textEdited fires, the field is modified
    Undo,     // as Edit, the caret told first
    Clear,    // modified, no textEdited
    SetText,  // neither; modified cleared
  };
  // Runs `operation`, one of QLineEdit's operations, and then fires the
  // signals that its changes call for, once. Nested, only the outermost
  // fires them.
  template <typename Operation>
  void change(Operation&& operation, Origin origin = Origin::Edit);
  // A caret move that extends the selection: selectionChanged fires even if
  // nothing new is selected, as in QLineEdit.
  template <typename Operation>
  void markedMove(Operation&& operation);
  // markedMove when `mark`, else change.
  template <typename Operation>
  void caretMove(bool mark, Operation&& operation);
  void finishChange(Origin origin);
  void emitTextSignal(void (TEdit::*signal)(const QString&));
  void emitCursorChanged();
  void handleWindowActivate();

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

  // The state of the signals, as QLineEdit keeps it.
  int changeDepth_ = 0;
  std::optional<Origin> innerOrigin_;  // of a nested operation that tells otherwise
  bool textDirty_ = false;
  bool selectionDirty_ = false;
  enum class ModifiedSince { HistoryStart, SetModified };
  ModifiedSince modifiedSince_ = ModifiedSince::HistoryStart;
  bool modified_ = false;
  bool edited_ = false;  // textEdited fired since the last editingFinished
  qsizetype lastCursor_ = -1;
  qsizetype lastSelectionStart_ = 0;
  qsizetype lastSelectionEnd_ = 0;

  bool dragEnabled_ = false;
  QString placeholderText_;
  Qt::Alignment alignment_ = Qt::AlignLeading | Qt::AlignVCenter;
  QMargins textMargins_;
};

}  // namespace posfilter
