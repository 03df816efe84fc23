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
#include <QMetaMethod>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <limits>
#include <optional>

#include "character_classes.h"
#include "line_edit_input_method.h"
#include "line_edit_key_map.h"
#include "primary_selection.h"
#include "t_edit_accessible.h"
#include "text_units.h"

namespace posfilter {

namespace {

// Space between the frame's contents and the text, as QLineEdit leaves.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

// The direction of the first strong character of `text`, if it has one.
std::optional<Qt::LayoutDirection> strongDirection(const QString& text) {
  for (const char32_t character : QStringView(text).toUcs4()) {
    switch (strengthOf(character)) {
      case Strength::kLeftToRight:
        return Qt::LeftToRight;
      case Strength::kRightToLeft:
        return Qt::RightToLeft;
      case Strength::kNone:
        break;
    }
  }
  return std::nullopt;
}

QString menuText(const char* text, const QKeySequence& shortcut) {
  QString shown = QCoreApplication::translate("QLineEdit", text);
  if (!shortcut.isEmpty() && QGuiApplication::styleHints()->showShortcutsInContextMenus()) {
    shown += u'\t' + shortcut.toString(QKeySequence::NativeText);
  }
  return shown;
}

// F13 and above: Sun keyboards send them for their Undo, Copy and Paste
// keys; most keyboards have none, so a menu that named them would puzzle.
bool isExtraFunctionKey(Qt::Key key) { return key >= Qt::Key_F13 && key <= Qt::Key_F35; }

}  // namespace

TEdit::TEdit(QWidget* parent) : QWidget(parent) {
  installEditAccessibility();
  model_.onTextChanged = [this](const TextChange& change) { onTextChanged(change); };
  model_.onCursorChanged = [this](qsizetype oldCursor, qsizetype oldAnchor) { onCursorChanged(oldCursor, oldAnchor); };
  line_.setFont(font());

  // What QLineEdit sets up for itself.
  setCursor(Qt::IBeamCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
  setBackgroundRole(QPalette::Base);
  setAttribute(Qt::WA_KeyCompression);
  setMouseTracking(true);
  setAcceptDrops(true);
  setAttribute(Qt::WA_MacShowFocusRect);
}

TEdit::~TEdit() {
  // The model's callbacks reach into this widget; none may run from here on.
  if (auto* offered = qobject_cast<PrimarySelection*>(offeredSelection_.data()); offered != nullptr) {
    offered->keep();  // the clipboard may outlive the field
  }
  model_.onTextChanged = nullptr;
  model_.onCursorChanged = nullptr;
}

// --- the text ---------------------------------------------------------------

QString TEdit::text() const { return model_.text().toString(); }

void TEdit::setText(const QString& text) {
  clearPreedit();
  change([&] { model_.setText(text); }, Origin::SetText);
  modifiedSince_ = ModifiedSince::HistoryStart;
  edited_ = true;  // QLineEdit's setText counts for editingFinished
}

std::string TEdit::utf8Text() const { return model_.utf8Text(); }

void TEdit::setUtf8Text(std::string_view text) {
  clearPreedit();
  change([&] { model_.setUtf8Text(text); }, Origin::SetText);
  modifiedSince_ = ModifiedSince::HistoryStart;
  edited_ = true;  // QLineEdit's setText counts for editingFinished
}

void TEdit::takeUtf8Text(OwnedUtf8 text) {
  clearPreedit();
  change([&] { model_.takeUtf8Text(std::move(text)); }, Origin::SetText);
  modifiedSince_ = ModifiedSince::HistoryStart;
  edited_ = true;
}

void TEdit::setSameText() {
  clearPreedit();
  change([&] { model_.setSameText(); }, Origin::SetText);
  modifiedSince_ = ModifiedSince::HistoryStart;
  edited_ = true;
}

void TEdit::clear() {
  clearPreedit();
  change(
      [&] {
        model_.separate();
        if (model_.size() > 0) {
          // As QLineEdit: the whole text is selected and the selection
          // removed, so that undo brings it back selected; the selection is
          // reported as changed.
          selectionDirty_ = true;
          model_.selectAll();
          model_.del();
        }
        model_.separate();
      },
      Origin::Clear);
}

void TEdit::setCursorPosition(qsizetype position) {
  change([&] { model_.moveCursor(position, false); });
}

qsizetype TEdit::selectionStart() const { return model_.hasSelection() ? model_.selectionStart() : -1; }

qsizetype TEdit::selectionEnd() const { return model_.hasSelection() ? model_.selectionEnd() : -1; }

void TEdit::setSelection(qsizetype start, qsizetype length) {
  if (start < 0 || start > model_.size()) {
    return;  // QLineEdit ignores a start outside the text
  }
  change([&] {
    const qsizetype oldCursor = model_.cursor();
    const qsizetype oldAnchor = model_.anchor();
    model_.setSelection(start, length);
    // QLineEdit reports a selection made anew even where it covers what
    // was selected, unless nothing at all changed.
    if (length != 0 && (model_.cursor() != oldCursor || model_.anchor() != oldAnchor)) {
      selectionDirty_ = true;
    }
  });
}

template <typename Operation>
void TEdit::change(Operation&& operation, Origin origin) {
  if (changeDepth_ > 0 && origin != Origin::Edit) {
    innerOrigin_ = origin;  // a key that undoes tells as undo() does
  }
  ++changeDepth_;
  try {
    std::forward<Operation>(operation)();
  } catch (...) {
    --changeDepth_;
    finishChange(origin);  // whatever did change before the failure is told
    throw;
  }
  --changeDepth_;
  finishChange(origin);
}

template <typename Operation>
void TEdit::markedMove(Operation&& operation) {
  change([&] {
    std::forward<Operation>(operation)();
    selectionDirty_ = true;
  });
}

template <typename Operation>
void TEdit::caretMove(bool mark, Operation&& operation) {
  if (mark) {
    markedMove(std::forward<Operation>(operation));
  } else {
    change(std::forward<Operation>(operation));
  }
}

void TEdit::selectAll() {
  markedMove([&] { model_.selectAll(); });
}
void TEdit::deselect() {
  change([&] { model_.deselect(); });
}
void TEdit::home(bool mark) {
  caretMove(mark, [&] { model_.home(mark); });
}
void TEdit::end(bool mark) {
  caretMove(mark, [&] { model_.end(mark); });
}

void TEdit::cursorForward(bool mark, int steps) {
  qsizetype position = model_.cursor();
  for (; steps > 0 && position < model_.size(); --steps) {
    position = model_.nextGrapheme(position);
  }
  for (; steps < 0 && position > 0; ++steps) {
    position = model_.previousGrapheme(position);
  }
  caretMove(mark, [&] { model_.moveCursor(position, mark); });
}

void TEdit::cursorBackward(bool mark, int steps) {
  cursorForward(mark, steps == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -steps);
}

void TEdit::cursorWordForward(bool mark) {
  caretMove(mark, [&] { model_.cursorWordForward(mark); });
}
void TEdit::cursorWordBackward(bool mark) {
  caretMove(mark, [&] { model_.cursorWordBackward(mark); });
}
void TEdit::backspace() {
  change([&] { model_.backspace(); });
}
void TEdit::del() {
  change([&] { model_.del(); });
}
void TEdit::insert(const QString& text) {
  change([&] { model_.insert(text); });
}

void TEdit::undo() {
  clearPreedit();
  change(
      [&] {
        selectionDirty_ = model_.hasSelection();
        model_.undo();
      },
      Origin::Undo);
}

void TEdit::redo() {
  clearPreedit();
  change(
      [&] {
        selectionDirty_ = model_.hasSelection();
        model_.redo();
      },
      Origin::Undo);
}

void TEdit::cut() {
  if (model_.hasSelection()) {
    copy();
    del();
  }
}

void TEdit::copy() const {
  if (model_.hasSelection()) {
    QGuiApplication::clipboard()->setText(model_.selectedText(), QClipboard::Clipboard);
  }
}

void TEdit::paste() { pasteFrom(QClipboard::Clipboard); }

void TEdit::pasteFrom(QClipboard::Mode mode) {
  const QString pasted = QGuiApplication::clipboard()->text(mode);
  if (pasted.isEmpty() && !model_.hasSelection()) {
    return;
  }
  change([&] { model_.paste(pasted); });
}

void TEdit::replace(qsizetype position, qsizetype length, const QString& text) {
  change([&] {
    model_.separate();
    model_.replace(position, length, text);
    model_.separate();
  });
}

void TEdit::offerPrimarySelection() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard->supportsSelection() || !model_.hasSelection()) {
    return;
  }
  auto* offered = new PrimarySelection(model_.text(), model_.selectionStart(), model_.selectionEnd());
  clipboard->setMimeData(offered, QClipboard::Selection);  // the clipboard owns it now
  offeredSelection_ = offered;
}

// --- geometry -----------------------------------------------------------------

void TEdit::initStyleOption(QStyleOptionFrame* option) const {
  option->initFrom(this);
  option->rect = contentsRect();
  option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this);
  option->midLineWidth = 0;
  option->state |= QStyle::State_Sunken;
  option->features = QStyleOptionFrame::None;
}

QRect TEdit::lineEditContentsRect() const {
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  return style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins_);
}

void TEdit::setPlaceholderText(const QString& text) {
  if (placeholderText_ != text) {
    placeholderText_ = text;
    if (model_.size() == 0) {
      update();
    }
  }
}

void TEdit::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

void TEdit::setTextMargins(const QMargins& margins) {
  textMargins_ = margins;
  updateGeometry();
  update();
}

void TEdit::updateLine() {
  line_.setWidth(lineEditContentsRect().width() - 2 * kHorizontalMargin);
  // The line reads the way of its first strong character, the preedit's
  // included, as QLineEdit lays its line out; it is aligned by the text's
  // own.
  const Qt::LayoutDirection own = model_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
  Qt::LayoutDirection paragraph = own;
  if (line_.hasPreedit() && !model_.hasStrongBefore(model_.cursor())) {
    paragraph = strongDirection(line_.preedit()).value_or(own);
  }
  line_.setDirection(paragraph);
  line_.setAlignment(QStyle::visualAlignment(own, alignment_) & Qt::AlignHorizontal_Mask);
}

QRect TEdit::textLineRect() {
  // Centred on the taller of the font and the text's ink, as QLineEdit
  // centres it, so that marks and fallback fonts that reach beyond the
  // font's own height stay inside the field.
  updateLine();
  const QRect contents = lineEditContentsRect();
  const int height = std::max(line_.inkHeight(), fontMetrics().height());
  const int top = contents.y() + (contents.height() - height + 1) / 2;
  return {contents.x() + kHorizontalMargin, top, contents.width() - 2 * kHorizontalMargin, height};
}

qsizetype TEdit::positionAtX(int x) {
  const QRect lineRect = textLineRect();
  return line_.positionAt(x - lineRect.x());
}

qsizetype TEdit::cursorPositionAt(const QPoint& position) { return positionAtX(position.x()); }

// The caret's rectangle, and everything else asked between paints, stand
// where the last paint scrolled the line: QLineEdit scrolls when it paints.
QRect TEdit::cursorRect() {
  const QRect lineRect = textLineRect();
  const int x = qRound(line_.cursorX(model_.cursor()));
  const int y = lineRect.y() - (line_.ascent() - fontMetrics().ascent());
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  const int cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel, this);
  return {lineRect.x() + x - 5, y, cursorWidth + 9, static_cast<int>(line_.height()) + 1};
}

QRect TEdit::characterRect(qsizetype position) {
  const QRect lineRect = textLineRect();
  const auto extent = line_.characterExtent(position);
  if (!extent) {
    return {};
  }
  return QRectF(lineRect.x() + extent->first, lineRect.y(), extent->second, lineRect.height()).toAlignedRect();
}

QSize TEdit::sizeHint() const {
  ensurePolished();
  const QFontMetrics metrics(font());
  const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  const int height = std::max(metrics.height(), std::max(14, iconSize - 2)) + 2 * kVerticalMargin + textMargins_.top() +
                     textMargins_.bottom();
  const int width = metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * kHorizontalMargin + textMargins_.left() +
                    textMargins_.right();
  QStyleOptionFrame option;
  initStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

QSize TEdit::minimumSizeHint() const {
  ensurePolished();
  const QFontMetrics metrics = fontMetrics();
  const int height =
      metrics.height() + std::max(2 * kVerticalMargin, metrics.leading()) + textMargins_.top() + textMargins_.bottom();
  const int width = metrics.maxWidth() + 2 * kHorizontalMargin + textMargins_.left() + textMargins_.right();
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
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    const QRect contents = lineEditContentsRect();
    painter.setClipRect(contents, Qt::IntersectClip);

    updateLine();
    line_.scrollToCursor(model_.cursor());
    const QRect lineRect = textLineRect();
    const QPalette& palette = panel.palette;
    // QLineEdit hides a centred placeholder while the field has focus.
    if (model_.size() == 0 && preedit_.isEmpty() && !placeholderText_.isEmpty() &&
        !((alignment_ & Qt::AlignHCenter) != 0 && hasFocus())) {
      drawPlaceholder(&painter, palette);
    }
    painter.setPen(palette.text().color());
    VisibleLine::Selection selection;
    if (model_.hasSelection()) {
      selection.start = model_.selectionStart();
      selection.end = model_.selectionEnd();
      selection.format.setBackground(palette.brush(QPalette::Highlight));
      selection.format.setForeground(palette.brush(QPalette::HighlightedText));
    }
    std::optional<int> cursorWidth;
    if (cursorVisible_ && hasFocus()) {
      cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel, this);
    }
    line_.draw(&painter, lineRect.topLeft(), fontMetrics().ascent(), selection, contents, model_.cursor(), cursorWidth);
  } catch (const std::exception&) {
    QMetaObject::invokeMethod(
        this, [failure = std::current_exception()] { showFailures([&] { std::rethrow_exception(failure); }); },
        Qt::QueuedConnection);
  }
}

void TEdit::drawPlaceholder(QPainter* painter, const QPalette& palette) {
  // As QLineEdit draws it: in a line of the font's height, centred, aligned
  // by the placeholder's own direction, elided on the right.
  const QRect contents = lineEditContentsRect();
  const QFontMetrics metrics = fontMetrics();
  const QRect lineRect(contents.x() + kHorizontalMargin, contents.y() + (contents.height() - metrics.height() + 1) / 2,
                       contents.width() - 2 * kHorizontalMargin, metrics.height());
  const Qt::LayoutDirection direction = placeholderText_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
  const QPen pen = painter->pen();
  const Qt::LayoutDirection painterDirection = painter->layoutDirection();
  painter->setPen(palette.placeholderText().color());
  painter->setLayoutDirection(direction);
  painter->drawText(lineRect, static_cast<int>(QStyle::visualAlignment(direction, alignment_)),
                    metrics.elidedText(placeholderText_, Qt::ElideRight, lineRect.width()));
  painter->setPen(pen);
  painter->setLayoutDirection(painterDirection);
}

// --- keys --------------------------------------------------------------------------

QString TEdit::filter(const QString& typed) {
  QString kept;
  for (QChar key : typed) {
    if (!callHandler(OnKeyPress, this, key)) {
      break;  // a failing handler takes the rest of the keystroke with it
    }
    if (!key.isNull()) {
      kept += key;
    }
  }
  return kept;
}

void TEdit::typeCharacters(const QString& kept) {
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
  showFailures([&] { change([&] { pressKey(event); }); });
}

void TEdit::pressKey(QKeyEvent* event) {
  {
    restartBlinking();
    if (OnKeyPress && typesCharacter(*event)) {
      const QString typed = event->text();
      const QString kept = filter(typed);
      if (kept != typed) {
        event->accept();  // the keystroke is spent: nothing else may act on it
        typeCharacters(kept);
        return;
      }
    }
    processKey(event);
  }
}

void TEdit::processKey(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // As QLineEdit: the key is told and then left to the window (a dialog's
    // default button).
    edited_ = false;
    emit returnPressed();
    emit editingFinished();
    event->ignore();
    return;
  }
  const KeyContext context{model_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, model_.hasSelection()};
  const EditCommand command = commandFor(*event, context);
  if (command == EditCommand::None) {
    if (OnKeyPress && event->text().contains(QChar(u'\b'))) {
      // A character 8 that the handler kept is Backspace, whatever key typed
      // it (Ctrl+H among them); with no handler, Ctrl+H does nothing, as in
      // QLineEdit.
      typeCharacters(event->text());
      event->accept();
      return;
    }
    event->ignore();
    return;
  }
  event->accept();
  if (command == EditCommand::Type) {
    model_.insert(event->text());
    return;
  }
  applyCommand(command);
  offerPrimarySelection();
}

void TEdit::applyCommand(EditCommand command) {
  switch (command) {
    case EditCommand::None:
    case EditCommand::Type:
      break;
    case EditCommand::Undo:
      undo();
      break;
    case EditCommand::Redo:
      redo();
      break;
    case EditCommand::SelectAll:
      selectAll();
      break;
    case EditCommand::Copy:
      copy();
      break;
    case EditCommand::Paste:
      pasteFrom(QClipboard::Clipboard);
      break;
    case EditCommand::PasteSelection:
      pasteFrom(QGuiApplication::clipboard()->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard);
      break;
    case EditCommand::Cut:
      cut();
      break;
    case EditCommand::CutToEnd:
      markedMove([&] { model_.moveCursor(model_.size(), true); });
      cut();
      break;
    case EditCommand::CutLine:
      model_.selectAll();
      cut();
      break;
    case EditCommand::MoveToStart:
      model_.home(false);
      break;
    case EditCommand::MoveToEnd:
      model_.end(false);
      break;
    case EditCommand::SelectToStart:
      home(true);
      break;
    case EditCommand::SelectToEnd:
      end(true);
      break;
    case EditCommand::MoveForward:  // from the caret, whatever is selected
      model_.moveCursor(model_.nextGrapheme(model_.cursor()), false);
      break;
    case EditCommand::MoveBackward:
      model_.moveCursor(model_.previousGrapheme(model_.cursor()), false);
      break;
    case EditCommand::SelectForward:
      markedMove([&] { model_.cursorForward(true); });
      break;
    case EditCommand::SelectBackward:
      markedMove([&] { model_.cursorBackward(true); });
      break;
    case EditCommand::CollapseToSelectionEnd:
      model_.moveCursor(model_.selectionEnd(), false);
      break;
    case EditCommand::CollapseToSelectionStart:
      model_.moveCursor(model_.selectionStart(), false);
      break;
    case EditCommand::MoveWordForward:
      model_.cursorWordForward(false);
      break;
    case EditCommand::MoveWordBackward:
      model_.cursorWordBackward(false);
      break;
    case EditCommand::SelectWordForward:
      cursorWordForward(true);
      break;
    case EditCommand::SelectWordBackward:
      cursorWordBackward(true);
      break;
    case EditCommand::Delete:
      model_.del();
      break;
    case EditCommand::Backspace:
      model_.backspace();
      break;
    case EditCommand::DeleteWordForward:
      model_.deleteWordForward();
      break;
    case EditCommand::DeleteWordBackward:
      model_.deleteWordBackward();
      break;
  }
}

void TEdit::processShortcutOverride(QKeyEvent* event) const {
  // Keys that the edit acts on must reach it before any shortcut of the
  // window takes them.
  if (takesBeforeShortcuts(*event)) {
    event->accept();
  }
}

// --- input methods ---------------------------------------------------------------

void TEdit::inputMethodEvent(QInputMethodEvent* event) {
  showFailures([&] { change([&] { applyInputMethodEvent(event); }); });
}

void TEdit::applyInputMethodEvent(QInputMethodEvent* event) {
  {
    // The window of the text that the input method was shown, whose
    // coordinates its Selection attribute is in.
    const qsizetype windowStart = surroundingTextOf(model_).start;
    // A commit is typed text: it passes OnKeyPress like keys do. An empty
    // commit that deletes is a Backspace to the handler, so that a field that
    // takes no typing cannot lose text this way either.
    QString commit = event->commitString();
    bool apply = !commit.isEmpty() || event->replacementLength() > 0;
    if (apply && OnKeyPress) {
      if (!commit.isEmpty()) {
        commit = filter(commit);
        apply = !commit.isEmpty();
      } else {
        apply = !filter(QString(QChar(u'\b'))).isEmpty();
      }
    }
    // Input replaces the selection, as typing does; so does the start of a
    // preedit in a field that filters nothing (in one that filters, the
    // selection stays until a commit is taken, since the commit may not be).
    const bool preeditChanges = event->preeditString() != preedit_;
    if (apply || (!OnKeyPress && preeditChanges)) {
      applyCommit(model_, *event, apply ? commit : QString(), true,
                  [this](const QString& kept) { typeCharacters(kept); });
    }
    applySelection(model_, *event, windowStart);
    const Preedit preedit = preeditOf(*event);
    preedit_ = preedit.text;
    line_.setPreedit(model_.cursor(), preedit.text, preedit.formats, preedit.cursor);
    update();
    updateMicroFocus();
    event->accept();
  }
}

void TEdit::clearPreedit() {
  if (line_.hasPreedit()) {
    preedit_.clear();
    line_.setPreedit(0, {}, {}, 0);
    if (hasFocus()) {
      QGuiApplication::inputMethod()->reset();
    }
    update();
  }
}

QVariant TEdit::inputMethodQuery(Qt::InputMethodQuery query) const { return inputMethodQuery(query, QVariant()); }

QVariant TEdit::inputMethodQuery(Qt::InputMethodQuery query, const QVariant& argument) const {
  auto* self = const_cast<TEdit*>(this);  // layout is a cache, not state
  switch (query) {
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:  // the anchor may lie out of view: the caret stands for it
      return self->cursorRect();
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition:
      if (const QPointF point = argument.toPointF(); !point.isNull()) {
        // The position under a point, in the surrounding text's coordinates.
        return QVariant::fromValue<qsizetype>(self->positionAtX(qRound(point.x())) - surroundingTextOf(model_).start);
      }
      break;
    default:
      break;
  }
  if (std::optional<QVariant> answer = answerTextQuery(model_, query)) {
    return *answer;
  }
  return QWidget::inputMethodQuery(query);
}

// --- the mouse ----------------------------------------------------------------------

void TEdit::mousePressEvent(QMouseEvent* event) {
  showFailures([&] {
    mousePressPosition_ = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
      return;
    }
    if (tripleClickTimer_.isActive() &&
        (mousePressPosition_ - tripleClickPosition_).manhattanLength() < QApplication::startDragDistance()) {
      selectAll();
      return;
    }
    const bool mark = (event->modifiers() & Qt::ShiftModifier) != 0;
    if (!mark && dragEnabled_ && event->button() == Qt::LeftButton && inSelection(mousePressPosition_.x())) {
      dragTimer_.start(QApplication::startDragTime(), this);  // maybe the start of dragging the selection out
    } else {
      const qsizetype position = positionAtX(mousePressPosition_.x());
      caretMove(mark, [&] { model_.moveCursor(position, mark); });
    }
  });
}

bool TEdit::inSelection(int x) {
  if (!model_.hasSelection()) {
    return false;
  }
  // On the character under the mouse, as QLineEdit asks, not the caret
  // position nearest to it.
  const QRect lineRect = textLineRect();
  const qsizetype position = line_.positionAt(x - lineRect.x(), QTextLine::CursorOnCharacter);
  return position >= model_.selectionStart() && position < model_.selectionEnd();
}

void TEdit::mouseMoveEvent(QMouseEvent* event) {
  showFailures([&] {
    if ((event->buttons() & Qt::LeftButton) == 0) {
      return;
    }
    const QPoint point = event->position().toPoint();
    if (dragTimer_.isActive()) {
      if ((mousePressPosition_ - point).manhattanLength() > QApplication::startDragDistance()) {
        startDrag();
      }
      return;
    }
    // Quick selection, as QLineEdit's: a move far enough above or below the
    // press selects to the start or the end of the line.
    const int threshold = QGuiApplication::styleHints()->mouseQuickSelectionThreshold();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    if (threshold > 0 && point.y() > mousePressPosition_.y() + threshold) {
      rightToLeft ? home(true) : end(true);
      return;
    }
    if (threshold > 0 && point.y() + threshold < mousePressPosition_.y()) {
      rightToLeft ? end(true) : home(true);
      return;
    }
    // Past an edge the position lies beyond what is seen, so the caret and
    // the view follow it there.
    const qsizetype position = positionAtX(point.x());
    markedMove([&] { model_.moveCursor(position, true); });
  });
}

void TEdit::mouseReleaseEvent(QMouseEvent* event) {
  showFailures([&] {
    if (event->button() == Qt::LeftButton && dragTimer_.isActive()) {
      dragTimer_.stop();
      deselect();
      return;
    }
    if (QGuiApplication::clipboard()->supportsSelection()) {
      if (event->button() == Qt::LeftButton) {
        offerPrimarySelection();
      } else if (event->button() == Qt::MiddleButton) {
        deselect();
        pasteFrom(QClipboard::Selection);  // at the caret, which the press put under the mouse
      }
    }
  });
}

void TEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  showFailures([&] {
    if (event->button() != Qt::LeftButton) {
      return;
    }
    const qsizetype position = positionAtX(event->position().toPoint().x());
    change([&] { model_.selectWordAt(position); });
    tripleClickTimer_.start(QApplication::doubleClickInterval(), this);
    tripleClickPosition_ = event->position().toPoint();
  });
}

// --- dragging text in and out ---------------------------------------------------------

void TEdit::startDrag() {
  dragTimer_.stop();
  auto* data = new QMimeData;
  data->setText(model_.selectedText());
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction);  // dragging out copies: the field never loses text to a drop elsewhere
}

void TEdit::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void TEdit::dragMoveEvent(QDragMoveEvent* event) {
  showFailures([&] {
    if (event->mimeData()->hasFormat(QStringLiteral("text/plain"))) {
      event->acceptProposedAction();
      const qsizetype position = positionAtX(event->position().toPoint().x());
      change([&] { model_.moveCursor(position, false); });
      setCursorVisible(true);
      update();
    }
  });
}

void TEdit::dragLeaveEvent(QDragLeaveEvent* /*event*/) {
  if (!hasFocus()) {
    setCursorVisible(false);
  }
}

void TEdit::dropEvent(QDropEvent* event) {
  showFailures([&] {
    const QString dropped = event->mimeData()->text();
    if (dropped.isNull()) {
      event->ignore();
      return;
    }
    if (event->source() == this && event->dropAction() == Qt::CopyAction) {
      deselect();
    }
    const qsizetype position = positionAtX(event->position().toPoint().x());
    change([&] { model_.moveCursor(position, false); });
    event->acceptProposedAction();
    change([&] {
      model_.separate();
      model_.insert(dropped);
      model_.separate();
    });
    if (event->source() == this) {
      setSelection(position, dropped.size());
    }
  });
}

// --- the context menu -------------------------------------------------------------------

QMenu* TEdit::createStandardContextMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("qt_edit_menu"));
  const auto add = [this, menu](const char* text, QKeySequence::StandardKey key, EditCommand command, bool enabled,
                                const char* icon, auto&& action) {
    QAction* item = menu->addAction(menuText(text, workingShortcut(key, command)));
    item->setEnabled(enabled);
    if (const QIcon themed = QIcon::fromTheme(QLatin1String(icon)); !themed.isNull()) {
      item->setIcon(themed);
    }
    QObject::connect(item, &QAction::triggered, menu, [action] { showFailures(action); });
  };
  add("&Undo", QKeySequence::Undo, EditCommand::Undo, model_.isUndoAvailable(), "edit-undo", [this] { undo(); });
  add("&Redo", QKeySequence::Redo, EditCommand::Redo, model_.isRedoAvailable(), "edit-redo", [this] { redo(); });
  menu->addSeparator();
  add("Cu&t", QKeySequence::Cut, EditCommand::Cut, model_.hasSelection(), "edit-cut", [this] { cut(); });
  add("&Copy", QKeySequence::Copy, EditCommand::Copy, model_.hasSelection(), "edit-copy", [this] { copy(); });
  add("&Paste", QKeySequence::Paste, EditCommand::Paste, !QGuiApplication::clipboard()->text().isEmpty(), "edit-paste",
      [this] { paste(); });
  add("Delete", QKeySequence::UnknownKey, EditCommand::None, model_.size() > 0 && model_.hasSelection(), "edit-delete",
      [this] { del(); });
  menu->addSeparator();
  const bool allSelected = model_.selectionStart() == 0 && model_.selectionEnd() == model_.size();
  add("Select All", QKeySequence::SelectAll, EditCommand::SelectAll, model_.size() > 0 && !allSelected,
      "edit-select-all", [this] { selectAll(); });
  return menu;
}

QKeySequence TEdit::workingShortcut(QKeySequence::StandardKey key, EditCommand command) {
  if (key == QKeySequence::UnknownKey) {
    return {};
  }
  // The first of the platform's keys for the command that does it in this
  // field: a key that types a control character passes OnKeyPress first,
  // and a handler that drops it (as the window's fields drop Ctrl+Z) leaves
  // that key doing nothing. The handler is asked as typing the key would ask
  // it.
  const KeyContext context{model_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, model_.hasSelection()};
  for (const QKeySequence& binding : QKeySequence::keyBindings(key)) {
    const QKeyCombination combination = binding[0];
    if (binding.count() != 1 || isExtraFunctionKey(combination.key())) {
      continue;
    }
    const QString text = textSentWith(combination);
    const QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers(), text);
    if (commandFor(press, context) != command) {
      continue;  // Ctrl+Shift+Insert pastes the primary selection, not the clipboard
    }
    if (OnKeyPress && typesCharacter(press) && filter(text) != text) {
      continue;
    }
    return binding;
  }
  return {};
}

void TEdit::contextMenuEvent(QContextMenuEvent* event) {
  showFailures([&] {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
  });
}

// --- focus and the caret ---------------------------------------------------------------------

void TEdit::focusInEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason) &&
      !model_.hasSelection()) {
    selectAll();
  }
  restartBlinking();
  update();
}

void TEdit::focusOutEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
    deselect();
  }
  stopBlinking();
  const QWidget* popup = QApplication::activePopupWidget();
  if ((reason != Qt::PopupFocusReason || popup == nullptr || popup->parentWidget() != this) && edited_) {
    edited_ = false;
    emit editingFinished();
  }
  QWidget::focusOutEvent(event);
}

void TEdit::setCursorVisible(bool visible) {
  if (cursorVisible_ == visible) {
    return;
  }
  cursorVisible_ = visible;
  update(cursorRect());
}

void TEdit::restartBlinking() {
  if (!hasFocus()) {
    return;
  }
  QStyleOptionFrame option;
  initStyleOption(&option);
  const bool shown =
      !model_.hasSelection() || style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &option, this);
  setCursorVisible(shown);
  const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
  if (shown && flashTime >= 2) {
    blinkTimer_.start(flashTime / 2, this);
  } else {
    blinkTimer_.stop();
  }
}

void TEdit::stopBlinking() {
  blinkTimer_.stop();
  setCursorVisible(false);
}

void TEdit::timerEvent(QTimerEvent* event) {
  showFailures([&] {
    if (event->timerId() == blinkTimer_.timerId()) {
      setCursorVisible(!cursorVisible_);
    } else if (event->timerId() == dragTimer_.timerId()) {
      startDrag();
    } else if (event->timerId() == tripleClickTimer_.timerId()) {
      tripleClickTimer_.stop();
    } else {
      QWidget::timerEvent(event);
    }
  });
}

bool TEdit::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      processShortcutOverride(static_cast<QKeyEvent*>(event));
      break;
    case QEvent::KeyRelease:  // the caret shows at once after a key, as in QLineEdit
    case QEvent::Show:
      restartBlinking();
      break;
    case QEvent::WindowActivate:
      // After the activation is through, as QLineEdit: the focus may come
      // back to this field with it.
      QTimer::singleShot(0, this, [this] { showFailures([this] { handleWindowActivate(); }); });
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void TEdit::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    line_.setFont(font());
  }
  update();
  QWidget::changeEvent(event);
}

void TEdit::resizeEvent(QResizeEvent* event) {
  update();
  QWidget::resizeEvent(event);
}

// --- what the model tells ------------------------------------------------------------------

void TEdit::handleWindowActivate() {
  if (!hasFocus() && model_.hasSelection()) {
    deselect();
  }
}

void TEdit::finishChange(Origin outer) {
  if (changeDepth_ > 0) {
    return;  // the outermost operation tells
  }
  const Origin origin = innerOrigin_.value_or(outer);
  innerOrigin_.reset();
  if (origin == Origin::Undo) {
    emitCursorChanged();  // QLineEdit's undo moves the caret before it tells of the text
  }
  if (textDirty_) {
    textDirty_ = false;
    if (origin != Origin::SetText) {
      modified_ = true;  // read only once setModified has been called
    }
    if (origin == Origin::Edit || origin == Origin::Undo) {
      edited_ = true;
      emitTextSignal(&TEdit::textEdited);
    }
    emitTextSignal(&TEdit::textChanged);
  }
  const qsizetype start = model_.hasSelection() ? model_.selectionStart() : 0;
  const qsizetype end = model_.hasSelection() ? model_.selectionEnd() : 0;
  // QLineEdit's undo and redo tell of the selection they drop, not of the
  // one they bring back.
  const bool moved = origin != Origin::Undo && (start != lastSelectionStart_ || end != lastSelectionEnd_);
  lastSelectionStart_ = start;
  lastSelectionEnd_ = end;
  if (selectionDirty_ || moved) {
    selectionDirty_ = false;
    emit selectionChanged();
  }
  emitCursorChanged();
}

void TEdit::emitTextSignal(void (TEdit::*signal)(const QString&)) {
  // Only for a listener: the whole text is a copy.
  if (isSignalConnected(QMetaMethod::fromSignal(signal))) {
    emit(this->*signal)(text());
  }
}

void TEdit::emitCursorChanged() {
  const qsizetype cursor = model_.cursor();
  if (cursor != lastCursor_) {
    const qsizetype old = lastCursor_;
    lastCursor_ = cursor;
    emit cursorPositionChanged(interfaceOffset(old), interfaceOffset(cursor));
  }
}

void TEdit::onTextChanged(const TextChange& change) {
  line_.textChanged(change.position, change.removed.size(), change.inserted.size());
  if (auto* offered = qobject_cast<PrimarySelection*>(offeredSelection_.data()); offered != nullptr) {
    offered->textChanged(change);
  }
  notifyTextChanged(this, change);
  update();
  updateMicroFocus();
  textDirty_ = true;
  if (changeDepth_ == 0) {
    finishChange(Origin::Edit);  // a change that no operation of ours wraps
  }
}

void TEdit::onCursorChanged(qsizetype oldCursor, qsizetype oldAnchor) {
  notifyCursorChanged(this, oldCursor, oldAnchor);
  restartBlinking();
  update();
  updateMicroFocus();
  if (changeDepth_ == 0) {
    finishChange(Origin::Edit);
  }
}

}  // namespace posfilter
