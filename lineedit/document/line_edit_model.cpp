#include "line_edit_model.h"

#include <QChar>
#include <algorithm>
#include <utility>

#include "character_classes.h"

namespace posfilter {

LineEditModel::LineEditModel(const Settings& settings, const Utf8ConversionSettings& utf8Conversion) noexcept
    : history_(settings.historyMargin), segmenter_(settings.boundaryWindow), utf8Conversion_(utf8Conversion) {}

// --- the text -----------------------------------------------------------

void LineEditModel::setText(QStringView text) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  const bool changed = !text_.equals(text);
  if (changed && onTextChanged) {
    // The old text stays whole until the listener has seen it; it moves
    // aside rather than being copied, and back if the new one cannot be had.
    GapBuffer old = std::move(text_);
    try {
      text_.assign(text);
    } catch (...) {
      text_ = std::move(old);
      throw;
    }
    history_.clear();
    firstStrong_ = -1;  // found again when next asked for
    cursor_ = anchor_ = text_.size();
    notifyText(0, old.linearize(), text);
  } else {
    text_.assign(text);
    history_.clear();
    if (changed) firstStrong_ = -1;
    cursor_ = anchor_ = text_.size();
  }
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::setUtf8Text(std::string_view text) {
  replaceDecoded([&](GapBuffer& buffer) { return buffer.assignUtf8(text, utf8Conversion_); });
}

void LineEditModel::takeUtf8Text(OwnedUtf8 text) {
  replaceDecoded([&](GapBuffer& buffer) { return buffer.adoptUtf8(std::move(text), utf8Conversion_); });
}

void LineEditModel::setSameText() {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  history_.clear();
  cursor_ = anchor_ = text_.size();
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::replaceDecoded(const std::function<qsizetype(GapBuffer&)>& assign) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  // The old text moves aside while the new one is decoded, so that the
  // listener sees both; they are compared only once both are whole.
  GapBuffer old = std::move(text_);
  qsizetype candidate = 0;
  try {
    candidate = assign(text_);
  } catch (...) {
    text_ = std::move(old);
    throw;
  }
  history_.clear();
  cursor_ = anchor_ = text_.size();
  const UnitsView inserted = text_.linearize();
  const UnitsView removed = old.linearize();
  // The decoding found where a strong character can first stand: nothing
  // before it is a letter or past ASCII, so the search starts there rather
  // than at the text's start (and is over at once for ASCII).
  if (candidate >= inserted.size()) {
    firstStrong_ = inserted.size();
  } else if (inserted[candidate].unicode() < 0x80) {
    firstStrong_ = candidate;  // an ASCII letter
  } else {
    firstStrong_ = findStrong(candidate);
  }
  // The first strong character is known already: told as it is, without
  // the search that an edit's notice makes for it.
  if (!(removed == inserted) && onTextChanged) onTextChanged(TextChange{0, removed, inserted});
  notifyCursor(oldCursor, oldAnchor);
}

bool LineEditModel::isRightToLeft() const {
  if (firstStrong_ < 0) firstStrong_ = findStrong(0);
  if (firstStrong_ >= text_.size()) return false;
  char32_t character = text_.at(firstStrong_);
  if (firstStrong_ + 1 < text_.size() && isHighThenLow(char16_t(character), text_.at(firstStrong_ + 1))) {
    character = QChar::surrogateToUcs4(char16_t(character), text_.at(firstStrong_ + 1));
  }
  return strengthOf(character) == Strength::kRightToLeft;
}

bool LineEditModel::hasStrongBefore(qsizetype position) const {
  if (firstStrong_ < 0) firstStrong_ = findStrong(0);
  return firstStrong_ < position;
}

qsizetype LineEditModel::findStrong(qsizetype from) const {
  // Straight over the runs on both sides of the gap; a pair that the gap
  // splits is read whole on its own.
  const UnitsView before = text_.beforeGap();
  const UnitsView after = text_.afterGap();
  if (from < before.size()) {
    qsizetype end = before.size();
    const bool split = !after.isEmpty() && isHighThenLow(before.back().unicode(), after.front().unicode());
    if (split) --end;
    const qsizetype found = from + firstStrong(before.sliced(from, end - from));
    if (found < end) return found;
    if (split) {
      const char32_t character = QChar::surrogateToUcs4(before.back().unicode(), after.front().unicode());
      if (strengthOf(character) != Strength::kNone) return end;
      from = before.size() + 1;
    } else {
      from = before.size();
    }
  }
  return from + firstStrong(after.sliced(from - before.size()));
}

// After a change at `position`: a first strong character before it stays;
// one after it moves, unless the inserted text brings an earlier one; one
// that was removed is looked for again from the change on.
void LineEditModel::updateFirstStrong(qsizetype position, qsizetype removed, UnitsView inserted) {
  if (firstStrong_ < 0 || firstStrong_ < position) return;
  if (firstStrong_ >= position + removed) {
    const qsizetype found = firstStrong(inserted);
    firstStrong_ = found < inserted.size() ? position + found : firstStrong_ - removed + inserted.size();
  } else {
    firstStrong_ = findStrong(position);
  }
}

// --- caret and selection -------------------------------------------------

qsizetype LineEditModel::selectionStart() const noexcept { return std::min(cursor_, anchor_); }

qsizetype LineEditModel::selectionEnd() const noexcept { return std::max(cursor_, anchor_); }

QString LineEditModel::selectedText() const { return text_.mid(selectionStart(), selectionEnd() - selectionStart()); }

void LineEditModel::moveCursor(qsizetype position, bool mark) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  moveCursorTo(snapBack(clamp(position)), mark);
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::setSelection(qsizetype start, qsizetype length) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  start = snapBack(clamp(start));
  length = std::clamp<qsizetype>(length, -text_.size(), text_.size());  // so that start + length cannot overflow
  const qsizetype other = snapBack(clamp(start + length));
  // As QLineEdit::setSelection: the caret goes to the edge that `length`
  // points to, and the undo step goes on (QLineEdit's setSelection, unlike
  // its caret moves, adds no separator).
  anchor_ = start;
  cursor_ = other;
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::selectAll() {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  // As QLineEdit, which puts the caret at 0 and then moves it to the end:
  // that move ends the undo step, unless the text is empty.
  anchor_ = 0;
  cursor_ = text_.size();
  if (cursor_ > 0) history_.separate();
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::deselect() {
  const qsizetype oldAnchor = anchor_;
  anchor_ = cursor_;
  notifyCursor(cursor_, oldAnchor);
}

void LineEditModel::cursorBackward(bool mark) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  if (!mark && hasSelection()) {
    moveCursorTo(selectionStart(), false);
  } else {
    moveCursorTo(previousGrapheme(cursor_), mark);
  }
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::cursorForward(bool mark) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  if (!mark && hasSelection()) {
    moveCursorTo(selectionEnd(), false);
  } else {
    moveCursorTo(nextGrapheme(cursor_), mark);
  }
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::cursorWordBackward(bool mark) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  // From the caret, not from the selection's edge, as QLineEdit does.
  moveCursorTo(previousWordStart(cursor_), mark);
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::cursorWordForward(bool mark) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  moveCursorTo(nextWordStart(cursor_), mark);
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::home(bool mark) { moveCursor(0, mark); }

void LineEditModel::end(bool mark) { moveCursor(text_.size(), mark); }

void LineEditModel::selectWordAt(qsizetype position) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  position = clamp(position);
  // QLineEdit's rule: back from just after the position to a word start,
  // then forward to the next one, less the spaces before it.
  // Both ends are found before the caret moves, so that a lookup that
  // fails leaves it where it was.
  const qsizetype next = std::min(position + 1, text_.size());
  const qsizetype start = previousWordStart(next);
  qsizetype end = nextWordStart(start);
  while (end > position && isSpace(text_.at(end - 1))) --end;
  moveCursorTo(start, false);
  moveCursorTo(end, true);
  notifyCursor(oldCursor, oldAnchor);
}

// --- editing -------------------------------------------------------------

void LineEditModel::insert(QStringView text) {
  Edit edit = selectionEdit();
  edit.inserted = text;
  apply(edit);
}

void LineEditModel::paste(QStringView text) {
  if (text.isEmpty() && !hasSelection()) return;
  Edit edit = selectionEdit();
  edit.inserted = text;
  edit.ownStep = true;
  apply(edit);
}

void LineEditModel::backspace() {
  if (hasSelection()) {
    apply(selectionEdit());
  } else if (cursor_ > 0) {
    // One code point: both halves of a pair, one mark of a combining
    // sequence, so that a mistyped accent can be taken back alone.
    qsizetype start = cursor_ - 1;
    if (start > 0 && isHighThenLow(text_.at(start - 1), text_.at(start))) --start;
    apply({.removal = Command::Remove, .start = start, .length = cursor_ - start});
  }
}

void LineEditModel::del() {
  if (hasSelection()) {
    apply(selectionEdit());
  } else if (cursor_ < text_.size()) {
    apply({.removal = Command::Delete, .start = cursor_, .length = nextGrapheme(cursor_) - cursor_});
  }
}

void LineEditModel::deleteWordBackward() {
  // As QLineEdit: select back to the word start, then delete the selection,
  // so that undo brings the word back selected. A selection already there is
  // deleted alone, as in Qt from 6.5 on; Qt 6.4 first moves its caret a word,
  // which can leave no selection and delete one character instead.
  if (hasSelection()) {
    apply(selectionEdit());
    return;
  }
  const qsizetype start = previousWordStart(cursor_);
  if (start < cursor_) {
    apply({.removal = Command::RemoveSelection,
           .start = start,
           .length = cursor_ - start,
           .selectedCursor = start,
           .selectedAnchor = cursor_});
  }
}

void LineEditModel::deleteWordForward() {
  if (hasSelection()) {
    apply(selectionEdit());
    return;
  }
  const qsizetype end = nextWordStart(cursor_);
  if (end > cursor_) {
    apply({.removal = Command::RemoveSelection,
           .start = cursor_,
           .length = end - cursor_,
           .selectedCursor = end,
           .selectedAnchor = cursor_});
  }
}

void LineEditModel::replace(qsizetype position, qsizetype length, QStringView text) {
  const qsizetype size = text_.size();
  const qsizetype start = snapBack(clamp(position));
  // Clamped before adding, so that no sum can overflow.
  qsizetype end = length > size || position > size ? size : clamp(position + std::max<qsizetype>(length, 0));
  if (end > 0 && end < size && isHighThenLow(text_.at(end - 1), text_.at(end))) ++end;
  end = std::max(end, start);
  // A removal is recorded as the removal of a selection, so that one undo
  // brings back the units and the caret and selection from before.
  apply({.removal = end > start ? Command::RemoveSelection : Command::Separator,
         .start = start,
         .length = end - start,
         .selectedCursor = cursor_,
         .selectedAnchor = anchor_,
         .inserted = text});
}

LineEditModel::Edit LineEditModel::selectionEdit() const noexcept {
  if (!hasSelection()) return {.start = cursor_};
  return {.removal = Command::RemoveSelection,
          .start = selectionStart(),
          .length = selectionEnd() - selectionStart(),
          .selectedCursor = cursor_,
          .selectedAnchor = anchor_};
}

// Every allocation comes first: the removed units, the text's room for the
// inserted ones, then the history's (UndoHistory::prepareEdit). Then the
// removal and the insertion, each reported once the model holds it whole,
// history included.
void LineEditModel::apply(Edit edit) {
  const bool removes = edit.length > 0;
  if (!removes && edit.inserted.isEmpty()) return;
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  const qsizetype start = edit.start;

  QString aliased;  // a view of this very text would move under the edit
  if (text_.holds(edit.inserted)) {
    aliased = edit.inserted.toString();
    edit.inserted = aliased;
  }
  const qsizetype insertedSize = edit.inserted.size();
  Command removal{edit.removal, start, 0, edit.length, {}};
  if (removes) {
    removal.units.reserve(static_cast<std::size_t>(edit.length));
    appendUnits(removal.units, start, edit.length);
  }
  // The removal makes room too; a unit past Latin-1 widens the text first.
  text_.reserve(start, insertedSize - edit.length, text_.isLatin1() && !fitsLatin1(edit.inserted));
  history_.prepareEdit({.removal = std::move(removal),
                        .insertedSize = insertedSize,
                        .ownStep = edit.ownStep,
                        .selectedCursor = edit.selectedCursor,
                        .selectedAnchor = edit.selectedAnchor});

  // --- Nothing from here on can fail.
  const QStringView removed = history_.commitEdit();
  if (removes) {
    text_.remove(start, edit.length);
    cursor_ = anchor_ = start;
    notifyText(start, removed, {});
  }
  if (insertedSize > 0) {
    text_.insert(start, edit.inserted);  // into the room made above
    history_.commitInsertion();
    cursor_ = anchor_ = start + insertedSize;
    notifyText(start, {}, edit.inserted);
  }
  history_.finishEdit(text_.size());
  text_.releaseSpareRoom();
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::appendUnits(std::u16string& out, qsizetype position, qsizetype length) const {
  const UnitsView before = text_.beforeGap();
  const UnitsView after = text_.afterGap();
  const qsizetype end = position + length;
  if (position < before.size()) {
    const qsizetype stop = std::min(end, before.size());
    before.sliced(position, stop - position).appendTo(out);
  }
  if (end > before.size()) {
    const qsizetype from = std::max(position, before.size()) - before.size();
    after.sliced(from, end - before.size() - from).appendTo(out);
  }
}

// --- undo history ----------------------------------------------------------

bool LineEditModel::isUndoAvailable() const noexcept { return history_.isUndoAvailable(); }

bool LineEditModel::isRedoAvailable() const noexcept { return history_.isRedoAvailable(); }

void LineEditModel::undo() {
  if (isUndoAvailable()) replay(UndoHistory::Direction::kUndo);
}

void LineEditModel::redo() {
  if (isRedoAvailable()) replay(UndoHistory::Direction::kRedo);
}

void LineEditModel::replay(UndoHistory::Direction direction) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  const UndoHistory::Step step = history_.step(direction);
  // Room for the units that come back into the text, and for those that
  // leave it for the history, before anything changes.
  text_.reserve(cursor_, history_.growthOf(step));
  history_.reserveUnits(step);

  anchor_ = cursor_;
  while (Command* command = history_.advance(step)) {
    switch (command->type) {
      case Command::Insert:
      case Command::Remove:
      case Command::Delete:
      case Command::RemoveSelection:
        if (step.takesOut(*command)) {
          appendUnits(command->units, command->position, command->length);
          text_.remove(command->position, command->length);
          history_.unitsTaken(*command);
          cursor_ = anchor_ = command->position;
          notifyText(command->position, QStringView(command->units), {});
        } else {
          text_.insert(command->position, command->units);
          cursor_ = anchor_ = command->position + (command->type == Command::Delete ? 0 : command->length);
          notifyText(command->position, {}, QStringView(command->units));
          // Back in the text, the units leave the history.
          history_.unitsReturned(*command);
        }
        break;
      case Command::SetSelection:
        cursor_ = command->position;
        anchor_ = command->anchor;
        break;
      case Command::Separator:
        // A redo stops at the caret it keeps: past the end, or inside a
        // pair, where QLineEdit would leave it. An undo passes it by.
        if (direction == UndoHistory::Direction::kRedo) {
          cursor_ = snapBack(clamp(command->position));
          anchor_ = snapBack(clamp(command->anchor));
        }
        break;
    }
  }
  // Like QLineEdit, undo does not end the step: typing right after it may
  // join the step before.
  history_.trim(text_.size());
  text_.releaseSpareRoom();
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::separate() { history_.separate(); }

// --- boundaries ------------------------------------------------------------

qsizetype LineEditModel::previousGrapheme(qsizetype position) const {
  return segmenter_.previousGrapheme(text_, position);
}

qsizetype LineEditModel::nextGrapheme(qsizetype position) const { return segmenter_.nextGrapheme(text_, position); }

qsizetype LineEditModel::previousWordStart(qsizetype position) const {
  return segmenter_.previousWordStart(text_, position);
}

qsizetype LineEditModel::nextWordStart(qsizetype position) const { return segmenter_.nextWordStart(text_, position); }

LineEditModel::Range LineEditModel::wordAt(qsizetype position) const { return segmenter_.wordAt(text_, position); }

LineEditModel::Range LineEditModel::graphemeAt(qsizetype position) const {
  return segmenter_.graphemeAt(text_, position);
}

// --- internals -----------------------------------------------------------

qsizetype LineEditModel::clamp(qsizetype position) const noexcept {
  return std::clamp<qsizetype>(position, 0, text_.size());
}

qsizetype LineEditModel::snapBack(qsizetype position) const noexcept { return Segmenter::snapBack(text_, position); }

void LineEditModel::moveCursorTo(qsizetype position, bool mark) {
  // Any move of the caret ends the undo step, as in QLineEdit::moveCursor.
  if (position != cursor_) history_.separate();
  if (!mark) anchor_ = position;
  cursor_ = position;
}

void LineEditModel::notifyCursor(qsizetype oldCursor, qsizetype oldAnchor) {
  if ((cursor_ != oldCursor || anchor_ != oldAnchor) && onCursorChanged) onCursorChanged(oldCursor, oldAnchor);
}

void LineEditModel::notifyText(qsizetype position, UnitsView removed, UnitsView inserted) {
  updateFirstStrong(position, removed.size(), inserted);
  if (onTextChanged) onTextChanged(TextChange{position, removed, inserted});
}

}  // namespace posfilter
