/*
 * Edits and paints a single line of text. Key, mouse, drag, input-method and timer events become
 * calls on model_, which holds the text, the caret, the anchor and the undo steps; line_ holds the
 * layout, the scroll offset and an input method's preedit text. The model reports back through two
 * callbacks set in the constructor, and these bring the layout, the offered primary selection and
 * the accessibility clients up to date and ask for a repaint. Text from keys and input methods
 * goes through OnKeyPress before it reaches the model. Event handlers that edit run inside
 * ShowFailures, while painting puts a failure off until the paint has ended.
 */
#include "t_edit.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <algorithm>
#include <exception>
#include <limits>
#include <optional>

#include "primary_selection.h"
#include "t_edit_accessible.h"

namespace posfilter {

namespace {

// Space between the frame's contents and the text, as QLineEdit leaves.
constexpr int kHorizontalMargin = 2;
// Counts only in the two size hints; LineRect() centres the text in the contents and does not use
// it.
constexpr int kVerticalMargin = 1;
// How much text around the caret an input method sees of a long line.
constexpr qsizetype kSurroundingText = 256;

// On X11 the Delete and Tab keys carry text too (0x7F, 0x09), yet Delete is
// an editing key and Tab moves the focus: neither types a character.
bool TypesCharacter(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return false;
    default:
      // Backspace, Return and Ctrl with a letter carry control characters, so they count as typing
      // here and OnKeyPress gets to see them. The comparison with 0x7F refuses that character
      // whichever key brings it.
      return !event.text().isEmpty() && event.text() != QLatin1String("\x7f");
  }
}

// Text that a key types into a line edit, as QLineEdit takes it: printable
// characters and format characters, but nothing typed with Ctrl held.
bool IsAcceptableInput(const QKeyEvent& event) {
  const QString text = event.text();
  if (text.isEmpty()) {
    return false;
  }
  // The first character decides for the whole text. Format characters are tested before the
  // modifiers, so a zero-width joiner is taken even with Ctrl held.
  const QChar first = text.at(0);
  if (first.category() == QChar::Other_Format) {
    return true;
  }
  // Compares the whole modifier set rather than testing a bit: Ctrl alone or with Shift types
  // nothing, while Ctrl with Alt goes on to the tests below.
  if (event.modifiers() == Qt::ControlModifier || event.modifiers() == (Qt::ShiftModifier | Qt::ControlModifier)) {
    return false;
  }
  // A character beyond U+FFFF arrives as two QChars, and the first half is not printable by
  // itself, so it is accepted only when its second half follows.
  return first.isPrint() || first.category() == QChar::Other_PrivateUse ||
         (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

// Looks the text up in the "QLineEdit" context, so Qt's own translation serves these entries. What
// follows the tab is shown by QMenu in its shortcut column; UnknownKey marks an entry without a
// shortcut.
QString MenuText(const char* text, QKeySequence::StandardKey key) {
  QString shown = QCoreApplication::translate("QLineEdit", text);
  if (key != QKeySequence::UnknownKey && QGuiApplication::styleHints()->showShortcutsInContextMenus()) {
    shown += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
  }
  return shown;
}

}  // namespace

TEdit::TEdit(QWidget* parent) : QWidget(parent) {
  InstallEditAccessibility();
  // Both callbacks capture this widget, which is why the destructor clears them. Every change of
  // the model passes through them, so the methods that edit need not repaint for themselves.
  model_.onTextChanged = [this](const TextChange& change) { OnTextChanged(change); };
  model_.onCursorChanged = [this](qsizetype oldCursor, qsizetype oldAnchor) { OnCursorChanged(oldCursor, oldAnchor); };
  // changeEvent() passes on later font changes only, so the layout is given its first font here.
  line_.setFont(font());

  // What QLineEdit sets up for itself.
  setCursor(Qt::IBeamCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
  setBackgroundRole(QPalette::Base);
  // Lets Qt merge quick keystrokes into one event, so a key event's text may hold several
  // characters; Filter() and TypeCharacters() therefore work through it character by character.
  setAttribute(Qt::WA_KeyCompression);
  setMouseTracking(true);
  setAcceptDrops(true);
  setAttribute(Qt::WA_MacShowFocusRect);
}

TEdit::~TEdit() {
  // The model's callbacks reach into this widget; none may run from here on.
  if (auto* offered = qobject_cast<PrimarySelection*>(offeredSelection_.data()); offered != nullptr) {
    offered->Keep();  // the clipboard may outlive the field
  }
  model_.onTextChanged = nullptr;
  model_.onCursorChanged = nullptr;
}

// --- the text ---------------------------------------------------------------

QString TEdit::text() const { return model_.text().toString(); }

void TEdit::setText(const QString& text) {
  // The preedit text sits at a position in the old text, so it goes before that text is replaced.
  ClearPreedit();
  model_.setText(text);
}

std::string TEdit::Utf8Text() const { return model_.text().toUtf8(); }

void TEdit::SetUtf8Text(std::string_view text) {
  ClearPreedit();
  model_.setUtf8Text(text);
}

// Goes through setText(), so a composition in progress is dropped as well.
void TEdit::clear() { setText(QString()); }

void TEdit::setCursorPosition(qsizetype position) { model_.moveCursor(position, false); }

// -1 stands for "no selection", since 0 is a valid start.
qsizetype TEdit::selectionStart() const { return model_.hasSelection() ? model_.selectionStart() : -1; }

qsizetype TEdit::selectionEnd() const { return model_.hasSelection() ? model_.selectionEnd() : -1; }

void TEdit::setSelection(qsizetype start, qsizetype length) {
  // A start equal to the size is allowed, as the end of the text is a caret position: with 5
  // characters 5 is taken, 6 and -1 are ignored.
  if (start < 0 || start > model_.size()) {
    return;  // QLineEdit ignores a start outside the text
  }
  model_.setSelection(start, length);
}

void TEdit::selectAll() { model_.selectAll(); }
void TEdit::deselect() { model_.deselect(); }
void TEdit::home(bool mark) { model_.home(mark); }
void TEdit::end(bool mark) { model_.end(mark); }
void TEdit::cursorForward(bool mark) { model_.cursorForward(mark); }
void TEdit::cursorBackward(bool mark) { model_.cursorBackward(mark); }
void TEdit::cursorWordForward(bool mark) { model_.cursorWordForward(mark); }
void TEdit::cursorWordBackward(bool mark) { model_.cursorWordBackward(mark); }
void TEdit::backspace() { model_.backspace(); }
void TEdit::del() { model_.del(); }
void TEdit::insert(const QString& text) { model_.insert(text); }

void TEdit::undo() {
  // An undo step may move or remove the text around the preedit, so the composition ends first;
  // redo() does the same.
  ClearPreedit();
  model_.undo();
}

void TEdit::redo() {
  ClearPreedit();
  model_.redo();
}

void TEdit::cut() {
  // Without a selection the clipboard keeps what it has. The copy has to come before the deletion,
  // which takes the selected text away.
  if (model_.hasSelection()) {
    copy();
    model_.del();
  }
}

void TEdit::copy() const {
  if (model_.hasSelection()) {
    QGuiApplication::clipboard()->setText(model_.selectedText(), QClipboard::Clipboard);
  }
}

void TEdit::paste() { Paste(QClipboard::Clipboard); }

void TEdit::Paste(QClipboard::Mode mode) {
  const QString pasted = QGuiApplication::clipboard()->text(mode);
  // An empty clipboard does nothing when nothing is selected; with a selection, even the empty
  // text is handed to the model.
  if (pasted.isEmpty() && !model_.hasSelection()) {
    return;
  }
  model_.paste(pasted);
}

void TEdit::Replace(qsizetype position, qsizetype length, const QString& text) {
  // The separate() calls on both sides set the replacement apart from the edits before and after
  // it, as dropEvent() does for a drop.
  model_.separate();
  model_.replace(position, length, text);
  model_.separate();
}

void TEdit::OfferPrimarySelection() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Having no selection leaves the earlier offer in place, so merely deselecting does not take
  // away what a middle click would paste. Platforms without a selection clipboard stop here too.
  if (!clipboard->supportsSelection() || !model_.hasSelection()) {
    return;
  }
  auto* offered = new PrimarySelection(model_.text(), model_.selectionStart(), model_.selectionEnd());
  clipboard->setMimeData(offered, QClipboard::Selection);  // the clipboard owns it now
  // Remembered because the offer has to follow later edits in OnTextChanged() and be told to keep
  // its text when this field dies. The clipboard may delete the object, so its users check the
  // pointer each time.
  offeredSelection_ = offered;
}

// --- geometry -----------------------------------------------------------------

void TEdit::initStyleOption(QStyleOptionFrame* option) const {
  option->initFrom(this);
  option->rect = contentsRect();
  // Qt's common style draws the frame around the panel only when this width is above 0.
  option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this);
  option->midLineWidth = 0;
  option->state |= QStyle::State_Sunken;
  option->features = QStyleOptionFrame::None;
}

// The area inside the frame as the style defines it. Not to be confused with QWidget's
// contentsRect(), which initStyleOption() uses as the outer rectangle and which differs in name
// only by its first letter.
QRect TEdit::ContentsRect() const {
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  return style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
}

// Hands the layout the present width and direction. LineRect() calls it, so each position query
// works with the current size and resizeEvent() only has to repaint. Contents 100 pixels wide
// leave 96 for the text. The direction comes from the text, not from the widget's own layout
// direction.
void TEdit::UpdateLine() {
  line_.setWidth(ContentsRect().width() - 2 * kHorizontalMargin);
  line_.setDirection(model_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

QRect TEdit::LineRect() {
  // Centred on the taller of the font and the text's ink, as QLineEdit
  // centres it, so that marks and fallback fonts that reach beyond the
  // font's own height stay inside the field.
  UpdateLine();
  const QRect contents = ContentsRect();
  const int height = std::max(line_.inkHeight(), fontMetrics().height());
  // The 1 rounds an odd remainder downwards in the field: contents 20 high and a line of 15 put
  // the top 3 below the contents' top. A line of 25 gives -2, so it overhangs at both edges
  // instead of losing only its bottom.
  const int top = contents.y() + (contents.height() - height + 1) / 2;
  return {contents.x() + kHorizontalMargin, top, contents.width() - 2 * kHorizontalMargin, height};
}

qsizetype TEdit::PositionAtX(int x) {
  // LineRect() is needed for more than its x: it also brings the layout's width and direction up
  // to date before the position is asked.
  const QRect lineRect = LineRect();
  return line_.positionAt(x - lineRect.x());
}

// The field has one row, so the height of the point does not matter.
qsizetype TEdit::cursorPositionAt(const QPoint& position) { return PositionAtX(position.x()); }

// The caret's rectangle, and everything else asked between paints, stand
// where the last paint scrolled the line: QLineEdit scrolls when it paints.
QRect TEdit::cursorRect() {
  const QRect lineRect = LineRect();
  const int x = qRound(line_.cursorX(model_.cursor()));
  // The line's ascent may exceed the font's when a fallback font or a mark is taller; the caret
  // then starts higher by the difference. An ascent of 18 against 14 puts it 4 pixels above the
  // line's rectangle.
  const int y = lineRect.y() - (line_.ascent() - fontMetrics().ascent());
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  const int cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel, this);
  // Wider than the caret itself, with 5 pixels to its left and 4 to its right: a caret 1 pixel
  // wide gives a rectangle 10 wide. SetCursorVisible() repaints just this area.
  return {lineRect.x() + x - 5, y, cursorWidth + 9, static_cast<int>(line_.height()) + 1};
}

QRect TEdit::CharacterRect(qsizetype position) {
  const QRect lineRect = LineRect();
  const auto extent = line_.characterExtent(position);
  // A position without an extent yields a null rectangle.
  if (!extent) {
    return {};
  }
  // Rounds outwards so that the whole character is covered: a left edge at 3.4 with a width of 5.2
  // becomes 3 to 9.
  return QRectF(lineRect.x() + extent->first, lineRect.y(), extent->second, lineRect.height()).toAlignedRect();
}

QSize TEdit::sizeHint() const {
  // The style may change the font while polishing, so this comes before anything is measured;
  // minimumSizeHint() does the same.
  ensurePolished();
  const QFontMetrics metrics(font());
  const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  // Room for 17 letters "x", and a height that never falls below 14 plus the margins. With a font
  // 12 high and icons of 16, the height is max(12, max(14, 14)) + 2 = 16, before the style adds
  // its frame.
  const int height = std::max(metrics.height(), std::max(14, iconSize - 2)) + 2 * kVerticalMargin;
  const int width = metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * kHorizontalMargin;
  QStyleOptionFrame option;
  initStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

QSize TEdit::minimumSizeHint() const {
  ensurePolished();
  const QFontMetrics metrics = fontMetrics();
  const int height = metrics.height() + std::max(2 * kVerticalMargin, metrics.leading());
  // At the least, the font's widest character fits.
  const int width = metrics.maxWidth() + 2 * kHorizontalMargin;
  QStyleOptionFrame option;
  initStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

// --- painting -------------------------------------------------------------------

void TEdit::paintEvent(QPaintEvent* /*event*/) {
  // A box cannot open in the middle of painting, whose painter is active
  // and which the box's own event loop would enter again: a failure is shown
  // once the paint is over.
  try {
    // Declared inside the try block, so unwinding has already ended the painter when the catch
    // block runs.
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    const QRect contents = ContentsRect();
    // Keeps a long line from being drawn over the frame; intersecting retains any clip already
    // set.
    painter.setClipRect(contents, Qt::IntersectClip);

    // The order matters: scrolling depends on the width, and drawing and the later position
    // queries use the offset that the scrolling leaves.
    UpdateLine();
    line_.scrollToCursor(model_.cursor());
    const QRect lineRect = LineRect();
    const QPalette& palette = panel.palette;
    painter.setPen(palette.text().color());
    VisibleLine::Selection selection;
    if (model_.hasSelection()) {
      selection.start = model_.selectionStart();
      selection.end = model_.selectionEnd();
      selection.format.setBackground(palette.brush(QPalette::Highlight));
      selection.format.setForeground(palette.brush(QPalette::HighlightedText));
    }
    // Left empty, it makes draw() paint no caret, as in the dark half of a blink or without focus.
    std::optional<int> cursorWidth;
    if (cursorVisible_ && hasFocus()) {
      cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel, this);
    }
    line_.draw(&painter, lineRect.topLeft(), fontMetrics().ascent(), selection, contents, model_.cursor(), cursorWidth);
  } catch (const std::exception&) {
    // The exception is captured because it has to outlive the catch block until the event loop
    // runs the call. With this widget as the context, Qt drops the call if the widget is destroyed
    // first.
    QMetaObject::invokeMethod(
        this, [failure = std::current_exception()] { ShowFailures([&] { std::rethrow_exception(failure); }); },
        Qt::QueuedConnection);
  }
}

// --- keys --------------------------------------------------------------------------

QString TEdit::Filter(const QString& typed) {
  // Calls the handler once for each QChar, which it may replace, or set to null to drop it: a
  // handler that nulls digits turns "a1b" into "ab". A character beyond U+FFFF comes as two calls,
  // one for each half. When the handler fails, the characters kept so far are still returned.
  QString kept;
  for (QChar key : typed) {
    if (!CallHandler(OnKeyPress, this, key)) {
      break;  // a failing handler takes the rest of the keystroke with it
    }
    if (!key.isNull()) {
      kept += key;
    }
  }
  return kept;
}

// Gathers printable characters into a run and inserts it in one piece, which also keeps the two
// halves of a surrogate pair together. A character 8 ends the run first, so that it deletes what
// was typed just before it: "ab", 8, "c" adds "ac". Other control characters, such as a carriage
// return, are dropped.
void TEdit::TypeCharacters(const QString& kept) {
  QString run;
  const auto flush = [&] {
    if (!run.isEmpty()) {
      model_.insert(run);
      run.clear();
    }
  };
  for (QChar character : kept) {
    if (character == QChar(u'\b')) {
      flush();
      model_.backspace();
    } else if (character.isPrint() || character.isSurrogate() || character.category() == QChar::Other_Format) {
      run += character;
    }
  }
  flush();
}

void TEdit::keyPressEvent(QKeyEvent* event) {
  ShowFailures([&] {
    RestartBlinking();
    if (OnKeyPress && TypesCharacter(*event)) {
      const QString typed = event->text();
      const QString kept = Filter(typed);
      // An unchanged text goes on to ProcessKey() with the original event, so that its key and
      // modifiers still count. A changed one must not, as the event still carries the old text and
      // key: a Backspace that the handler nulled would delete all the same, and a nulled Return
      // would reach the parent.
      if (kept != typed) {
        event->accept();  // the keystroke is spent: nothing else may act on it
        TypeCharacters(kept);
        return;
      }
    }
    ProcessKey(event);
  });
}

void TEdit::ProcessKey(QKeyEvent* event) {
  if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
    // Ignored, so that the parent widget gets the key; OnKeyPress has seen it by now.
    event->ignore();
    return;
  }
  const bool rightToLeft = model_.isRightToLeft();
  // The direction is in text order: above 0 goes towards the end, otherwise towards the start.
  // Callers swap the sign for right-to-left text.
  const auto Step = [this](int direction, bool mark) {
    direction > 0 ? model_.cursorForward(mark) : model_.cursorBackward(mark);
  };
  const auto StepWord = [this](int direction, bool mark) {
    direction > 0 ? model_.cursorWordForward(mark) : model_.cursorWordBackward(mark);
  };
  // The first branch that matches takes the key. It stays false for those keys, which then reach
  // the end of the method, where the selection is offered and the event accepted.
  bool unknown = false;
  if (event->matches(QKeySequence::Undo)) {
    undo();
  } else if (event->matches(QKeySequence::Redo)) {
    redo();
  } else if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
  } else if (event->matches(QKeySequence::Copy)) {
    copy();
  } else if (event->matches(QKeySequence::Paste)) {
    // Ctrl+Shift+Insert pastes the primary selection on X11.
    const bool primary = event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                         event->key() == Qt::Key_Insert && QGuiApplication::clipboard()->supportsSelection();
    Paste(primary ? QClipboard::Selection : QClipboard::Clipboard);
  } else if (event->matches(QKeySequence::Cut)) {
    cut();
  } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
    // Marks up to the end and cuts, so the removed text goes to the clipboard, unlike the word
    // deletions below. With the caret at the end and nothing marked, cut() does nothing.
    model_.moveCursor(model_.size(), true);
    cut();
  } else if (event->matches(QKeySequence::MoveToStartOfLine) || event->matches(QKeySequence::MoveToStartOfBlock)) {
    model_.home(false);
  } else if (event->matches(QKeySequence::MoveToEndOfLine) || event->matches(QKeySequence::MoveToEndOfBlock)) {
    model_.end(false);
  } else if (event->matches(QKeySequence::SelectStartOfLine) || event->matches(QKeySequence::SelectStartOfBlock)) {
    model_.home(true);
  } else if (event->matches(QKeySequence::SelectEndOfLine) || event->matches(QKeySequence::SelectEndOfBlock)) {
    model_.end(true);
  } else if (event->matches(QKeySequence::MoveToNextChar)) {
    // A line whose text runs right to left is laid out that way, so Right
    // moves back in it, as in QLineEdit.
    if (model_.hasSelection()) {
      // A selection collapses to its end without a further step: with 2 to 5 selected the caret
      // lands on 5. The previous-character branch goes to the start in the same way.
      model_.moveCursor(model_.selectionEnd(), false);
    } else {
      Step(rightToLeft ? -1 : 1, false);
    }
  } else if (event->matches(QKeySequence::SelectNextChar)) {
    Step(rightToLeft ? -1 : 1, true);
  } else if (event->matches(QKeySequence::MoveToPreviousChar)) {
    if (model_.hasSelection()) {
      model_.moveCursor(model_.selectionStart(), false);
    } else {
      Step(rightToLeft ? 1 : -1, false);
    }
  } else if (event->matches(QKeySequence::SelectPreviousChar)) {
    Step(rightToLeft ? 1 : -1, true);
  } else if (event->matches(QKeySequence::MoveToNextWord)) {
    StepWord(rightToLeft ? -1 : 1, false);
  } else if (event->matches(QKeySequence::MoveToPreviousWord)) {
    StepWord(rightToLeft ? 1 : -1, false);
  } else if (event->matches(QKeySequence::SelectNextWord)) {
    StepWord(rightToLeft ? -1 : 1, true);
  } else if (event->matches(QKeySequence::SelectPreviousWord)) {
    StepWord(rightToLeft ? 1 : -1, true);
  } else if (event->matches(QKeySequence::Delete)) {
    model_.del();
  } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
    model_.deleteWordForward();
  } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
    model_.deleteWordBackward();
  } else if (event->matches(QKeySequence::DeleteCompleteLine)) {
    model_.selectAll();
    // The whole line goes to the clipboard, too.
    cut();
  } else if (event->key() == Qt::Key_Backspace) {
    if ((event->modifiers() & Qt::ControlModifier) != 0) {
      model_.deleteWordBackward();
    } else {
      model_.backspace();
    }
  } else {
    unknown = true;
  }

  // Only a key that no branch took may type, so an editing shortcut whose event carries text
  // inserts nothing.
  if (unknown && IsAcceptableInput(*event)) {
    model_.insert(event->text());
    event->accept();
    return;
  }
  if (unknown && event->text().contains(QChar(u'\b'))) {
    // A character 8 that the handler kept is Backspace, whatever key typed
    // it (Ctrl+H among them).
    TypeCharacters(event->text());
    event->accept();
    return;
  }
  if (unknown) {
    // An ignored key, Escape for instance, goes on to the parent widget.
    event->ignore();
    return;
  }
  // Keys such as Shift+Left may have changed the selection, which is offered here as
  // mouseReleaseEvent() offers one made with the mouse.
  OfferPrimarySelection();
  event->accept();
}

void TEdit::ProcessShortcutOverride(QKeyEvent* event) const {
  // Keys that the edit acts on must reach it before any shortcut of the
  // window takes them.
  static constexpr QKeySequence::StandardKey kEditingKeys[] = {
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
  for (QKeySequence::StandardKey key : kEditingKeys) {
    if (event->matches(key)) {
      // Accepting the override makes Qt deliver the key as an ordinary key press instead of
      // triggering a shortcut.
      event->accept();
      return;
    }
  }
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier || modifiers == Qt::KeypadModifier) {
    // Qt numbers keys without a character from Key_Escape upwards, so a lower code is a character
    // key: a window shortcut on a plain "A" cannot keep the letter from being typed. With Ctrl or
    // Alt held, only the list above claims the key.
    if (event->key() < Qt::Key_Escape) {
      event->accept();
      return;
    }
    switch (event->key()) {
      case Qt::Key_Delete:
      case Qt::Key_Backspace:
      case Qt::Key_Home:
      case Qt::Key_End:
      case Qt::Key_Left:
      case Qt::Key_Right:
        event->accept();
        break;
      default:
        break;
    }
  }
}

// --- input methods ---------------------------------------------------------------

void TEdit::inputMethodEvent(QInputMethodEvent* event) {
  ShowFailures([&] {
    // A commit is typed text: it passes OnKeyPress like keys do. An empty
    // commit that deletes is a Backspace to the handler, so that a field that
    // takes no typing cannot lose text this way either.
    QString commit = event->commitString();
    bool apply = !commit.isEmpty() || event->replacementLength() > 0;
    if (apply && OnKeyPress) {
      if (!commit.isEmpty()) {
        commit = Filter(commit);
        // A commit that the handler empties is dropped together with its replacement, so the text
        // it would have replaced stays.
        apply = !commit.isEmpty();
      } else {
        apply = !Filter(QString(QChar(u'\b'))).isEmpty();
      }
    }
    if (apply) {
      const qsizetype cursor = model_.cursor();
      const bool replaces = event->replacementLength() > 0 || event->replacementStart() != 0;
      // The start counts from the caret and may be negative: with the caret at 5, a start of -3
      // and a length of 3 replace the characters from 2 to 5. The clamp keeps the start inside the
      // text.
      const qsizetype from = std::clamp<qsizetype>(cursor + event->replacementStart(), 0, model_.size());
      if (commit.contains(QChar(u'\b'))) {
        // A kept character 8 is Backspace here too, as when it is typed.
        if (replaces) {
          model_.replace(from, event->replacementLength(), QString());
        }
        TypeCharacters(commit);
      } else if (replaces) {
        model_.replace(from, event->replacementLength(), commit);
      } else {
        model_.insert(commit);
      }
      model_.separate();
    }

    QList<QTextLayout::FormatRange> formats;
    int preeditCursor = static_cast<int>(event->preeditString().size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
      if (attribute.type == QInputMethodEvent::Cursor) {
        // Without such an attribute the caret stands at the end of the preedit text. A length of 0
        // asks for a hidden caret, passed on as -1.
        preeditCursor = attribute.length > 0 ? attribute.start : -1;
      } else if (attribute.type == QInputMethodEvent::TextFormat) {
        const QTextCharFormat format = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
        if (format.isValid()) {
          QTextLayout::FormatRange range;
          range.start = attribute.start;
          range.length = attribute.length;
          range.format = format;
          formats.append(range);
        }
      } else if (attribute.type == QInputMethodEvent::Selection && event->preeditString().isEmpty()) {
        // Taken only when there is no preedit text.
        model_.setSelection(attribute.start, attribute.length);
      }
    }
    // Comes after the commit, which moves the caret, so that the preedit text is laid out at the
    // new position. An empty string ends the composition.
    line_.setPreedit(model_.cursor(), event->preeditString(), formats, preeditCursor);
    update();
    updateMicroFocus();
    event->accept();
  });
}

void TEdit::ClearPreedit() {
  if (line_.hasPreedit()) {
    line_.setPreedit(0, {}, {}, 0);
    // The input method is shared by the whole application, so it is reset only while this field
    // has the focus; otherwise another field's composition would be lost.
    if (hasFocus()) {
      QGuiApplication::inputMethod()->reset();
    }
    update();
  }
}

QVariant TEdit::inputMethodQuery(Qt::InputMethodQuery query) const { return inputMethodQuery(query, QVariant()); }

QVariant TEdit::inputMethodQuery(Qt::InputMethodQuery query, const QVariant& argument) const {
  // An input method sees a window of the text around the caret: the whole
  // of a long line would be copied on every caret move.
  auto* self = const_cast<TEdit*>(this);  // layout is a cache, not state
  const qsizetype cursor = model_.cursor();
  const qsizetype from = std::max<qsizetype>(0, cursor - kSurroundingText);
  // Moves the window's start back to the beginning of a grapheme, so that no character is cut in
  // two. With the caret at 1000 in a long line the window runs from about 744 to 1256, and its
  // start never lies after the caret.
  const qsizetype start = from == 0 ? 0 : std::min(model_.graphemeAt(from).start, cursor);
  const qsizetype to = std::min(model_.size(), cursor + kSurroundingText);
  // At the far side a grapheme that straddles the limit is left out, but the window never ends
  // before the caret.
  const qsizetype windowEnd = to == model_.size() ? to : std::max(model_.graphemeAt(to).start, cursor);
  switch (query) {
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:  // the anchor may lie out of view: the caret stands for it
      return self->cursorRect();
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition: {
      const QPointF point = argument.toPointF();
      if (!point.isNull()) {
        // Positions other than the absolute one count from the window's start, to agree with the
        // surrounding text: a caret at 1000 in a window from 744 is reported as 256.
        return QVariant::fromValue<qsizetype>(self->PositionAtX(qRound(point.x())) - start);
      }
      return QVariant::fromValue<qsizetype>(cursor - start);
    }
    case Qt::ImAbsolutePosition:
      return QVariant::fromValue<qsizetype>(cursor);
    case Qt::ImSurroundingText:
      return model_.text().mid(start, windowEnd - start);
    case Qt::ImTextBeforeCursor:
      return model_.text().mid(start, cursor - start);
    case Qt::ImTextAfterCursor:
      return model_.text().mid(cursor, windowEnd - cursor);
    case Qt::ImCurrentSelection: {
      // A selection that reaches beyond the window is cut to it, as is the anchor below, so that
      // the answers fit the surrounding text.
      const qsizetype from = std::clamp(model_.selectionStart(), start, windowEnd);
      const qsizetype to = std::clamp(model_.selectionEnd(), start, windowEnd);
      return model_.text().mid(from, to - from);
    }
    case Qt::ImAnchorPosition:
      return QVariant::fromValue<qsizetype>(std::clamp(model_.anchor(), start, windowEnd) - start);
    case Qt::ImMaximumTextLength:
      return std::numeric_limits<int>::max();
    default:
      return QWidget::inputMethodQuery(query);
  }
}

// --- the mouse ----------------------------------------------------------------------

void TEdit::mousePressEvent(QMouseEvent* event) {
  ShowFailures([&] {
    // Recorded for every button and before any return, as the drag distance and the triple click
    // are measured from it.
    mousePressPosition_ = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
      // The selection stays as it is, so that the context menu can act on it.
      return;
    }
    // The third press of a triple click: it falls within the interval that mouseDoubleClickEvent()
    // started, and close to that click.
    if (tripleClickTimer_.isActive() &&
        (mousePressPosition_ - tripleClickPosition_).manhattanLength() < QApplication::startDragDistance()) {
      selectAll();
      return;
    }
    const bool mark = (event->modifiers() & Qt::ShiftModifier) != 0;
    const qsizetype position = PositionAtX(mousePressPosition_.x());
    // Strictly inside: with 2 to 5 selected, positions 3 and 4 may start a drag, while a press at
    // 2 or 5 moves the caret. The press leaves the selection alone until it is clear whether a
    // drag or a click follows.
    if (!mark && event->button() == Qt::LeftButton && model_.hasSelection() && position > model_.selectionStart() &&
        position < model_.selectionEnd()) {
      dragTimer_.start(QApplication::startDragTime(), this);  // maybe the start of dragging the selection out
    } else {
      model_.moveCursor(position, mark);
    }
  });
}

void TEdit::mouseMoveEvent(QMouseEvent* event) {
  ShowFailures([&] {
    if ((event->buttons() & Qt::LeftButton) == 0) {
      return;
    }
    const QPoint point = event->position().toPoint();
    if (dragTimer_.isActive()) {
      // A drag starts either by distance here or by time in timerEvent(), whichever comes first;
      // until then the selection is not extended.
      if ((mousePressPosition_ - point).manhattanLength() > QApplication::startDragDistance()) {
        StartDrag();
      }
      return;
    }
    // Past an edge the position lies beyond what is seen, so the caret and
    // the view follow it there.
    model_.moveCursor(PositionAtX(point.x()), true);
  });
}

void TEdit::mouseReleaseEvent(QMouseEvent* event) {
  ShowFailures([&] {
    if (event->button() == Qt::LeftButton && dragTimer_.isActive()) {
      // Released before a drag began, so it was a click inside the selection, which drops it.
      dragTimer_.stop();
      deselect();
      return;
    }
    if (QGuiApplication::clipboard()->supportsSelection()) {
      if (event->button() == Qt::LeftButton) {
        OfferPrimarySelection();
      } else if (event->button() == Qt::MiddleButton) {
        // A press with Shift held may have marked text; dropping the selection makes the paste
        // insert rather than replace.
        deselect();
        Paste(QClipboard::Selection);  // at the caret, which the press put under the mouse
      }
    }
  });
}

void TEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  ShowFailures([&] {
    if (event->button() != Qt::LeftButton) {
      return;
    }
    model_.selectWordAt(PositionAtX(event->position().toPoint().x()));
    tripleClickTimer_.start(QApplication::doubleClickInterval(), this);
    tripleClickPosition_ = event->position().toPoint();
  });
}

// --- dragging text in and out ---------------------------------------------------------

void TEdit::StartDrag() {
  // Stopped before exec(), which runs an event loop of its own, where the timer could fire again
  // and start a second drag.
  dragTimer_.stop();
  auto* data = new QMimeData;
  data->setText(model_.selectedText());
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction);  // dragging out copies: the field never loses text to a drop elsewhere
}

// Qt sends moves and the drop only to a widget that accepted the enter event, so both go through
// the same test.
void TEdit::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void TEdit::dragMoveEvent(QDragMoveEvent* event) {
  ShowFailures([&] {
    if (event->mimeData()->hasFormat(QStringLiteral("text/plain"))) {
      event->acceptProposedAction();
      // The caret follows the pointer to the place where the text would be inserted.
      model_.moveCursor(PositionAtX(event->position().toPoint().x()), false);
      SetCursorVisible(true);
      update();
    }
  });
}

void TEdit::dragLeaveEvent(QDragLeaveEvent* /*event*/) {
  if (!hasFocus()) {
    SetCursorVisible(false);
  }
}

void TEdit::dropEvent(QDropEvent* event) {
  ShowFailures([&] {
    const QString dropped = event->mimeData()->text();
    // A null text means that the dragged data holds none.
    if (dropped.isNull()) {
      event->ignore();
      return;
    }
    // The field is dropping its own selection on itself as a copy; deselecting first makes the
    // insertion add the copy instead of replacing the original.
    if (event->source() == this && event->dropAction() == Qt::CopyAction) {
      deselect();
    }
    const qsizetype position = PositionAtX(event->position().toPoint().x());
    model_.moveCursor(position, false);
    event->acceptProposedAction();
    model_.separate();
    model_.insert(dropped);
    model_.separate();
    if (event->source() == this) {
      // Text dragged within the field is selected again in its new place.
      setSelection(position, dropped.size());
    }
  });
}

// --- the context menu -------------------------------------------------------------------

QMenu* TEdit::createStandardContextMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("qt_edit_menu"));
  // Adds one entry, with its icon if the theme has one. Whether it is enabled is settled when the
  // menu is built. The action runs inside ShowFailures, as the event handlers do, so that an
  // exception does not leave through Qt's signal code.
  const auto add = [menu](const char* text, QKeySequence::StandardKey key, bool enabled, const char* icon,
                          auto&& action) {
    QAction* item = menu->addAction(MenuText(text, key));
    item->setEnabled(enabled);
    if (const QIcon themed = QIcon::fromTheme(QLatin1String(icon)); !themed.isNull()) {
      item->setIcon(themed);
    }
    QObject::connect(item, &QAction::triggered, menu, [action] { ShowFailures(action); });
  };
  add("&Undo", QKeySequence::Undo, model_.isUndoAvailable(), "edit-undo", [this] { undo(); });
  add("&Redo", QKeySequence::Redo, model_.isRedoAvailable(), "edit-redo", [this] { redo(); });
  menu->addSeparator();
  add("Cu&t", QKeySequence::Cut, model_.hasSelection(), "edit-cut", [this] { cut(); });
  add("&Copy", QKeySequence::Copy, model_.hasSelection(), "edit-copy", [this] { copy(); });
  add("&Paste", QKeySequence::Paste, !QGuiApplication::clipboard()->text().isEmpty(), "edit-paste",
      [this] { paste(); });
  add("Delete", QKeySequence::UnknownKey, model_.size() > 0 && model_.hasSelection(), "edit-delete",
      [this] { model_.del(); });
  menu->addSeparator();
  // Select All is greyed when it would change nothing: 5 characters with 0 to 5 selected, or an
  // empty text.
  const bool allSelected = model_.selectionStart() == 0 && model_.selectionEnd() == model_.size();
  add("Select All", QKeySequence::SelectAll, model_.size() > 0 && !allSelected, "edit-select-all",
      [this] { selectAll(); });
  return menu;
}

void TEdit::contextMenuEvent(QContextMenuEvent* event) {
  ShowFailures([&] {
    QMenu* menu = createStandardContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes; otherwise each one
    // would stay until the field is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
  });
}

// --- focus and the caret ---------------------------------------------------------------------

void TEdit::focusInEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  // Arriving by keyboard selects the whole text unless a selection is still there; a mouse click
  // does not, since its press places the caret.
  if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason) &&
      !model_.hasSelection()) {
    selectAll();
  }
  RestartBlinking();
  update();
}

void TEdit::focusOutEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  // Switching windows or opening a popup keeps the selection. Without this, opening the context
  // menu would leave Cut and Copy nothing to act on.
  if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
    deselect();
  }
  StopBlinking();
  QWidget::focusOutEvent(event);
}

void TEdit::SetCursorVisible(bool visible) {
  if (cursorVisible_ == visible) {
    return;
  }
  cursorVisible_ = visible;
  update(cursorRect());
}

void TEdit::RestartBlinking() {
  if (!hasFocus()) {
    return;
  }
  QStyleOptionFrame option;
  initStyleOption(&option);
  // With text selected the caret is hidden, unless the style asks for it to blink then as well.
  const bool shown =
      !model_.hasSelection() || style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &option, this);
  SetCursorVisible(shown);
  const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
  // The flash time covers a full cycle, lit and dark, so the timer runs at half of it: 1000 ms
  // toggles the caret every 500. Below 2 there is no blinking and the caret stays lit.
  if (shown && flashTime >= 2) {
    blinkTimer_.start(flashTime / 2, this);
  } else {
    blinkTimer_.stop();
  }
}

void TEdit::StopBlinking() {
  blinkTimer_.stop();
  SetCursorVisible(false);
}

void TEdit::timerEvent(QTimerEvent* event) {
  ShowFailures([&] {
    if (event->timerId() == blinkTimer_.timerId()) {
      SetCursorVisible(!cursorVisible_);
    } else if (event->timerId() == dragTimer_.timerId()) {
      StartDrag();
    } else if (event->timerId() == tripleClickTimer_.timerId()) {
      // A QBasicTimer repeats, so it is stopped at its first tick; a press after that no longer
      // counts as a third click.
      tripleClickTimer_.stop();
    } else {
      QWidget::timerEvent(event);
    }
  });
}

bool TEdit::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Handled before the base class, and the event still goes on to QWidget::event() with the
      // acceptance set here.
      ProcessShortcutOverride(static_cast<QKeyEvent*>(event));
      break;
    case QEvent::KeyRelease:  // the caret shows at once after a key, as in QLineEdit
    case QEvent::Show:
      RestartBlinking();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void TEdit::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    // The layout holds its own copy of the font setting, so it has to be told; other changes, such
    // as the palette, need only the repaint.
    line_.setFont(font());
  }
  update();
  QWidget::changeEvent(event);
}

void TEdit::resizeEvent(QResizeEvent* event) {
  // No layout here: UpdateLine() picks up the new width at the next paint or position query.
  update();
  QWidget::resizeEvent(event);
}

// --- what the model tells ------------------------------------------------------------------

void TEdit::OnTextChanged(const TextChange& change) {
  // Comes first, because the steps after it may lead accessibility clients or the input method to
  // ask for positions, and those must be answered from a layout of the new text.
  line_.textChanged(change.position, change.removed.size(), change.inserted.size());
  if (auto* offered = qobject_cast<PrimarySelection*>(offeredSelection_.data()); offered != nullptr) {
    // Lets the offer follow the edit, as it was made from the text as it stood before.
    offered->TextChanged(change);
  }
  NotifyTextChanged(this, change);
  update();
  updateMicroFocus();
}

void TEdit::OnCursorChanged(qsizetype oldCursor, qsizetype oldAnchor) {
  NotifyCursorChanged(this, oldCursor, oldAnchor);
  // Shows the caret and starts its cycle afresh, so it stays lit while it moves, or hides it when
  // the move has made a selection.
  RestartBlinking();
  update();
  // Makes the input method ask again for the caret's rectangle, so that its candidate window can
  // follow.
  updateMicroFocus();
}

}  // namespace posfilter
